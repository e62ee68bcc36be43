#include "quorvex_scale.h"

#include <climits>
#include <cmath>

// Spans and distances are taken as exact 64-bit differences of the 32-bit
// coordinates. Integer conversions whose differences, product or quotient
// leave the signed 64-bit range fall back to double precision, so that every
// input has a defined result.

namespace {

// m_nScreenMin + the quotient truncated toward zero, saturated to int. Kept out
// of line so that the fast path of ToScreen(double) needs no stack frame.
__attribute__((noinline)) int ScreenFromQuotient(int nScreenMin, double quotient)
{
    if (std::isnan(quotient))
        return nScreenMin;
    // Beyond +-2^40 every sum with a 32-bit start lies outside int.
    const double kFar = 1099511627776.0;
    if (quotient >= kFar)
        return INT_MAX;
    if (quotient <= -kFar)
        return INT_MIN;
    const long long result = nScreenMin + static_cast<long long>(quotient);
    return result > INT_MAX ? INT_MAX : result < INT_MIN ? INT_MIN : static_cast<int>(result);
}

int ScreenFromQuotient(int nScreenMin, long long quotient)
{
    const long long kFar = 1LL << 40;
    if (quotient >= kFar)
        return INT_MAX;
    if (quotient <= -kFar)
        return INT_MIN;
    const long long result = nScreenMin + quotient;
    return result > INT_MAX ? INT_MAX : result < INT_MIN ? INT_MIN : static_cast<int>(result);
}

bool SubtractFits(long long a, long long b)
{
    return b >= 0 ? a >= LLONG_MIN + b : a <= LLONG_MAX + b;
}

bool AddFits(long long a, long long b)
{
    return b >= 0 ? a <= LLONG_MAX - b : a >= LLONG_MIN - b;
}

bool MultiplyFits(long long a, long long b)
{
    if (a == 0 || b == 0)
        return true;
    if (a > 0)
        return b > 0 ? a <= LLONG_MAX / b : b >= LLONG_MIN / a;
    return b > 0 ? a >= LLONG_MIN / b : a >= LLONG_MAX / b;
}

// (a * b) / c truncated toward zero, when every step fits 64 bits.
bool MulDiv(long long a, long long b, long long c, long long& quotient)
{
    if (!MultiplyFits(a, b))
        return false;
    const long long product = a * b;
    if (product == LLONG_MIN && c == -1)
        return false;
    quotient = product / c;
    return true;
}

long long Difference(int a, int b)
{
    return static_cast<long long>(a) - b;
}

// a - b in double precision, taken from the exact 64-bit difference where that
// fits: the ends of a short range far from zero may round to one double.
double DifferenceAsDouble(long long a, long long b)
{
    return SubtractFits(a, b) ? static_cast<double>(a - b)
                              : static_cast<double>(a) - static_cast<double>(b);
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

int CScale::ToScreen(double dValue)
{
    // The difference of two ints is exact in double precision.
    const double span = static_cast<double>(m_nScreenMax) - static_cast<double>(m_nScreenMin);
    const double quotient = span * (dValue - m_dMin) / (m_dMax - m_dMin);
    // Fast path: a quotient within int range whose sum with the start fits an
    // int needs one SSE2 truncation. The general conversion handles the rest
    // (NaN, far quotients, sums beyond int); it truncates to 64 bits, which an
    // i686 target can only do through the x87 unit with a rounding-mode switch.
    int result;
    if (quotient > -2147483649.0 && quotient < 2147483648.0
        && !__builtin_add_overflow(m_nScreenMin, static_cast<int>(quotient), &result))
        return result;
    return ScreenFromQuotient(m_nScreenMin, quotient);
}

int CScale::ToScreen(__int64 llValue)
{
    if (m_llMax == m_llMin)
        return m_nScreenMin;
    const long long span = Difference(m_nScreenMax, m_nScreenMin);
    long long quotient;
    if (SubtractFits(llValue, m_llMin) && SubtractFits(m_llMax, m_llMin)
        && MulDiv(span, llValue - m_llMin, m_llMax - m_llMin, quotient))
        return ScreenFromQuotient(m_nScreenMin, quotient);
    const double product = static_cast<double>(span) * DifferenceAsDouble(llValue, m_llMin);
    return ScreenFromQuotient(m_nScreenMin, product / DifferenceAsDouble(m_llMax, m_llMin));
}

void CScale::ToValue(int nScreen, double& dValue)
{
    const double product = static_cast<double>(Difference(nScreen, m_nScreenMin)) * (m_dMax - m_dMin);
    dValue = product / static_cast<double>(Difference(m_nScreenMax, m_nScreenMin)) + m_dMin;
}

void CScale::ToValue(int nScreen, __int64& llValue)
{
    const long long span = Difference(m_nScreenMax, m_nScreenMin);
    if (span == 0) {
        llValue = m_llMin;
        return;
    }
    const long long distance = Difference(nScreen, m_nScreenMin);
    long long quotient;
    if (SubtractFits(m_llMax, m_llMin) && MulDiv(distance, m_llMax - m_llMin, span, quotient)
        && AddFits(quotient, m_llMin)) {
        llValue = quotient + m_llMin;
        return;
    }
    const double value = static_cast<double>(distance) * DifferenceAsDouble(m_llMax, m_llMin)
                             / static_cast<double>(span)
                         + static_cast<double>(m_llMin);
    // 2^63 is the first double above the range; NaN cannot arise here.
    const double kLimit = 9223372036854775808.0;
    llValue = value >= kLimit ? LLONG_MAX : value < -kLimit ? LLONG_MIN : static_cast<long long>(value);
}
