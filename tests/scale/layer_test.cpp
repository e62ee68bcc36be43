// The scale's layer: a scale set in one line, against one whose fields are set by hand.
#include "quorvex/scale.hpp"
#include "test_support.h"

#include <cstdint>
#include <limits>

static_assert(QUORVEX_HAS_SPAN, "the test programs are C++20 hosts, so they reach the layer's C++20 parts");

namespace {

// A scale whose six fields are set one by one.
CScale ByHand(double dMin, double dMax, __int64 llMin, __int64 llMax, int screenMin, int screenMax)
{
    CScale scale;
    scale.m_dMin = dMin;
    scale.m_dMax = dMax;
    scale.m_llMin = llMin;
    scale.m_llMax = llMax;
    scale.m_nScreenMin = screenMin;
    scale.m_nScreenMax = screenMax;
    return scale;
}

void ExpectSameFields(const CScale& expected, const CScale& actual)
{
    EXPECT_EQ(expected.m_dMin, actual.m_dMin);
    EXPECT_EQ(expected.m_dMax, actual.m_dMax);
    EXPECT_EQ(expected.m_llMin, actual.m_llMin);
    EXPECT_EQ(expected.m_llMax, actual.m_llMax);
    EXPECT_EQ(expected.m_nScreenMin, actual.m_nScreenMin);
    EXPECT_EQ(expected.m_nScreenMax, actual.m_nScreenMax);
}

TEST(LayerScale, OneLineFromTheRanges)
{
    const __int64 big = std::numeric_limits<__int64>::max();
    ExpectSameFields(ByHand(0.0, 100.0, 0, 0, 400, 0), quorvex::make_scale(0.0, 100.0, 400, 0));
    ExpectSameFields(ByHand(-2.5, 2.5, 0, 0, 0, 640), quorvex::make_scale(-2.5f, 2.5f, 0, 640));
    ExpectSameFields(ByHand(0.0, 100.0, 0, 100, 400, 0), quorvex::make_scale(0, 100, 400, 0));
    ExpectSameFields(ByHand(0.0, 4294967295.0, 0, 4294967295LL, -10, 10),
                     quorvex::make_scale(0u, 4294967295u, -10, 10));
    ExpectSameFields(ByHand(-9223372036854775808.0, 9223372036854775807.0, -big - 1, big, 0, 1000),
                     quorvex::make_scale(-big - 1, big, 0, 1000));

    // The conversions read what was set: both kinds for an integer range.
    CScale axis = quorvex::make_scale(0, 100, 400, 0);
    EXPECT_EQ(300, axis.ToScreen(25.0));
    EXPECT_EQ(300, axis.ToScreen(static_cast<__int64>(25)));
    double value = 0.0;
    axis.ToValue(300, value);
    EXPECT_EQ(25.0, value);
    // A floating-point range leaves the integer range empty: the integer conversion gives the screen's start.
    CScale fine = quorvex::make_scale(0.0, 1.0, 0, 1000);
    EXPECT_EQ(500, fine.ToScreen(0.5));
    EXPECT_EQ(0, fine.ToScreen(static_cast<__int64>(7)));
}

}  // namespace
