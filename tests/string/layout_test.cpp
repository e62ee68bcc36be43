#include "quorvex_string.h"

#include <gtest/gtest.h>

#include <cstddef>

TEST(StringLayout, FieldsAsHostsSeeThem)
{
    EXPECT_EQ(8u, sizeof(CString));
    EXPECT_EQ(0u, offsetof(CString, m_pszBuffer));
    EXPECT_EQ(4u, offsetof(CString, m_nCapacity));
}
