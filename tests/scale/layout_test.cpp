// The object layout that hosts build from the header, checked by the compiler.
#include "quorvex_scale.h"

#include <cstddef>

static_assert(sizeof(CScale) == 40);
static_assert(offsetof(CScale, m_dMin) == 0);
static_assert(offsetof(CScale, m_dMax) == 8);
static_assert(offsetof(CScale, m_llMin) == 16);
static_assert(offsetof(CScale, m_llMax) == 24);
static_assert(offsetof(CScale, m_nScreenMin) == 32);
static_assert(offsetof(CScale, m_nScreenMax) == 36);
