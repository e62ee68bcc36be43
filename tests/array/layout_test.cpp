#include "quorvex_array.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

template <class A>
void ExpectArrayLayout()
{
    EXPECT_EQ(16u, sizeof(A));
    EXPECT_EQ(0u, offsetof(A, m_nCount));
    EXPECT_EQ(4u, offsetof(A, m_nCapacity));
    EXPECT_EQ(8u, offsetof(A, m_nGrowStep));
    EXPECT_EQ(12u, offsetof(A, m_pElements));
}

TEST(ArrayLayout, FieldsAsHostsSeeThem)
{
    ExpectArrayLayout<CIntArray>();
    ExpectArrayLayout<CDWordArray>();
    ExpectArrayLayout<CDoubleArray>();
    ExpectArrayLayout<CLongLongArray>();
    ExpectArrayLayout<CObjectArray>();
    EXPECT_EQ(4u, sizeof(*CDWordArray().m_pElements));
    EXPECT_EQ(8u, sizeof(*CLongLongArray().m_pElements));
}

}  // namespace
