#include "quorvex_scale.h"

#include <climits>
#include <cmath>

#if !QUORVEX_SCALE_DOUBLE_HERE
#error "CScale.cpp is compiled with SSE2 arithmetic: its exported double conversions are the header's"
#endif

// The exact integer conversions work on magnitudes with a sign: a difference of
// two 64-bit values has a magnitude below 2^64, a span or distance of two ints
// one below 2^32, and their product one below 2^96.

namespace {

typedef unsigned long long u64;

// A signed number of up to 96 bits: magnitude high * 2^64 + low.
struct Wide {
    bool negative;
    unsigned high;
    u64 low;
};

// a - b exactly.
Wide Difference(long long a, long long b)
{
    const Wide d = {a < b, 0,
                    a < b ? static_cast<u64>(b) - static_cast<u64>(a)
                          : static_cast<u64>(a) - static_cast<u64>(b)};
    return d;
}

// The product of a magnitude below 2^64 and one up to 2^32, below 2^96.
Wide Multiply(const Wide& a, const Wide& b)
{
    const u64 low = (a.low & 0xFFFFFFFFu) * b.low;
    const u64 high = (a.low >> 32) * b.low;
    const u64 sum = low + (high << 32);
    const Wide product = {a.negative != b.negative, static_cast<unsigned>((high >> 32) + (sum < low)), sum};
    return product;
}

// The quotient truncated toward zero; `divisor` is not 0.
Wide Divide(const Wide& dividend, const Wide& divisor)
{
    const u64 d = divisor.low;
    Wide quotient = {dividend.negative != divisor.negative, 0, 0};
    u64 rest = dividend.high;
    if (d <= rest) {
        quotient.high = static_cast<unsigned>(rest / d);
        rest %= d;
    }
    if (rest == 0) {
        quotient.low = dividend.low / d;
        return quotient;
    }
    if (d <= 0xFFFFFFFFu) {
        // Two 32-bit digits: each partial dividend stays below d * 2^32.
        const u64 upper = (rest << 32) | (dividend.low >> 32);
        const u64 lower = ((upper % d) << 32) | (dividend.low & 0xFFFFFFFFu);
        quotient.low = ((upper / d) << 32) | (lower / d);
        return quotient;
    }
    // rest * 2^64 + low, bit by bit; rest stays below d, a bit shifted out of
    // it means that the partial remainder reached 2^64, beyond any divisor.
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (rest >> 63) != 0;
        rest = (rest << 1) | ((dividend.low >> bit) & 1);
        if (carry || rest >= d) {
            rest -= d;
            quotient.low |= 1ULL << bit;
        }
    }
    return quotient;
}

// nStart + quotient, saturated to int. Beyond 2^40 every sum with a 32-bit start lies outside int.
int ScreenFromQuotient(int nStart, const Wide& quotient)
{
    if (quotient.high != 0 || quotient.low >= (1ULL << 40))
        return quotient.negative ? INT_MIN : INT_MAX;
    const long long offset = static_cast<long long>(quotient.low);
    const long long result = nStart + (quotient.negative ? -offset : offset);
    return result > INT_MAX ? INT_MAX : result < INT_MIN ? INT_MIN : static_cast<int>(result);
}

// llStart + quotient, saturated to the bounds of long long.
long long ValueFromQuotient(long long llStart, const Wide& quotient)
{
    if (quotient.negative) {
        const u64 room = static_cast<u64>(llStart) - static_cast<u64>(LLONG_MIN);
        return quotient.high != 0 || quotient.low > room
                   ? LLONG_MIN
                   : static_cast<long long>(static_cast<u64>(llStart) - quotient.low);
    }
    const u64 room = static_cast<u64>(LLONG_MAX) - static_cast<u64>(llStart);
    return quotient.high != 0 || quotient.low > room
               ? LLONG_MAX
               : static_cast<long long>(static_cast<u64>(llStart) + quotient.low);
}

// x truncated toward zero, in SSE2 arithmetic alone (the runtime's trunc and a
// conversion to 64 bits go through the x87 unit): below 2^52, adding and taking
// away 2^52 makes |x| a whole number, one too large where that rounded up;
// beyond, the result stays within a few units of x, which is whole.
double Whole(double x)
{
    const double magnitude = __builtin_fabs(x);
    const double whole = (magnitude + 4503599627370496.0) - 4503599627370496.0;
    return __builtin_copysign(whole > magnitude ? whole - 1.0 : whole, x);
}

// nStart + the quotient truncated toward zero, saturated to int; NaN gives the
// start. The sum is exact wherever it could lie inside int.
int ScreenFromQuotient(int nStart, double quotient)
{
    if (std::isnan(quotient))
        return nStart;
    const double result = nStart + Whole(quotient);
    return result > INT_MAX ? INT_MAX : result < INT_MIN ? INT_MIN : static_cast<int>(result);
}

// The significand of a finite nonzero double, below 2^53, with `exponent` set so
// that |x| is significand * 2^exponent: from its bits, 11 of exponent (0 for the
// subnormals, which have the exponent of the smallest normals and no leading 1)
// and 52 of fraction.
Wide Significand(double x, int& exponent)
{
    const u64 bits = __builtin_bit_cast(u64, x);
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    exponent = (biased != 0 ? biased : 1) - 1075;
    const Wide significand = {false, 0, (bits & ((1ULL << 52) - 1)) | (biased != 0 ? 1ULL << 52 : 0)};
    return significand;
}

// The magnitude of a whole number up to 2^32, from the bits of 2^52 plus it.
Wide Magnitude(double whole)
{
    const Wide magnitude = {
        false, 0, __builtin_bit_cast(u64, __builtin_fabs(whole) + 4503599627370496.0) & ((1ULL << 52) - 1)};
    return magnitude;
}

// x * 2^shift, for a shift from 1 to 63 and a result below 2^96.
Wide Shifted(const Wide& x, int shift)
{
    const Wide shifted = {x.negative,
                          static_cast<unsigned>((static_cast<u64>(x.high) << shift) | (x.low >> (64 - shift))),
                          x.low << shift};
    return shifted;
}

// |a| * |x| >= |b| * |y| exactly, for whole numbers a and b up to 2^32 in
// magnitude and finite nonzero x and y whose products lie within a factor of 2
// of each other: two products of up to 85 bits, the one with the larger
// exponent shifted to the other's. That one has a normal significand (at least
// 2^52), so the shift is at most 34 and the result stays within 86 bits.
bool ProductReaches(double a, double x, double b, double y)
{
    int ex, ey;
    const Wide left = Multiply(Significand(x, ex), Magnitude(a));
    const Wide right = Multiply(Significand(y, ey), Magnitude(b));
    const Wide l = ex > ey ? Shifted(left, ex - ey) : left;
    const Wide r = ey > ex ? Shifted(right, ey - ex) : right;
    // l - r in 96 bits: the two lie within 2^86 of each other, so the upper
    // part of the difference, taken as signed, has its sign.
    return static_cast<int>(l.high - r.high - static_cast<unsigned>(l.low < r.low)) >= 0;
}

// The quotient span * distance / range truncated toward zero, from its value
// `quotient` rounded twice to double precision (after the product and after the
// division): that lies within 2^-51 of itself from the exact one, so its own
// truncation is the exact one unless a whole number lies within 2^-49 of it,
// where the products decide. Beyond 2^32, where every sum with a start
// saturates alike, and for a NaN, it is left as it is.
double Truncated(double quotient, double span, double distance, double range)
{
    if (!(__builtin_fabs(quotient) < 4294967296.0))
        return quotient;
    const double inner = Whole(quotient * (1.0 - quorvex_scale_detail::kQuotientTolerance));
    const double outer = Whole(quotient * (1.0 + quorvex_scale_detail::kQuotientTolerance));
    if (inner == outer)
        return inner;
    return ProductReaches(span, distance, outer, range) ? outer : inner;
}

double Span(int nFrom, int nTo)
{
    return static_cast<double>(nTo) - static_cast<double>(nFrom);
}

}  // namespace

CScale::CScale() {}

CScale::~CScale() {}

CScale& CScale::operator=(const CScale& src)
{
    m_dMin = src.m_dMin;
    m_dMax = src.m_dMax;
    m_llMin = src.m_llMin;
    m_llMax = src.m_llMax;
    m_nScreenMin = src.m_nScreenMin;
    m_nScreenMax = src.m_nScreenMax;
    return *this;
}

// Where a difference passes DBL_MAX, both are taken at half their value
// (halving the operands loses nothing that such a difference keeps), which
// leaves the quotient as it is; where the product is not finite, the division
// comes first.
int CScale::ToScreenFar(double dValue) noexcept
{
    const double span = Span(m_nScreenMin, m_nScreenMax);
    double distance = dValue - m_dMin;
    double range = m_dMax - m_dMin;
    if (!std::isfinite(distance) || !std::isfinite(range)) {
        distance = dValue * 0.5 - m_dMin * 0.5;
        range = m_dMax * 0.5 - m_dMin * 0.5;
    }
    const double product = span * distance;
    const double quotient = std::isfinite(product) ? product / range : span * (distance / range);
    return ScreenFromQuotient(m_nScreenMin, Truncated(quotient, span, distance, range));
}

// The ends of the screen range give the ends of the value range. Elsewhere, the
// mirror of ToScreenFar. Between the ends the ratio is at most 1 - 2^-32 of the
// way, and its product with the halved range rounds below that range (the two
// roundings add less than 2^-51), so the sum stays between the halved ends.
double CScale::ToValueFar(int nScreen) noexcept
{
    if (m_nScreenMin != m_nScreenMax && (nScreen == m_nScreenMin || nScreen == m_nScreenMax))
        return nScreen == m_nScreenMin ? m_dMin : m_dMax;
    const double product = Span(m_nScreenMin, nScreen) * (m_dMax - m_dMin);
    if (std::isfinite(product))
        return product / Span(m_nScreenMin, m_nScreenMax) + m_dMin;
    const double ratio = Span(m_nScreenMin, nScreen) / Span(m_nScreenMin, m_nScreenMax);
    return (m_dMin * 0.5 + ratio * (m_dMax * 0.5 - m_dMin * 0.5)) * 2.0;
}

int CScale::ToScreenExact(__int64 llValue) noexcept
{
    if (m_llMax == m_llMin)
        return m_nScreenMin;
    const Wide product = Multiply(Difference(llValue, m_llMin), Difference(m_nScreenMax, m_nScreenMin));
    return ScreenFromQuotient(m_nScreenMin, Divide(product, Difference(m_llMax, m_llMin)));
}

__int64 CScale::ToValueExact(int nScreen) noexcept
{
    if (m_nScreenMax == m_nScreenMin)
        return m_llMin;
    const Wide product = Multiply(Difference(m_llMax, m_llMin), Difference(nScreen, m_nScreenMin));
    return ValueFromQuotient(m_llMin, Divide(product, Difference(m_nScreenMax, m_nScreenMin)));
}
