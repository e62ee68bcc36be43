#include "scale_ways.h"

#include <windows.h>

#include <cstring>

static_assert(!QUORVEX_SCALE_DOUBLE_HERE, "this file is compiled with the default x87 arithmetic");

namespace qtest {

namespace {

typedef int(__thiscall* ToScreenDoubleFn)(CScale*, double);
typedef int(__thiscall* ToScreenIntegerFn)(CScale*, __int64);
typedef void(__thiscall* ToValueDoubleFn)(CScale*, int, double&);
typedef void(__thiscall* ToValueIntegerFn)(CScale*, int, __int64&);

// The export `name` as a function of type Fn; null when there is none.
template <class Fn>
Fn Exported(const char* name)
{
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"Quorvex.dll"), name);
    Fn fn;
    static_assert(sizeof fn == sizeof found, "function pointers of one size");
    std::memcpy(&fn, &found, sizeof fn);
    return fn;
}

const ToScreenDoubleFn g_toScreenDouble = Exported<ToScreenDoubleFn>("_ZN6CScale8ToScreenEd");
const ToScreenIntegerFn g_toScreenInteger = Exported<ToScreenIntegerFn>("_ZN6CScale8ToScreenEx");
const ToValueDoubleFn g_toValueDouble = Exported<ToValueDoubleFn>("_ZN6CScale7ToValueEiRd");
const ToValueIntegerFn g_toValueInteger = Exported<ToValueIntegerFn>("_ZN6CScale7ToValueEiRx");

}  // namespace

std::vector<ScaleWay> ScaleWays()
{
    const ScaleWay x87 = {
        "x87 host",
        [](CScale& s, double d) { return s.ToScreen(d); },
        [](CScale& s, __int64 ll) { return s.ToScreen(ll); },
        [](CScale& s, int n, double& d) { s.ToValue(n, d); },
        [](CScale& s, int n, __int64& ll) { s.ToValue(n, ll); },
    };
    std::vector<ScaleWay> ways = {x87, Sse2HostWay()};
    if (g_toScreenDouble && g_toScreenInteger && g_toValueDouble && g_toValueInteger) {
        const ScaleWay exported = {
            "exported copies",
            [](CScale& s, double d) { return g_toScreenDouble(&s, d); },
            [](CScale& s, __int64 ll) { return g_toScreenInteger(&s, ll); },
            [](CScale& s, int n, double& d) { g_toValueDouble(&s, n, d); },
            [](CScale& s, int n, __int64& ll) { g_toValueInteger(&s, n, ll); },
        };
        ways.push_back(exported);
    }
    return ways;
}

}  // namespace qtest
