// Functions of the module found by their exported names, so that a host can call
// the module's own copies of members that the public headers define inline.
#ifndef QUORVEX_EXPORTED_FUNCTION_H
#define QUORVEX_EXPORTED_FUNCTION_H

#include <windows.h>

#include <cstring>

namespace qtest {

// Sets `fn` to the export `name` of Quorvex.dll as a function of type Fn (null if there is none).
template <class Fn>
void FindExport(Fn& fn, const char* name)
{
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"Quorvex.dll"), name);
    static_assert(sizeof fn == sizeof found, "function pointers of one size");
    std::memcpy(&fn, &found, sizeof fn);
}

}  // namespace qtest

#endif
