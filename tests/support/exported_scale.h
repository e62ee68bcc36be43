// The module's own copies of the CScale conversions that the public header defines
// inline, found by their exported names, so that a host can call them out of line.
#ifndef QUORVEX_EXPORTED_SCALE_H
#define QUORVEX_EXPORTED_SCALE_H

#include "quorvex_scale.h"

#include <windows.h>

#include <cstring>

namespace qtest {

struct ExportedScale {
    typedef int(__thiscall* ToScreenDoubleFn)(CScale*, double);
    typedef int(__thiscall* ToScreenIntegerFn)(CScale*, __int64);
    typedef void(__thiscall* ToValueDoubleFn)(CScale*, int, double&);
    typedef void(__thiscall* ToValueIntegerFn)(CScale*, int, __int64&);

    ExportedScale()
    {
        Find(toScreenDouble, "_ZN6CScale8ToScreenEd");
        Find(toScreenInteger, "_ZN6CScale8ToScreenEx");
        Find(toValueDouble, "_ZN6CScale7ToValueEiRd");
        Find(toValueInteger, "_ZN6CScale7ToValueEiRx");
    }

    bool Found() const { return toScreenDouble && toScreenInteger && toValueDouble && toValueInteger; }

    // The export `name` as a function of type Fn (null if there is none).
    template <class Fn>
    static void Find(Fn& fn, const char* name)
    {
        const FARPROC found = GetProcAddress(GetModuleHandleW(L"Quorvex.dll"), name);
        static_assert(sizeof fn == sizeof found, "function pointers of one size");
        std::memcpy(&fn, &found, sizeof fn);
    }

    ToScreenDoubleFn toScreenDouble;    // CScale::ToScreen(double)
    ToScreenIntegerFn toScreenInteger;  // CScale::ToScreen(__int64)
    ToValueDoubleFn toValueDouble;      // CScale::ToValue(int, double&)
    ToValueIntegerFn toValueInteger;    // CScale::ToValue(int, __int64&)
};

}  // namespace qtest

#endif
