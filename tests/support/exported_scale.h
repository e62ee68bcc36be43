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
    typedef int(__thiscall* ToScreenFarFn)(CScale*, double);
    typedef double(__thiscall* ToValueFarFn)(CScale*, int);

    ExportedScale()
    {
        FindExport(toScreenDouble, "_ZN6CScale8ToScreenEd");
        FindExport(toScreenInteger, "_ZN6CScale8ToScreenEx");
        FindExport(toValueDouble, "_ZN6CScale7ToValueEiRd");
        FindExport(toValueInteger, "_ZN6CScale7ToValueEiRx");
        FindExport(toScreenFar, "_ZN6CScale11ToScreenFarEd");
        FindExport(toValueFar, "_ZN6CScale10ToValueFarEi");
    }

    bool Found() const
    {
        return toScreenDouble && toScreenInteger && toValueDouble && toValueInteger && toScreenFar &&
               toValueFar;
    }

    ToScreenDoubleFn toScreenDouble;    // CScale::ToScreen(double)
    ToScreenIntegerFn toScreenInteger;  // CScale::ToScreen(__int64)
    ToValueDoubleFn toValueDouble;      // CScale::ToValue(int, double&)
    ToValueIntegerFn toValueInteger;    // CScale::ToValue(int, __int64&)
    // The private helpers, which a host built with an earlier header calls for every
    // double conversion (one built for x87 did so).
    ToScreenFarFn toScreenFar;  // CScale::ToScreenFar(double)
    ToValueFarFn toValueFar;    // CScale::ToValueFar(int)
};

}  // namespace qtest

#endif
