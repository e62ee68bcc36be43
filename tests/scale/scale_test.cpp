#include "exact_reference.h"
#include "scale_ways.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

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

// Equal to the bit, any NaN equal to any other.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

struct DoubleCase {
    double min, max;
    int screenMin, screenMax;
    double value;
    int screen;
};

struct IntCase {
    __int64 min, max;
    int screenMin, screenMax;
    __int64 value;
    int screen;
};

// The conversions of a way, by the kind of value.
int ToScreen(const qtest::ScaleWay& way, CScale& s, double value)
{
    return way.toScreenDouble(s, value);
}

int ToScreen(const qtest::ScaleWay& way, CScale& s, __int64 value)
{
    return way.toScreenInteger(s, value);
}

void ToValue(const qtest::ScaleWay& way, CScale& s, int screen, double& value)
{
    value = kNaN;  // the poison that a conversion must overwrite
    way.toValueDouble(s, screen, value);
}

void ToValue(const qtest::ScaleWay& way, CScale& s, int screen, __int64& value)
{
    value = 0x5A5A5A5A5A5A5A5ALL;
    way.toValueInteger(s, screen, value);
}

bool SameBits(__int64 a, __int64 b)
{
    return a == b;
}

template <class Case>
std::string Describe(const qtest::ScaleWay& way, const Case& c)
{
    std::ostringstream text;
    text.precision(17);
    text << way.name << ": " << c.min << ".." << c.max << " on " << c.screenMin << ".." << c.screenMax
         << ", value " << c.value << ", screen " << c.screen;
    return text.str();
}

// Each case's value to its screen coordinate, through every way.
template <class Case, size_t N>
void ExpectToScreen(const Case (&cases)[N])
{
    for (const qtest::ScaleWay& way : qtest::ScaleWays())
        for (const Case& c : cases) {
            CScale s = Scale(c.min, c.max, c.screenMin, c.screenMax);
            EXPECT_EQ(c.screen, ToScreen(way, s, c.value)) << Describe(way, c);
        }
}

// Each case's screen coordinate to its value, through every way.
template <class Case, size_t N>
void ExpectToValue(const Case (&cases)[N])
{
    for (const qtest::ScaleWay& way : qtest::ScaleWays())
        for (const Case& c : cases) {
            CScale s = Scale(c.min, c.max, c.screenMin, c.screenMax);
            decltype(c.value) value;
            ToValue(way, s, c.screen, value);
            EXPECT_TRUE(SameBits(c.value, value)) << Describe(way, c) << " gives " << value;
        }
}

TEST(Scale, EveryWayIsThere)
{
    // This host's code, the SSE2 host's and an unoptimised host's, each inline
    // and out of line, the module's exported copies, and its helpers called directly.
    EXPECT_EQ(8u, qtest::ScaleWays().size());
}

TEST(Scale, ToScreenDouble)
{
    const DoubleCase cases[] = {
        {0.0, 10.0, 0, 100, 2.5, 25},
        {0.0, 10.0, 0, 100, 10.0, 100},
        {0.0, 10.0, 0, 100, 12.0, 120},
        {0.0, 10.0, 0, 100, 0.0999, 0},
        {0.0, 10.0, 0, 100, -0.0999, 0},
        {0.0, 10.0, 0, 100, -0.15, -1},
        {0.0, 100.0, 400, 0, 25.0, 300},
        {0.0, 100.0, 400, 0, 0.1, 400},
        {10.0, 0.0, 0, 100, 2.5, 75},
        {-5.0, 5.0, -50, 50, -5.0, -50},
        // The span of the widest screen range is exact.
        {0.0, 2.0, INT_MIN, INT_MAX, 1.0, -1},
        {0.0, 2.0, INT_MIN, INT_MAX, 2.0, INT_MAX},
        // A quotient outside int with a sum inside it.
        {0.0, 1.0, -2000000000, 2000000000, 0.75, 1000000000},
        // Quotients on either side of the ends of int: -2^31 - 0.54 still
        // truncates into int, -2^31 - 1.07 and 2^31 + 0.5 do not, and their sums
        // with the start do.
        {0.0, 2.0, 10, INT_MIN + 10, 2.0, INT_MIN + 10},
        {0.0, 2.0, 10, INT_MIN + 10, 2.0000000005, INT_MIN + 10},
        {0.0, 2.0, 10, INT_MIN + 10, 2.000000001, INT_MIN + 9},
        {0.0, 1.0, -10, INT_MAX - 10, 1.0000000007, INT_MAX - 9},
        // Quotients of exactly 2^31 and -2^31 - 1, the nearest that do not.
        {0.0, 1.0, 0, 1, 2147483648.0, INT_MAX},
        {0.0, 1.0, 5, 6, -2147483649.0, -2147483644},
        // Results beyond int saturate; a NaN quotient gives the start.
        {0.0, 1.0, 0, 100, 1e12, INT_MAX},
        {0.0, 1.0, 0, 100, -1e12, INT_MIN},
        {0.0, 1.0, 2000000000, 2100000000, 5.0, INT_MAX},
        {0.0, 1.0, 0, 100, kInf, INT_MAX},
        {0.0, 1.0, -2000000000, -2100000000, 5.0, INT_MIN},
        {0.0, 1.0, 0, 100, -kInf, INT_MIN},
        // A start below 0 (above 0) with a quotient beyond the range of long long.
        {0.0, 1.0, -100, 0, -kInf, INT_MIN},
        {0.0, 1.0, -100, 0, -1e300, INT_MIN},
        {0.0, 1.0, 100, 200, 1e300, INT_MAX},
        {0.0, 1.0, 0, 100, kNaN, 0},
        {3.0, 3.0, 7, 100, 3.0, 7},
        {3.0, 3.0, 7, 100, 4.0, INT_MAX},
        {3.0, 3.0, 7, 100, 2.0, INT_MIN},
        {0.0, 1.0, 9, 9, 0.5, 9},
        {0.0, 1.0, 9, 9, kInf, 9},
        // The exact quotient, truncated: the double nearest 0.7 lies below 0.7,
        // so 100 times it over 10 lies just below 7 (multiplying first in double
        // precision rounds that product up to 70), and 4.1's just below 41.
        {0.0, 10.0, 0, 100, 0.7, 6},
        {0.0, 10.0, 0, 100, 4.1, 40},
        {0.0, 1.0, 0, 5, 1.4, 6},
        {0.0, 1.0, 0, 5, 1.6, 8},
        {0.0, 1.1, 0, 2, 1.6500000000000001, 3},
        // The ends of the range land on the ends of the screen range, though 3 * 0.7
        // rounds below 2.1 and 2.1 / 0.7 below 3; a whole exact quotient is itself.
        {0.0, 0.7, 0, 3, 0.7, 3},
        {0.0, 0.7, 0, 3, 0.0, 0},
        {0.7, 0.0, 3, 0, 0.0, 0},
        {-0.7, 0.0, 0, 3, 0.0, 3},
        {0.0, 0.1, 0, 30, 0.1, 30},
        {0.0, 0.7, 0, 30, 0.7, 30},
        {0.1, 0.7, 0, 6, 0.7, 6},
        {0.0, 0.3, 0, 10, 0.15, 5},
        // Quotients near whole numbers decided exactly where a difference is
        // subnormal: 8 * 2^-1023 / 2^-1020 is 1, 2^-1020 / 2^-1030 is 1024, and
        // the doubles on either side of 3 times the largest subnormal, over it.
        {0.0, 0x1p-1020, 0, 8, 0x1p-1023, 1},
        {0.0, 0x1p-1030, 0, 1, 0x1p-1020, 1024},
        {0.0, 0x0.fffffffffffffp-1022, 0, 1, 0x1.7fffffffffffep-1021, 2},
        {0.0, 0x0.fffffffffffffp-1022, 0, 1, 0x1.7ffffffffffffp-1021, 3},
        // Signed zeros: every zero distance is 0.
        {-0.0, 1.0, 5, 10, 0.0, 5},
        {0.0, 1.0, 5, 10, -0.0, 5},
        {-0.0, -1.0, 5, 10, -0.0, 5},
        {-0.0, 0.0, 5, 10, 0.0, 5},
    };
    ExpectToScreen(cases);
}

TEST(Scale, ToScreenDoubleWithoutAFiniteProduct)
{
    // The range, or span times distance, passes DBL_MAX: a value inside the
    // range lands inside the screen range, at the quotient of the halved
    // differences times the span. These ratios are exact.
    const DoubleCase cases[] = {
        {-1.5e308, 1.5e308, 0, 1000, 0.0, 500},
        {-1.5e308, 1.5e308, 0, 1000, -1.5e308, 0},
        {-1.5e308, 1.5e308, 0, 1000, 1.5e308, 1000},
        {-1.5e308, 1.5e308, 0, 1000, 1e308, 833},
        {-1.5e308, 1.5e308, 1000, 0, 0.0, 500},
        {-1.5e308, 1.5e308, 1000, 0, 1.5e308, 0},
        {1.5e308, -1.5e308, 0, 1000, 1.5e308, 0},
        {1.5e308, -1.5e308, 0, 1000, -1.5e308, 1000},
        {-DBL_MAX, DBL_MAX, INT_MIN, INT_MAX, DBL_MAX, INT_MAX},
        {-DBL_MAX, DBL_MAX, INT_MIN, INT_MAX, -DBL_MAX, INT_MIN},
        {-DBL_MAX, DBL_MAX, INT_MIN, INT_MAX, 0.0, -1},
        {0.0, 1e300, 0, INT_MAX, 5e299, 1073741823},
        {0.0, 1e300, 0, INT_MAX, 1e300, INT_MAX},
        {1e300, 0.0, INT_MAX, 0, 2.5e299, 536870912},
        // Each end of the value range lands on its end of the screen range, a zero of either sign too.
        {-DBL_MAX, -0.0, 0, 100, -0.0, 100},
        {-DBL_MAX, -0.0, 0, 100, 0.0, 100},
        {-DBL_MAX, -0.0, 0, 100, -DBL_MAX, 0},
        {DBL_MAX, -0.0, 100, 0, -0.0, 0},
        // Outside the range the results still saturate.
        {0.0, 1e300, 0, INT_MAX, 2e300, INT_MAX},
        {0.0, 1e300, 0, INT_MAX, -2e300, INT_MIN},
        {-DBL_MAX, DBL_MAX, 0, 10, kInf, INT_MAX},
        {-DBL_MAX, DBL_MAX, 0, 10, kNaN, 0},
    };
    ExpectToScreen(cases);
}

TEST(Scale, ToValueDouble)
{
    const DoubleCase cases[] = {
        {0.0, 10.0, 0, 100, 2.5, 25},
        {0.0, 10.0, 0, 100, -1.0, -10},
        {0.0, 100.0, 400, 0, 25.0, 300},
        {0.0, 2.0, INT_MIN, INT_MAX, 2.0, INT_MAX},
        {-4.0, 4.0, 0, 8, -4.0, 0},
        {0.0, 8.0, INT_MAX, INT_MIN, 8.0, INT_MIN},
        // Multiplying first: 3 * 10 / 100 is 0.3 exactly as written, 3 * (10 / 100)
        // is not; 1 * 10 / 3 differs from 1 / 3 * 10 in the last bit.
        {0.0, 10.0, 0, 100, 0.3, 3},
        {0.0, 10.0, 0, 3, 3.3333333333333335, 1},
        // The ends of the screen range give the ends of the value range, bit for
        // bit (3 * 0.7 / 3 alone is 0.69999999999999984); a zero keeps its sign.
        {0.0, 0.7, 0, 3, 0.7, 3},
        {0.0, 0.7, 0, 3, 0.0, 0},
        {0.1, 0.3, 0, 7, 0.3, 7},
        {0.1, 0.3, 7, 0, 0.1, 7},
        {-0.0, 1.0, 0, 3, -0.0, 0},
        {1.0, -0.0, 0, 3, -0.0, 3},
        {-kInf, 0.0, 0, 3, -kInf, 0},
        {0.0, kInf, 0, 3, kInf, 3},
        // An empty screen range divides by zero in floating point.
        {0.0, 10.0, 50, 50, kInf, 60},
        {0.0, 10.0, 50, 50, -kInf, 40},
        {0.0, 10.0, 50, 50, kNaN, 50},
        // A product beyond DBL_MAX: a coordinate inside the screen range lands
        // inside the value range, and its ends on the ends.
        {-DBL_MAX, DBL_MAX, 0, 2, 0.0, 1},
        {-DBL_MAX, DBL_MAX, 0, 2, -DBL_MAX, 0},
        {-DBL_MAX, DBL_MAX, 0, 2, DBL_MAX, 2},
        {-DBL_MAX, DBL_MAX, 2, 0, DBL_MAX, 0},
        {-1.5e308, 1.5e308, 0, 1000, 0.0, 500},
        {-1.5e308, 1.5e308, 0, 1000, -1.5e308, 0},
        {-1.5e308, 1.5e308, 0, 1000, 1.5e308, 1000},
        {1.5e308, -1.5e308, 1000, 0, 1.5e308, 1000},
        {0.0, 1e300, 0, INT_MAX, 1e300, INT_MAX},
        {0.0, 1e300, 0, 1 << 30, -1e300, -(1 << 30)},
        {DBL_MAX, -DBL_MAX, INT_MIN, INT_MAX, -DBL_MAX, INT_MAX},
        // Each end of the screen range gives its end of the value range, bit for
        // bit: a zero keeps its sign, which the halved sum gives as +0.
        {-DBL_MAX, -0.0, 0, 100, -0.0, 100},
        {-DBL_MAX, -0.0, 100, 0, -0.0, 0},
        {DBL_MAX, -0.0, 0, 100, -0.0, 100},
        {-DBL_MAX, 0.0, 0, 100, 0.0, 100},
        {-DBL_MAX, -0.0, 0, 100, -DBL_MAX, 0},
        {DBL_MAX, -0.0, 0, 100, DBL_MAX, 0},
        // Ends where halving, scaling and adding again would round past the end.
        {-1.4684104477104647e+308, -4.99552050320196e+307, 0, 3, -4.99552050320196e+307, 3},
        {-1.4160179903407107e+308, 2.67550519887631e+307, 0, 2, 2.67550519887631e+307, 2},
        {9.11586133540742e+307, -3.820818808403699e+307, 0, 7, -3.820818808403699e+307, 7},
    };
    ExpectToValue(cases);
}

// With ranges near the ends of double, where the products are not finite, a value
// inside the range lands inside the screen range and a coordinate inside the screen
// range inside the value range.
TEST(Scale, HugeDoubleRangesStayInside)
{
    std::mt19937_64 random(20261225);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> coordinate(INT_MIN, INT_MAX);
    for (int i = 0; i < 4000; ++i) {
        const double a = (unit(random) * 2.0 - 1.0) * DBL_MAX;
        const double b = (unit(random) * 2.0 - 1.0) * DBL_MAX;
        const int screenA = coordinate(random), screenB = coordinate(random);
        CScale s = Scale(a, b, screenA, screenB);
        const double t = unit(random);
        const double value = a * (1.0 - t) + b * t;
        const double low = std::fmin(a, b), high = std::fmax(a, b);
        if (!(value >= low && value <= high))
            continue;
        const int screen =
            static_cast<int>(screenA + static_cast<long long>((static_cast<long long>(screenB) - screenA) * t));
        for (const qtest::ScaleWay& way : qtest::ScaleWays()) {
            const int y = way.toScreenDouble(s, value);
            EXPECT_TRUE(y >= std::min(screenA, screenB) && y <= std::max(screenA, screenB))
                << way.name << ": " << a << ".." << b << " " << screenA << ".." << screenB << " " << value
                << " gives " << y;
            double v = kNaN;
            way.toValueDouble(s, screen, v);
            EXPECT_TRUE(v >= low && v <= high) << way.name << ": " << a << ".." << b << " " << screenA << ".."
                                               << screenB << " " << screen << " gives " << v;
        }
    }
}

// The inline code of an x87 host and of an SSE2 host and the module's copies
// give the same result, bit for bit, whatever the fields.
TEST(Scale, EveryWayAgreesOnDoubles)
{
    std::mt19937_64 random(7);
    const double specials[] = {0.0,      -0.0,  1.0,    -1.0, 1e-310, DBL_MAX,
                               -DBL_MAX, 1e300, -1e300, kInf, -kInf,  kNaN};
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<int> special(0, sizeof specials / sizeof specials[0] - 1);
    std::uniform_real_distribution<double> exponent(-320.0, 308.0);
    std::uniform_int_distribution<int> coordinate(INT_MIN, INT_MAX);
    std::uniform_int_distribution<int> nearZero(-3000, 3000);
    auto anyDouble = [&] {
        if (pick(random) == 0)
            return specials[special(random)];
        const double magnitude = std::pow(10.0, exponent(random));
        return pick(random) < 2 ? magnitude : -magnitude;
    };
    auto anyInt = [&] { return pick(random) == 0 ? coordinate(random) : nearZero(random); };
    const std::vector<qtest::ScaleWay> ways = qtest::ScaleWays();
    for (int i = 0; i < 20000; ++i) {
        CScale s = Scale(anyDouble(), anyDouble(), anyInt(), anyInt());
        const double value = anyDouble();
        const int screen = anyInt();
        CScale first = s;
        const int y = ways[0].toScreenDouble(first, value);
        double v = 0;
        ways[0].toValueDouble(first, screen, v);
        for (const qtest::ScaleWay& way : ways) {
            EXPECT_EQ(y, way.toScreenDouble(s, value))
                << way.name << ": " << s.m_dMin << ".." << s.m_dMax << " " << s.m_nScreenMin << ".."
                << s.m_nScreenMax << " " << value;
            double w = 0;
            way.toValueDouble(s, screen, w);
            EXPECT_TRUE(SameBits(v, w))
                << way.name << ": " << s.m_dMin << ".." << s.m_dMax << " " << s.m_nScreenMin << ".."
                << s.m_nScreenMax << " " << screen << " gives " << w << ", not " << v;
        }
    }
}

// Counts the cases in which a way misses, and describes the first.
class Misses {
public:
    template <class Describe>
    void Check(bool hit, const qtest::ScaleWay& way, Describe describe)
    {
        if (hit)
            return;
        if (m_count++ == 0)
            m_first = std::string(way.name) + ": " + describe();
    }
    int Count() const { return m_count; }
    const std::string& First() const { return m_first; }

private:
    int m_count = 0;
    std::string m_first;
};

std::string Fields(const CScale& s)
{
    std::ostringstream text;
    text.precision(17);
    text << s.m_dMin << ".." << s.m_dMax << " on " << s.m_nScreenMin << ".." << s.m_nScreenMax;
    return text.str();
}

// Value ranges of k tenths (k below 200) on screen spans up to 1999: each end of
// the value range lands on its end of the screen range, and each end of the
// screen range gives its end of the value range, bit for bit. 0 to k/10 on 0 to
// every span; descending ranges, ranges below zero and across it, and reversed
// screen ranges on every eleventh span.
TEST(Scale, RangeEndsLandOnScreenEnds)
{
    const std::vector<qtest::ScaleWay> ways = qtest::ScaleWays();
    Misses misses;
    for (int k = 1; k < 200; ++k) {
        const double d = k / 10.0;
        const double ranges[][2] = {{0.0, d}, {d, 0.0}, {-d, 0.0}, {-d, d / 2}};
        for (const auto& range : ranges)
            for (int direction : {1, -1})
                for (int span = 1; span < 2000;
                     span += range[0] == 0.0 && range[1] > 0.0 && direction > 0 ? 1 : 11) {
                    CScale s =
                        Scale(range[0], range[1], direction > 0 ? 0 : 100 + span, direction > 0 ? span : 100);
                    for (const qtest::ScaleWay& way : ways) {
                        double atStart = kNaN, atEnd = kNaN;
                        way.toValueDouble(s, s.m_nScreenMin, atStart);
                        way.toValueDouble(s, s.m_nScreenMax, atEnd);
                        misses.Check(way.toScreenDouble(s, s.m_dMax) == s.m_nScreenMax &&
                                         way.toScreenDouble(s, s.m_dMin) == s.m_nScreenMin &&
                                         SameBits(atStart, s.m_dMin) && SameBits(atEnd, s.m_dMax),
                                     way, [&] { return Fields(s); });
                    }
                }
    }
    EXPECT_EQ(0, misses.Count()) << misses.First();
}

// Values whose exact quotient is near a whole number, on either side of it or on
// it, through every way against the exact reference: tenths on ranges of tenths,
// and values put at a random whole quotient of random fields, with their
// neighbours.
TEST(Scale, ToScreenDoubleIsTheExactQuotientTruncated)
{
    const std::vector<qtest::ScaleWay> ways = qtest::ScaleWays();
    Misses misses;
    auto check = [&](CScale& s, double value) {
        const int expected =
            qtest::ExactToScreenDouble(s.m_dMin, s.m_dMax, s.m_nScreenMin, s.m_nScreenMax, value);
        for (const qtest::ScaleWay& way : ways)
            misses.Check(way.toScreenDouble(s, value) == expected, way, [&] {
                std::ostringstream text;
                text.precision(17);
                text << Fields(s) << ", value " << value << " gives " << way.toScreenDouble(s, value)
                     << ", not " << expected;
                return text.str();
            });
    };
    std::mt19937_64 random(27);
    std::uniform_int_distribution<int> tenths(1, 199), spans(1, 1999), sign(0, 1);
    for (int i = 0; i < 3000; ++i) {
        const int k = tenths(random), span = spans(random);
        const double low = sign(random) ? -k / 10.0 : 0.0;
        CScale s = sign(random) ? Scale(low, low + k / 10.0, 0, span) : Scale(low + k / 10.0, low, span, -7);
        for (int j = -2; j <= k + 2; j += 1 + k / 20)
            check(s, low + j / 10.0);
    }
    std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-325.0, 300.0);
    std::uniform_int_distribution<int> coordinate(-1000000, 1000000);
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(10.0, exponent(random));
        CScale s = Scale(unit(random) * scale, unit(random) * scale, coordinate(random), coordinate(random));
        const double span = static_cast<double>(s.m_nScreenMax) - s.m_nScreenMin;
        const double whole = std::round(unit(random) * 1.25 * span);
        const double value = s.m_dMin + whole / span * (s.m_dMax - s.m_dMin);
        if (!std::isfinite(value - s.m_dMin) || s.m_dMax - s.m_dMin == 0.0 || span == 0.0)
            continue;
        check(s, value);
        check(s, std::nextafter(value, kInf));
        check(s, std::nextafter(value, -kInf));
    }
    EXPECT_EQ(0, misses.Count()) << misses.First();
}

TEST(Scale, ToScreenInteger)
{
    const IntCase cases[] = {
        {0, 1000, 0, 100, 999, 99},
        {0, 1000, 0, 100, -5, 0},
        {0, 1000, 0, 100, -10, -1},
        {0, 1000, 0, 100, 2000, 200},
        {0, 100, 400, 0, 25, 300},
        {0, 100, 400, 0, 1, 396},
        {0, 2, INT_MIN, INT_MAX, 1, -1},
        {0, 2, INT_MIN, INT_MAX, 2, INT_MAX},
        // An empty value range gives the start.
        {5, 5, 10, 20, 7, 10},
        {5, 5, 10, 20, LLONG_MIN, 10},
        // Quotients beyond int saturate.
        {0, 1, 0, 1000, 1000000000000LL, INT_MAX},
        {0, 1, 0, 1000, -1000000000000LL, INT_MIN},
        {0, 1, 2000000000, 2100000000, 2, INT_MAX},
        {0, 10, 0, 100, LLONG_MIN, INT_MIN},
        {0, -1, 0, 100, LLONG_MIN, INT_MAX},
        // One-step ranges near 2^62 and products beyond 64 bits.
        {(1LL << 62) + 1, 1LL << 62, 0, INT_MAX, (1LL << 62) + 1 + (1LL << 40), INT_MIN},
        {(1LL << 62) + 1, 1LL << 62, 0, INT_MAX, (1LL << 62) + 1 - (1LL << 40), INT_MAX},
        {1LL << 62, (1LL << 62) + 1, 0, INT_MAX, (1LL << 62) - (1LL << 40), INT_MIN},
        {0, 1LL << 62, 0, 1000, 1LL << 61, 500},
        // Beyond 64 bits, computed with Python's integers as
        // clamp(smin + trunc((smax - smin) * (v - min) / (max - min)), INT_MIN, INT_MAX):
        // whole and inverted ranges at both ends and between, a range of 2^60,
        // a product of LLONG_MIN over a range of -1, a start of -1, two negative
        // factors just inside 64 bits and just beyond, sums at the ends of int.
        {LLONG_MIN, LLONG_MAX, 0, 15, LLONG_MAX, 15},
        {LLONG_MIN, LLONG_MAX, 0, 15, LLONG_MIN, 0},
        {LLONG_MIN, LLONG_MAX, 0, 15, -1, 7},
        {LLONG_MIN, LLONG_MAX, 0, 15, 0, 7},
        {LLONG_MIN, LLONG_MAX, 0, 15, 4611686018427387904LL, 11},
        {0, LLONG_MAX, 0, 15, LLONG_MAX, 15},
        {0, LLONG_MAX, 0, 15, 9223372036854775806LL, 14},
        {LLONG_MIN, LLONG_MAX, INT_MIN, INT_MAX, LLONG_MAX, INT_MAX},
        {LLONG_MIN, LLONG_MAX, INT_MIN, INT_MAX, LLONG_MIN, INT_MIN},
        {LLONG_MIN, LLONG_MAX, INT_MIN, INT_MAX, 0, -1},
        {LLONG_MIN, LLONG_MAX, INT_MIN, INT_MAX, 9223372032559808511LL, 2147483646},
        {LLONG_MIN, LLONG_MAX, INT_MAX, INT_MIN, -9223372036854775807LL, INT_MAX},
        {LLONG_MIN, LLONG_MAX, INT_MAX, INT_MIN, 12345678901234567LL, -2874452},
        {LLONG_MAX, LLONG_MIN, 0, 1000, 0, 499},
        {LLONG_MAX, LLONG_MIN, 0, 1000, LLONG_MIN, 1000},
        {LLONG_MAX, LLONG_MIN, 0, 1000, LLONG_MAX, 0},
        {LLONG_MAX, LLONG_MIN, -7, 1000, -4052555153018976267LL, 717},
        {0, 1152921504606846976LL, 0, 1000000, 1152921504606846975LL, 999999},
        {0, 1152921504606846976LL, 0, 1000000, 384307168202282325LL, 333333},
        {1152921504606846976LL, 0, 0, 1000000, 1, 999999},
        {-1152921504606846976LL, 1152921504606846976LL, INT_MIN, INT_MAX, 1, -1},
        {-1152921504606846976LL, 1152921504606846976LL, INT_MIN, INT_MAX, -1, -1},
        {-1152921504606846976LL, 1152921504606846976LL, INT_MIN, INT_MAX, 450283905890997363LL, 838719132},
        {0, -1, 0, 1, LLONG_MIN, INT_MAX},
        {0, -1, 5, 4, LLONG_MIN, INT_MIN},
        {1, 0, 0, 1, -9223372036854775807LL, INT_MAX},
        {0, -1, INT_MAX, INT_MIN, 1, INT_MAX},
        {-1, 1, 0, 100, 0, 50},
        {-1, 1, 0, 100, -1, 0},
        {-1, LLONG_MAX, 0, INT_MAX, LLONG_MAX, INT_MAX},
        {-1, LLONG_MAX, 0, INT_MAX, 2305843009213693952LL, 536870911},
        {0, LLONG_MAX, 2, 0, -4611686018427387904LL, 3},
        {0, LLONG_MAX, 2, 0, -4611686018427387903LL, 2},
        {0, LLONG_MIN, 2, 0, -4611686018427387904LL, 1},
        {0, -9223372036854775807LL, 2, 0, -4611686018427387903LL, 2},
        {0, 1, 2147483642, 2147483644, 2, 2147483646},
        {0, 1, 2147483642, 2147483644, 3, INT_MAX},
        {0, 1, -2147483643, -2147483645, 2, -2147483647},
        {0, 1, -2147483643, -2147483645, 3, INT_MIN},
        {0, 1099511627776LL, 0, INT_MAX, 1099511627776LL, INT_MAX},
        {0, 1099511627776LL, 0, INT_MAX, 1099511628288LL, INT_MAX},
        {0, 1099511627776LL, 0, INT_MAX, -1099511627776LL, -2147483647},
        // A product whose upper 32 bits equal the divisor: a quotient of 2^64 and more.
        {0, 5, INT_MIN, INT_MAX, 21474836486LL, INT_MAX},
        // The widest inverted span, -(2^32 - 1), times distances beyond 32 bits.
        {0, 1LL << 40, INT_MAX, INT_MIN, 1LL << 39, 0},
        {0, 1LL << 62, INT_MAX, INT_MIN, 1537228672809129301LL, 715827883},
    };
    ExpectToScreen(cases);
}

TEST(Scale, ToValueInteger)
{
    const IntCase cases[] = {
        {0, 1000, 0, 100, 330, 33},
        {0, 10, 0, 3, 3, 1},
        {0, 10, 0, 3, -3, -1},
        {0, 10, 0, 3, 10, 3},
        {100, 0, 0, 10, 70, 3},
        {0, 4, INT_MIN, INT_MAX, 2, 0},
        // An empty screen range writes the start value.
        {7, 9, 5, 5, 7, 6},
        {LLONG_MIN, LLONG_MAX, -1, -1, LLONG_MIN, 4},
        {0, LLONG_MAX, 0, 1, LLONG_MAX, 3},
        {0, LLONG_MAX, 0, 1, LLONG_MIN, -3},
        {0, 1LL << 62, 0, 4, 1LL << 62, 4},
        // Computed with Python's integers as
        // clamp(min + trunc((s - smin) * (max - min) / (smax - smin)), LLONG_MIN, LLONG_MAX):
        // whole and inverted ranges, an end one below LLONG_MAX, a range of 2^60,
        // a product of LLONG_MIN over a span of -1 (whose sum with a start of -1 is
        // exactly LLONG_MAX), sums of exactly LLONG_MAX and LLONG_MIN and one beyond,
        // two negative factors.
        {LLONG_MIN, LLONG_MAX, 0, 15, LLONG_MAX, 15},
        {LLONG_MIN, LLONG_MAX, 0, 15, LLONG_MIN, 0},
        {LLONG_MIN, LLONG_MAX, 0, 15, -614891469123651721LL, 7},
        {LLONG_MIN, LLONG_MAX, 0, 15, 614891469123651720LL, 8},
        {LLONG_MIN, 9223372036854775806LL, 0, 1000, 9223372036854775806LL, 1000},
        {-4611686018427387904LL, 9223372036854775806LL, 0, 1000, 9223372036854775806LL, 1000},
        {-4611686018427387904LL, 9223372036854775806LL, 0, 1000, 9209536978799493642LL, 999},
        {LLONG_MIN, LLONG_MAX, INT_MIN, INT_MAX, LLONG_MAX, INT_MAX},
        {LLONG_MIN, LLONG_MAX, INT_MIN, INT_MAX, LLONG_MIN, INT_MIN},
        {LLONG_MIN, LLONG_MAX, INT_MIN, INT_MAX, 2147483648LL, 0},
        {LLONG_MIN, LLONG_MAX, INT_MIN, INT_MAX, -2147483649LL, -1},
        {LLONG_MIN, LLONG_MAX, INT_MAX, INT_MIN, -6442450946LL, 1},
        {LLONG_MIN, LLONG_MAX, INT_MAX, INT_MIN, LLONG_MAX, INT_MIN},
        {LLONG_MAX, LLONG_MIN, 0, 3, 3074457345618258602LL, 1},
        {LLONG_MAX, LLONG_MIN, 0, 3, -3074457345618258603LL, 2},
        {LLONG_MAX, LLONG_MIN, 3, 0, LLONG_MAX, 4},
        {LLONG_MAX, LLONG_MIN, 0, 3, LLONG_MAX, -1},
        {0, 1152921504606846976LL, 0, 1000, 383922861034080043LL, 333},
        {0, 1152921504606846976LL, 0, 1000, 1151768583102240129LL, 999},
        {1152921504606846976LL, 0, 0, 1000, 1151768583102240130LL, 1},
        {-1152921504606846976LL, 1152921504606846976LL, -10, 10, 345876451382054092LL, 3},
        {-1152921504606846976LL, 1152921504606846976LL, 0, 7, 494109216260077275LL, 5},
        {-1, -4611686018427387905LL, 0, -1, LLONG_MAX, 2},
        {-1, -4611686018427387905LL, 0, -1, LLONG_MAX, 3},
        {-1, 4611686018427387903LL, 0, -1, LLONG_MAX, -2},
        {0, -4611686018427387904LL, 0, -1, LLONG_MAX, 2},
        {-1, 1, 0, 2, 0, 1},
        {-1, 1, 0, 2, -6, -5},
        {-1, LLONG_MAX, 0, 1, LLONG_MAX, 1},
        {-1, LLONG_MAX, 0, 2, 4611686018427387903LL, 1},
        {9223372036854775707LL, LLONG_MAX, 0, 100, LLONG_MAX, 100},
        {9223372036854775707LL, LLONG_MAX, 0, 100, 9223372036854775806LL, 99},
        {9223372036854775707LL, LLONG_MAX, 0, 100, LLONG_MAX, 101},
        {-9223372036854775708LL, LLONG_MIN, 0, 100, LLONG_MIN, 100},
        {-9223372036854775708LL, LLONG_MIN, 0, 100, LLONG_MIN, 101},
        {LLONG_MIN, -9223372036854775708LL, 0, 100, LLONG_MIN, -1},
        {0, -4611686018427387904LL, 0, 2, 4611686018427387904LL, -2},
        {0, -4611686018427387903LL, 0, 2, 4611686018427387903LL, -2},
        {0, -4611686018427387904LL, 0, 1, LLONG_MAX, -2},
        {5, -4611686018427387904LL, 0, 1, LLONG_MAX, -2},
        // A product whose upper 32 bits equal the span: a quotient beyond 2^64.
        {LLONG_MIN, 4611686018427387905LL, 0, 3, LLONG_MAX, 4},
        // The widest distance, -(2^32 - 1), times ranges beyond 32 bits.
        {0, 1LL << 40, INT_MAX, INT_MIN, 1LL << 40, INT_MIN},
        {0, 1LL << 40, INT_MAX, 0, 2199023256064LL, INT_MIN},
    };
    ExpectToValue(cases);
}

// Values that the exact reference finds for random fields: ends, values between
// them and beyond, near the ends of the types and near zero.
class RandomScale {
public:
    explicit RandomScale(unsigned seed) : m_random(seed) {}

    long long Value()
    {
        switch (Pick(6)) {
        case 0:
            return static_cast<long long>(m_random());
        case 1:
            return LLONG_MIN + Pick(1000);
        case 2:
            return LLONG_MAX - Pick(1000);
        case 3:
            return static_cast<long long>(Pick(2001)) - 1000;
        case 4:
            return (1LL << Pick(63)) + static_cast<long long>(Pick(5)) - 2;
        default:
            return -(1LL << Pick(63)) + static_cast<long long>(Pick(5)) - 2;
        }
    }
    // A value between the ends, at one of them, or one of Value().
    long long ValueNear(long long a, long long b)
    {
        const unsigned long long low = static_cast<unsigned long long>(a < b ? a : b);
        const unsigned long long width = static_cast<unsigned long long>(a < b ? b : a) - low;
        switch (Pick(4)) {
        case 0:
            return a;
        case 1:
            return b;
        case 2:
            return static_cast<long long>(low + (width == ~0ULL ? m_random() : m_random() % (width + 1)));
        default:
            return Value();
        }
    }
    int Coordinate()
    {
        switch (Pick(4)) {
        case 0:
            return static_cast<int>(m_random());
        case 1:
            return INT_MIN + static_cast<int>(Pick(100));
        case 2:
            return INT_MAX - static_cast<int>(Pick(100));
        default:
            return static_cast<int>(Pick(4001)) - 2000;
        }
    }
    int CoordinateNear(int a, int b)
    {
        return static_cast<int>(ValueNear(a, b) % (Pick(2) ? 1LL << 32 : 3000));
    }

private:
    unsigned long long Pick(unsigned long long n) { return m_random() % n; }
    std::mt19937_64 m_random;
};

TEST(Scale, IntegerConversionsMatchTheExactReference)
{
    const std::vector<qtest::ScaleWay> ways = qtest::ScaleWays();
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        RandomScale random(seed);
        for (int i = 0; i < 3000; ++i) {
            const long long min = random.Value(), max = random.Value();
            const int screenMin = random.Coordinate(), screenMax = random.Coordinate();
            const long long value = random.ValueNear(min, max);
            const int screen = random.CoordinateNear(screenMin, screenMax);
            CScale s = Scale(min, max, screenMin, screenMax);
            const int expectedScreen = qtest::ExactToScreen(min, max, screenMin, screenMax, value);
            const long long expectedValue = qtest::ExactToValue(min, max, screenMin, screenMax, screen);
            for (const qtest::ScaleWay& way : ways) {
                ASSERT_EQ(expectedScreen, way.toScreenInteger(s, value))
                    << way.name << " seed " << seed << ": " << min << ".." << max << " " << screenMin << ".."
                    << screenMax << " " << value;
                __int64 written = 0x5A5A5A5A5A5A5A5ALL;
                way.toValueInteger(s, screen, written);
                ASSERT_EQ(expectedValue, written) << way.name << " seed " << seed << ": " << min << ".." << max
                                                  << " " << screenMin << ".." << screenMax << " " << screen;
            }
        }
    }
}

// Where the inline code divides in double precision and where it leaves that:
// values at and around 2^49, products at and around 2^51 (a span of 4 or 8 over
// distances near 2^49), quotients at and around the ends of int, with starts
// that carry the sum beyond them.
TEST(Scale, ToScreenIntegerAtTheEdgesOfTheDoubleQuotient)
{
    const long long w = 1LL << 49;
    const long long values[] = {-w - 1, -w, -w + 1, -1, 0, 1, 2, w - 2, w - 1, w};
    const int screens[] = {INT_MIN, -8, -1, 0, 1, 4, 8, INT_MAX};
    const std::vector<qtest::ScaleWay> ways = qtest::ScaleWays();
    for (long long min : values)
        for (long long max : values)
            for (int screenMin : screens)
                for (int screenMax : screens) {
                    CScale s = Scale(min, max, screenMin, screenMax);
                    for (long long value : values) {
                        const int expected = qtest::ExactToScreen(min, max, screenMin, screenMax, value);
                        for (const qtest::ScaleWay& way : ways)
                            ASSERT_EQ(expected, way.toScreenInteger(s, value))
                                << way.name << ": " << min << ".." << max << " " << screenMin << ".."
                                << screenMax << " " << value;
                    }
                }
}

// A value far beyond the window of the double quotient beside ends within it goes
// the checked way: a value past 2^51 is no longer exact as a double there.
TEST(Scale, ToScreenIntegerOfAValueBeyondTheWindowOfItsEnds)
{
    const long long w = 1LL << 49;
    const long long values[] = {-5 * w, -4 * w - (1LL << 40), 4 * w + (1LL << 40), 5 * w, LLONG_MIN, LLONG_MAX};
    const std::vector<qtest::ScaleWay> ways = qtest::ScaleWays();
    for (long long min : {-w + 1, 0LL, w - 1})
        for (long long range : {1LL << 40, -(1LL << 40), 1LL})
            for (int screenMax : {1, -1, 1000}) {
                CScale s = Scale(min, min + range, 0, screenMax);
                for (long long value : values) {
                    const int expected = qtest::ExactToScreen(min, min + range, 0, screenMax, value);
                    for (const qtest::ScaleWay& way : ways)
                        ASSERT_EQ(expected, way.toScreenInteger(s, value))
                            << way.name << ": " << min << ".." << min + range << " 0.." << screenMax << " "
                            << value;
                }
            }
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
