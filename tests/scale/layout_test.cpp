#include "quorvex_scale.h"

#include <gtest/gtest.h>

#include <cstddef>

TEST(ScaleLayout, FieldsAsHostsSeeThem)
{
    EXPECT_EQ(40u, sizeof(CScale));
    EXPECT_EQ(0u, offsetof(CScale, m_dMin));
    EXPECT_EQ(8u, offsetof(CScale, m_dMax));
    EXPECT_EQ(16u, offsetof(CScale, m_llMin));
    EXPECT_EQ(24u, offsetof(CScale, m_llMax));
    EXPECT_EQ(32u, offsetof(CScale, m_nScreenMin));
    EXPECT_EQ(36u, offsetof(CScale, m_nScreenMax));
}
