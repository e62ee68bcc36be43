// The object layout that hosts build from the header, checked by the compiler.
#include "quorvex_array.h"

#include <cstddef>

namespace {

template <class A>
constexpr bool HasArrayLayout()
{
    return sizeof(A) == 16 && offsetof(A, m_nCount) == 0 && offsetof(A, m_nCapacity) == 4 &&
           offsetof(A, m_nGrowStep) == 8 && offsetof(A, m_pElements) == 12;
}

}  // namespace

static_assert(HasArrayLayout<CIntArray>());
static_assert(HasArrayLayout<CDWordArray>());
static_assert(HasArrayLayout<CDoubleArray>());
static_assert(HasArrayLayout<CLongLongArray>());
static_assert(HasArrayLayout<CObjectArray>());
static_assert(sizeof(*CDWordArray::m_pElements) == 4);
static_assert(sizeof(*CLongLongArray::m_pElements) == 8);
