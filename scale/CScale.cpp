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
    const Wide d = {a < b, 0, a < b ? static_cast<u64>(b) - static_cast<u64>(a)
                                    : static_cast<u64>(a) - static_cast<u64>(b)};
    return d;
}

// The product of a difference below 2^64 and one below 2^32.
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
        return quotient.high != 0 || quotient.low > room ? LLONG_MIN
                                                          : static_cast<long long>(static_cast<u64>(llStart) - quotient.low);
    }
    const u64 room = static_cast<u64>(LLONG_MAX) - static_cast<u64>(llStart);
    return quotient.high != 0 || quotient.low > room ? LLONG_MAX
                                                      : static_cast<long long>(static_cast<u64>(llStart) + quotient.low);
}

// nStart + the quotient truncated toward zero, saturated to int; NaN gives the start.
int ScreenFromQuotient(int nStart, double quotient)
{
    if (std::isnan(quotient))
        return nStart;
    const double kFar = 1099511627776.0;  // 2^40, as above
    if (quotient >= kFar)
        return INT_MAX;
    if (quotient <= -kFar)
        return INT_MIN;
    const long long result = nStart + static_cast<long long>(quotient);
    return result > INT_MAX ? INT_MAX : result < INT_MIN ? INT_MIN : static_cast<int>(result);
}

double Span(int nFrom, int nTo)
{
    return static_cast<double>(nTo) - static_cast<double>(nFrom);
}

}  // namespace

CScale::CScale()
{
}

CScale::~CScale()
{
}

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

// Where the product is not finite, the differences are taken on halves, which
// cannot overflow, and the division comes first. Halving and rounding keep the
// order of values, so a value between the ends gives a ratio between 0 and 1.
int CScale::ToScreenFar(double dValue) noexcept
{
    const double span = Span(m_nScreenMin, m_nScreenMax);
    const double product = span * (dValue - m_dMin);
    if (std::isfinite(product))
        return ScreenFromQuotient(m_nScreenMin, product / (m_dMax - m_dMin));
    const double ratio = (dValue * 0.5 - m_dMin * 0.5) / (m_dMax * 0.5 - m_dMin * 0.5);
    return ScreenFromQuotient(m_nScreenMin, span * ratio);
}

// The mirror of ToScreenFar; the last rounding may pass an end, which is then
// taken, for a coordinate inside the screen range.
double CScale::ToValueFar(int nScreen) noexcept
{
    const double product = Span(m_nScreenMin, nScreen) * (m_dMax - m_dMin);
    if (std::isfinite(product))
        return product / Span(m_nScreenMin, m_nScreenMax) + m_dMin;
    const double ratio = Span(m_nScreenMin, nScreen) / Span(m_nScreenMin, m_nScreenMax);
    double value = (m_dMin * 0.5 + ratio * (m_dMax * 0.5 - m_dMin * 0.5)) * 2.0;
    if (ratio >= 0.0 && ratio <= 1.0) {
        const double low = m_dMin < m_dMax ? m_dMin : m_dMax;
        const double high = m_dMin < m_dMax ? m_dMax : m_dMin;
        value = value < low ? low : value > high ? high : value;
    }
    return value;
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
