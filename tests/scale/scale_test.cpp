#include "quorvex_scale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

CScale Scale(double dMin, double dMax, int nScreenMin, int nScreenMax)
{
    CScale s;
    s.m_dMin = dMin;
    s.m_dMax = dMax;
    s.m_llMin = 0;
    s.m_llMax = 0;
    s.m_nScreenMin = nScreenMin;
    s.m_nScreenMax = nScreenMax;
    return s;
}

CScale Scale(__int64 llMin, __int64 llMax, int nScreenMin, int nScreenMax)
{
    CScale s = Scale(kNaN, kNaN, nScreenMin, nScreenMax);
    s.m_llMin = llMin;
    s.m_llMax = llMax;
    return s;
}

struct DoubleCase {
    double min, max;
    int screenMin, screenMax;
    double value;
    int screen;
};

TEST(Scale, ToScreenDouble)
{
    const DoubleCase cases[] = {
        {0.0, 10.0, 0, 100, 2.5, 25},   {0.0, 10.0, 0, 100, 10.0, 100},
        {0.0, 10.0, 0, 100, 12.0, 120}, {0.0, 10.0, 0, 100, 0.0999, 0},
        {0.0, 10.0, 0, 100, -0.0999, 0}, {0.0, 10.0, 0, 100, -0.15, -1},
        {0.0, 100.0, 400, 0, 25.0, 300}, {0.0, 100.0, 400, 0, 0.1, 400},
        {10.0, 0.0, 0, 100, 2.5, 75},   {-5.0, 5.0, -50, 50, -5.0, -50},
        // The span of the widest screen range is exact.
        {0.0, 2.0, INT_MIN, INT_MAX, 1.0, -1}, {0.0, 2.0, INT_MIN, INT_MAX, 2.0, INT_MAX},
        // A quotient outside int with a sum inside it.
        {0.0, 1.0, -2000000000, 2000000000, 0.75, 1000000000},
        // Quotients on either side of the ends of int: -2^31 - 0.54 still
        // truncates into int, -2^31 - 1.07 and 2^31 + 0.5 do not, and their sums
        // with the start do.
        {0.0, 2.0, 10, INT_MIN + 10, 2.0, INT_MIN + 10}, {0.0, 2.0, 10, INT_MIN + 10, 2.0000000005, INT_MIN + 10},
        {0.0, 2.0, 10, INT_MIN + 10, 2.000000001, INT_MIN + 9}, {0.0, 1.0, -10, INT_MAX - 10, 1.0000000007, INT_MAX - 9},
        // Results beyond int saturate; a NaN quotient gives the start.
        {0.0, 1.0, 0, 100, 1e12, INT_MAX}, {0.0, 1.0, 0, 100, -1e12, INT_MIN},
        {0.0, 1.0, 2000000000, 2100000000, 5.0, INT_MAX}, {0.0, 1.0, 0, 100, kInf, INT_MAX},
        {0.0, 1.0, -2000000000, -2100000000, 5.0, INT_MIN}, {0.0, 1.0, 0, 100, -kInf, INT_MIN},
        {0.0, 1.0, 0, 100, kNaN, 0},     {3.0, 3.0, 7, 100, 3.0, 7},
        {3.0, 3.0, 7, 100, 4.0, INT_MAX}, {3.0, 3.0, 7, 100, 2.0, INT_MIN},
        {0.0, 1.0, 9, 9, 0.5, 9},
        // Multiplying first: 100 * 0.7 / 10 is 7, while 0.7 / 10 * 100 is just
        // below 7 and 0.7 * (100 / 10) gives 41 for 4.1.
        {0.0, 10.0, 0, 100, 0.7, 7},     {0.0, 10.0, 0, 100, 4.1, 40},
    };
    for (const DoubleCase& c : cases) {
        CScale s = Scale(c.min, c.max, c.screenMin, c.screenMax);
        EXPECT_EQ(c.screen, s.ToScreen(c.value))
            << c.min << ".." << c.max << " " << c.screenMin << ".." << c.screenMax << " " << c.value;
    }
}

TEST(Scale, ToValueDouble)
{
    const DoubleCase cases[] = {
        {0.0, 10.0, 0, 100, 2.5, 25},      {0.0, 10.0, 0, 100, -1.0, -10},
        {0.0, 100.0, 400, 0, 25.0, 300},   {0.0, 2.0, INT_MIN, INT_MAX, 2.0, INT_MAX},
        {-4.0, 4.0, 0, 8, -4.0, 0},        {0.0, 8.0, INT_MAX, INT_MIN, 8.0, INT_MIN},
        // Multiplying first: 3 * 10 / 100 is 0.3 exactly as written, 3 * (10 / 100)
        // is not; 1 * 10 / 3 differs from 1 / 3 * 10 in the last bit.
        {0.0, 10.0, 0, 100, 0.3, 3},       {0.0, 10.0, 0, 3, 3.3333333333333335, 1},
    };
    for (const DoubleCase& c : cases) {
        CScale s = Scale(c.min, c.max, c.screenMin, c.screenMax);
        double value = kNaN;
        s.ToValue(c.screen, value);
        EXPECT_EQ(c.value, value) << c.screen;
    }
    // An empty screen range divides by zero in floating point.
    CScale s = Scale(0.0, 10.0, 50, 50);
    double value = 0;
    s.ToValue(60, value);
    EXPECT_EQ(kInf, value);
    s.ToValue(40, value);
    EXPECT_EQ(-kInf, value);
    s.ToValue(50, value);
    EXPECT_TRUE(std::isnan(value));
}

struct IntCase {
    __int64 min, max;
    int screenMin, screenMax;
    __int64 value;
    int screen;
};

TEST(Scale, ToScreenInteger)
{
    const IntCase cases[] = {
        {0, 1000, 0, 100, 999, 99},        {0, 1000, 0, 100, -5, 0},
        {0, 1000, 0, 100, -10, -1},        {0, 1000, 0, 100, 2000, 200},
        {0, 100, 400, 0, 25, 300},         {0, 100, 400, 0, 1, 396},
        {0, 2, INT_MIN, INT_MAX, 1, -1},   {0, 2, INT_MIN, INT_MAX, 2, INT_MAX},
        // An empty value range gives the start.
        {5, 5, 10, 20, 7, 10},             {5, 5, 10, 20, LLONG_MIN, 10},
        // Differences and products beyond 64 bits.
        {LLONG_MIN, LLONG_MAX, 0, 100, 0, 50}, {LLONG_MIN, LLONG_MAX, 0, 100, LLONG_MAX, 100},
        {LLONG_MIN, LLONG_MAX, 0, 100, LLONG_MIN, 0}, {0, 1LL << 62, 0, 1000, 1LL << 61, 500},
        {0, 10, 0, 100, LLONG_MIN, INT_MIN}, {0, -1, 0, 100, LLONG_MIN, INT_MAX},
        {LLONG_MAX, 0, 0, 1, LLONG_MIN, 2},
        // Quotients beyond int saturate.
        {0, 1, 0, 1000, 1000000000000LL, INT_MAX}, {0, 1, 0, 1000, -1000000000000LL, INT_MIN},
        {0, 1, 2000000000, 2100000000, 2, INT_MAX},
        // A product beyond 64 bits over a one-step range near 2^62, whose ends are
        // one double apart or none: the sign still follows the exact range.
        {(1LL << 62) + 1, 1LL << 62, 0, INT_MAX, (1LL << 62) + 1 + (1LL << 40), INT_MIN},
        {(1LL << 62) + 1, 1LL << 62, 0, INT_MAX, (1LL << 62) + 1 - (1LL << 40), INT_MAX},
        {1LL << 62, (1LL << 62) + 1, 0, INT_MAX, (1LL << 62) - (1LL << 40), INT_MIN},
    };
    for (const IntCase& c : cases) {
        CScale s = Scale(c.min, c.max, c.screenMin, c.screenMax);
        EXPECT_EQ(c.screen, s.ToScreen(c.value))
            << c.min << ".." << c.max << " " << c.screenMin << ".." << c.screenMax << " " << c.value;
    }
}

TEST(Scale, ToValueInteger)
{
    const IntCase cases[] = {
        {0, 1000, 0, 100, 330, 33},   {0, 10, 0, 3, 3, 1},          {0, 10, 0, 3, -3, -1},
        {0, 10, 0, 3, 10, 3},         {100, 0, 0, 10, 70, 3},       {0, 4, INT_MIN, INT_MAX, 2, 0},
        // An empty screen range writes the start value.
        {7, 9, 5, 5, 7, 6},
        // Differences, products and sums beyond 64 bits.
        {LLONG_MIN, LLONG_MAX, 0, 1, LLONG_MIN, 0}, {0, LLONG_MAX, 0, 1, LLONG_MAX, 3},
        {0, LLONG_MAX, 0, 1, LLONG_MIN, -3},      {LLONG_MAX - 10, LLONG_MAX, 0, 1, LLONG_MAX, 5},
        {LLONG_MIN + 10, LLONG_MIN, 0, 1, LLONG_MIN, 5}, {0, 1LL << 62, 0, 4, 1LL << 62, 4},
    };
    for (const IntCase& c : cases) {
        CScale s = Scale(c.min, c.max, c.screenMin, c.screenMax);
        __int64 value = 0x5A5A5A5A5A5A5A5ALL;
        s.ToValue(c.screen, value);
        EXPECT_EQ(c.value, value) << c.min << ".." << c.max << " " << c.screen;
    }

    // Beyond 64 bits the value comes from double precision: near the exact one.
    CScale s = Scale(LLONG_MIN, LLONG_MAX, 0, 4);
    __int64 value = 0;
    s.ToValue(1, value);
    const long double exact = static_cast<long double>(LLONG_MIN) + (18446744073709551615.0L / 4);
    EXPECT_NEAR(static_cast<double>(exact), static_cast<double>(value), 4096.0);
}

TEST(Scale, AssignmentCopiesAllSixFields)
{
    CScale b = Scale(-1.5, 2.5, 3, 4);
    b.m_llMin = -0x123456789LL;
    b.m_llMax = 0x987654321LL;
    CScale a = Scale(9.0, 9.0, 9, 9);
    a.m_llMin = a.m_llMax = 9;
    EXPECT_EQ(&a, &(a = b));
    EXPECT_EQ(-1.5, a.m_dMin);
    EXPECT_EQ(2.5, a.m_dMax);
    EXPECT_EQ(-0x123456789LL, a.m_llMin);
    EXPECT_EQ(0x987654321LL, a.m_llMax);
    EXPECT_EQ(3, a.m_nScreenMin);
    EXPECT_EQ(4, a.m_nScreenMax);
}

}  // namespace
