// The module's own copies of the CScale conversions that the public header defines
// inline, found by their exported names, so that a host can call them out of line.
#ifndef QUORVEX_EXPORTED_SCALE_H
#define QUORVEX_EXPORTED_SCALE_H

#include "quorvex_scale.h"

#include "exported_function.h"

namespace qtest {

struct ExportedScale {
    typedef int(__thiscall* ToScreenDoubleFn)(CScale*, double);
    typedef int(__thiscall* ToScreenIntegerFn)(CScale*, __int64);
    typedef void(__thiscall* ToValueDoubleFn)(CScale*, int, double&);
    typedef void(__thiscall* ToValueIntegerFn)(CScale*, int, __int64&);

    ExportedScale()
    {
        FindExport(toScreenDouble, "_ZN6CScale8ToScreenEd");
        FindExport(toScreenInteger, "_ZN6CScale8ToScreenEx");
        FindExport(toValueDouble, "_ZN6CScale7ToValueEiRd");
        FindExport(toValueInteger, "_ZN6CScale7ToValueEiRx");
    }

    bool Found() const { return toScreenDouble && toScreenInteger && toValueDouble && toValueInteger; }

    ToScreenDoubleFn toScreenDouble;    // CScale::ToScreen(double)
    ToScreenIntegerFn toScreenInteger;  // CScale::ToScreen(__int64)
    ToValueDoubleFn toValueDouble;      // CScale::ToValue(int, double&)
    ToValueIntegerFn toValueInteger;    // CScale::ToValue(int, __int64&)
};

}  // namespace qtest

#endif
