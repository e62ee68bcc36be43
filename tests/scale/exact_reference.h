// The conversions worked out independently of the library: 256-bit two's
// complement numbers in 32-bit limbs, and each quotient found bit by bit as the
// largest number whose product with the divisor does not pass the dividend. A
// double enters as the whole number and the power of two that its bits spell.
#ifndef QUORVEX_TESTS_SCALE_EXACT_REFERENCE_H
#define QUORVEX_TESTS_SCALE_EXACT_REFERENCE_H

#include <climits>
#include <cmath>
#include <cstdint>

namespace qtest {

class Big {
public:
    explicit Big(long long value)
    {
        const std::uint64_t bits = static_cast<std::uint64_t>(value);
        m_w[0] = static_cast<std::uint32_t>(bits);
        m_w[1] = static_cast<std::uint32_t>(bits >> 32);
        for (int i = 2; i < kLimbs; ++i)
            m_w[i] = value < 0 ? 0xFFFFFFFFu : 0;
    }

    bool Negative() const { return (m_w[kLimbs - 1] >> 31) != 0; }
    long long Low64() const
    {
        return static_cast<long long>((static_cast<std::uint64_t>(m_w[1]) << 32) | m_w[0]);
    }

    friend Big operator+(const Big& a, const Big& b)
    {
        Big sum(0);
        std::uint64_t carry = 0;
        for (int i = 0; i < kLimbs; ++i) {
            carry += static_cast<std::uint64_t>(a.m_w[i]) + b.m_w[i];
            sum.m_w[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        return sum;
    }
    friend Big operator-(const Big& a)
    {
        Big inverted(0);
        for (int i = 0; i < kLimbs; ++i)
            inverted.m_w[i] = ~a.m_w[i];
        return inverted + Big(1);
    }
    friend Big operator-(const Big& a, const Big& b) { return a + -b; }
    friend Big operator*(const Big& a, const Big& b)
    {
        Big product(0);
        for (int i = 0; i < kLimbs; ++i) {
            std::uint64_t carry = 0;
            for (int j = 0; i + j < kLimbs; ++j) {
                carry += static_cast<std::uint64_t>(a.m_w[i]) * b.m_w[j] + product.m_w[i + j];
                product.m_w[i + j] = static_cast<std::uint32_t>(carry);
                carry >>= 32;
            }
        }
        return product;
    }
    friend bool operator<(const Big& a, const Big& b)
    {
        if (a.Negative() != b.Negative())
            return a.Negative();
        for (int i = kLimbs - 1; i >= 0; --i)
            if (a.m_w[i] != b.m_w[i])
                return a.m_w[i] < b.m_w[i];
        return false;
    }
    friend bool operator==(const Big& a, const Big& b) { return !(a < b) && !(b < a); }

    // a / b truncated toward zero, for |a| below 2^128 and b not 0.
    static Big Quotient(const Big& a, const Big& b)
    {
        const Big dividend = a.Negative() ? -a : a;
        const Big divisor = b.Negative() ? -b : b;
        Big quotient(0);
        for (int bit = 127; bit >= 0; --bit) {
            Big trial = quotient;
            trial.m_w[bit / 32] |= 1u << (bit % 32);
            if (!(dividend < trial * divisor))
                quotient = trial;
        }
        return a.Negative() != b.Negative() ? -quotient : quotient;
    }

    // 2^n, for n below 255.
    static Big Power(int n)
    {
        Big power(1);
        for (; n >= 30; n -= 30)
            power = power * Big(1LL << 30);
        return power * Big(1LL << n);
    }

    static Big Clamp(const Big& v, long long low, long long high)
    {
        return v < Big(low) ? Big(low) : Big(high) < v ? Big(high) : v;
    }

private:
    static const int kLimbs = 8;
    std::uint32_t m_w[kLimbs];
};

// ToScreen(__int64) of a scale with these fields: the start for an empty value range.
inline int ExactToScreen(long long llMin, long long llMax, int nScreenMin, int nScreenMax, long long llValue)
{
    if (llMin == llMax)
        return nScreenMin;
    const Big span = Big(nScreenMax) - Big(nScreenMin);
    const Big quotient = Big::Quotient(span * (Big(llValue) - Big(llMin)), Big(llMax) - Big(llMin));
    return static_cast<int>(Big::Clamp(Big(nScreenMin) + quotient, INT_MIN, INT_MAX).Low64());
}

// ToValue(int, __int64&) of a scale with these fields: the start for an empty screen range.
inline long long ExactToValue(long long llMin, long long llMax, int nScreenMin, int nScreenMax, int nScreen)
{
    if (nScreenMin == nScreenMax)
        return llMin;
    const Big distance = Big(nScreen) - Big(nScreenMin);
    const Big quotient = Big::Quotient(distance * (Big(llMax) - Big(llMin)), Big(nScreenMax) - Big(nScreenMin));
    return Big::Clamp(Big(llMin) + quotient, LLONG_MIN, LLONG_MAX).Low64();
}

// A finite double as significand * 2^exponent, the significand a whole number
// below 2^53 in magnitude.
inline long long DoubleSignificand(double x, int& exponent)
{
    const double fraction = std::frexp(x, &exponent);
    exponent -= 53;
    return static_cast<long long>(std::ldexp(fraction, 53));
}

// ToScreen(double) of a scale with these fields where the differences value -
// dMin and dMax - dMin (as double subtractions give them) are finite and the
// second is not 0: nScreenMin plus span * distance / range, the exact quotient
// truncated toward zero, saturated to int.
inline int ExactToScreenDouble(double dMin, double dMax, int nScreenMin, int nScreenMax, double value)
{
    const double distance = value - dMin, range = dMax - dMin;
    int distanceExponent, rangeExponent;
    Big dividend = (Big(nScreenMax) - Big(nScreenMin)) * Big(DoubleSignificand(distance, distanceExponent));
    Big divisor = Big(DoubleSignificand(range, rangeExponent));
    const int shift = distanceExponent - rangeExponent;
    const bool negative = dividend.Negative() != divisor.Negative() && !(dividend == Big(0));
    const Big kFar = Big(1LL << 40);  // beyond it every sum with a start saturates
    if (dividend == Big(0) || shift < -120)
        return nScreenMin;  // below 2^86 over at least 2^120: less than 1
    if (shift > 120)
        return negative ? INT_MIN : INT_MAX;
    if (shift > 0)
        dividend = dividend * Big::Power(shift);
    else
        divisor = divisor * Big::Power(-shift);
    if (dividend.Negative())
        dividend = -dividend;
    if (divisor.Negative())
        divisor = -divisor;
    if (!(dividend < divisor * kFar))
        return negative ? INT_MIN : INT_MAX;
    long long quotient = 0;
    for (int bit = 40; bit >= 0; --bit)
        if (!(dividend < Big(quotient | (1LL << bit)) * divisor))
            quotient |= 1LL << bit;
    const long long sum = nScreenMin + (negative ? -quotient : quotient);
    return sum < INT_MIN ? INT_MIN : sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

}  // namespace qtest

#endif
