// The object layout that hosts build from the header, checked by the compiler.
#include "quorvex_string.h"

#include <cstddef>

static_assert(sizeof(CString) == 8);
static_assert(offsetof(CString, m_pszBuffer) == 0);
static_assert(offsetof(CString, m_nCapacity) == 4);
