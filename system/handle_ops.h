// The one way the system wrappers let go of a handle that they hold. Each
// wrapper W marks "no handle" with its own value: INVALID_HANDLE_VALUE for
// CFileX (what CreateFileW returns on failure), null for the others (what the
// mapping and synchronisation calls return on failure).
#ifndef QUORVEX_HANDLE_OPS_H
#define QUORVEX_HANDLE_OPS_H

#include "quorvex_system.h"

namespace handle_ops {

template <class W>
HANDLE Invalid()
{
    return nullptr;
}

template <>
inline HANDLE Invalid<CFileX>()
{
    return INVALID_HANDLE_VALUE;
}

template <class W>
bool IsHeld(HANDLE hHandle)
{
    return hHandle != Invalid<W>();
}

// Closes hHandle if it holds a handle, and leaves W's invalid value in it.
template <class W>
void Close(HANDLE& hHandle)
{
    if (IsHeld<W>(hHandle))
        CloseHandle(hHandle);
    hHandle = Invalid<W>();
}

// Closes what hHandle holds, then stores hNew in it.
template <class W>
void Replace(HANDLE& hHandle, HANDLE hNew)
{
    Close<W>(hHandle);
    hHandle = hNew;
}

}  // namespace handle_ops

#endif
