/// @file quorvex_scale.h
/// A linear scale between values and screen coordinates (CScale).
#ifndef QUORVEX_SCALE_H
#define QUORVEX_SCALE_H

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex_export.h"

#include <windows.h>

/// The conversions are defined in this header, so that a host's loop over them
/// compiles as tightly as the expression written out; the module exports its own
/// copies all the same. The double ones compute in double precision, as SSE2
/// arithmetic does: inline in a host built with SSE2 arithmetic (`-msse2
/// -mfpmath=sse`), and in one built with the compiler's default x87 arithmetic
/// in SSE2 instructions that the header writes out (the module requires SSE2
/// all the same), each without `-ffast-math`; any other host calls the module.
/// `ToScreen(__int64)` divides in double precision where that is exact, also in
/// SSE2 instructions in an x87 host. Each value gives one result wherever it is
/// converted.
#if (defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 0) && !defined(__FAST_MATH__) && \
    !(defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#define QUORVEX_SCALE_DOUBLE_HERE 1
#else
#define QUORVEX_SCALE_DOUBLE_HERE 0
#endif
/// 1 where the host computes doubles in x87 extended precision (the compiler's
/// default): the double conversions then run inline in the SSE2 instructions
/// that this header writes out.
#if (defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 2) && defined(__i386__) && \
    !defined(__FAST_MATH__) && !(defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#define QUORVEX_SCALE_X87_HERE 1
#else
#define QUORVEX_SCALE_X87_HERE 0
#endif
#if defined(QUORVEX_BUILD) || defined(QUORVEX_DOXYGEN)
/// `inline` in a host; empty in the module, which exports its copies.
#define QUORVEX_SCALE_INLINE
#else
#define QUORVEX_SCALE_INLINE inline
#endif

/// Maps values linearly onto screen coordinates and back.
///
/// CScale holds a floating-point value range (m_dMin to m_dMax) and a 64-bit
/// integer value range (m_llMin to m_llMax) side by side, and one screen range
/// (m_nScreenMin to m_nScreenMax) that both share. The host writes the fields
/// directly; the conversions are arithmetic on them, without clamping. In the
/// formulas of the conversions, the *span* is m_nScreenMax - m_nScreenMin and the
/// *distance* of a screen coordinate nScreen is nScreen - m_nScreenMin: both are
/// exact differences, also where a 32-bit subtraction would overflow.
/// @snippet scale.cpp CScale
///
/// Results at the edges:
/// - The integer conversions give the exact quotient, truncated toward zero, for
///   every input (the product of a 32-bit span and a 64-bit difference is worked
///   in 96 bits); where the product fits 64 bits that is the 64-bit computation.
/// - A result beyond its type saturates: `ToScreen` at `INT_MIN` or `INT_MAX`,
///   `ToValue` at the bounds of `__int64`.
/// - An empty integer value range gives `m_nScreenMin`; an empty screen range gives
///   the integer value `m_llMin` (the double value is then an infinity or NaN).
/// - `ToScreen(double)` truncates the exact quotient span * distance / range of
///   the differences distance = dValue - m_dMin and range = m_dMax - m_dMin as
///   double subtractions give them (where one passes `DBL_MAX`, as if double had
///   no largest value): a value at either end of the range lands on that end of
///   the screen range, and a whole quotient is itself, though the product and the
///   quotient rounded in double precision may lie just below it (0 to 0.7 on 0
///   to 3: `ToScreen(0.7)` is 3; and the other way, 0 to 10 on 0 to 100:
///   `ToScreen(0.7)` is 6, the double nearest 0.7 lying below it).
/// - `ToValue(int, double&)` of either end of the screen range writes that end
///   of the value range, bit for bit; elsewhere it multiplies before it divides
///   while that product is finite. Where it is not (a range or a distance near
///   the ends of double), it divides first on halved operands: a coordinate
///   inside the screen range lands inside the value range.
/// - `ToScreen(double)`: a NaN quotient gives `m_nScreenMin`; a quotient beyond
///   `int` saturates at `INT_MIN` or `INT_MAX`.
/// @difference `CScale` spans and distances
/// - Contract: 32-bit `int` subtractions.
/// - Quorvex: Exact 64-bit differences.
/// - Why: A 32-bit subtraction overflows for far-apart coordinates.
/// - Host: Nothing.
/// @difference `CScale` conversions in the header
/// - Contract: Exported members of the module.
/// - Quorvex: The four conversions are also defined inline in the header; the module exports its own copies and
///   four private helpers that the inline code calls for what it leaves (`ToScreenExact`, `ToValueExact`,
///   `ToScreenFar`, `ToValueFar`). The double conversions compute inline in a host built with SSE2 arithmetic,
///   and in a host built for x87 in SSE2 instructions that the header writes out (the module needs SSE2 all the
///   same); other hosts (`-ffast-math`, other arithmetic) call the module's copies. `ToScreen(__int64)` divides
///   in double precision where that is exact (ends and value within 2^49, product below 2^51), in a host built
///   for x87 in SSE2 instructions too.
/// - Why: A loop over them compiles as the expression written out; x87 extended precision would give other
///   results than double precision.
/// - Host: Nothing; `-ffast-math` sends the double conversions to the module.
class QUORVEX_API CScale {
public:
    /// Value at the start of the scale, for the floating-point conversions.
    double m_dMin;
    /// Value at the end of the scale, for the floating-point conversions.
    double m_dMax;
    /// Value at the start of the scale, for the integer conversions.
    __int64 m_llMin;
    /// Value at the end of the scale, for the integer conversions.
    __int64 m_llMax;
    /// Screen coordinate of the start of the scale, for both kinds.
    int m_nScreenMin;
    /// Screen coordinate of the end of the scale, for both kinds.
    int m_nScreenMax;

    /// Sets nothing: the host sets the fields before it converts.
    CScale();
    /// @name Copy and destruction
    /// @{

    /// A copy or an assignment copies all six fields; destroying a scale releases nothing.
    CScale(const CScale& src) = default;
    ~CScale();
    CScale& operator=(const CScale& src);
    /// @}

    /// m_nScreenMin + span * (dValue - m_dMin) / (m_dMax - m_dMin), the exact quotient truncated toward zero.
    /// @difference `CScale::ToScreen(double)` truncation
    /// - Contract: The product and the quotient rounded to double, then truncated: 0 to 0.7 on 0 to 3 sends 0.7
    ///   to 2 (3 x 0.7 rounds below 2.1), and a value whose exact quotient is a whole number n may land on n - 1.
    /// - Quorvex: The exact quotient span x distance / range of the differences as double subtractions give
    ///   them, truncated toward zero: the ends of the value range land on the ends of the screen range, a whole
    ///   quotient is itself, and a quotient just below a whole number stays below it (0 to 10 on 0 to 100 sends
    ///   the double nearest 0.7, which lies below 0.7, to 6, where the rounded product gave 7).
    /// - Why: A chart's ends missed their pixels (4.3% of the ranges of tenths on spans below 2,000); rounding
    ///   decided whole results either way.
    /// - Host: Nothing; a value meant to land on a whole coordinate is best given as the range's end or as a
    ///   whole number of units that doubles hold exactly.
    /// @difference `CScale::ToScreen(double)` beyond `int`
    /// - Contract: Left open.
    /// - Quorvex: A NaN quotient gives `m_nScreenMin`; results beyond `int` saturate at `INT_MIN` or `INT_MAX`.
    /// - Why: A defined coordinate on the right side.
    /// - Host: Nothing.
    /// @difference `CScale` double products beyond `DBL_MAX`
    /// - Contract: Left open (multiply first, in double precision).
    /// - Quorvex: Where the product is finite, multiply first as the contract says; where it is not, divide
    ///   first on halved differences: a value inside the value range lands inside the screen range, a
    ///   coordinate inside the screen range inside the value range. A difference beyond `DBL_MAX` counts at its
    ///   value, as if double had no largest value.
    /// - Why: Multiplying first sent values inside a range near the ends of double to the edge of `int`, or to
    ///   an infinity.
    /// - Host: Nothing.
    QUORVEX_SCALE_INLINE int ToScreen(double dValue);
    /// m_nScreenMin + span * (llValue - m_llMin) / (m_llMax - m_llMin), exact, truncated toward zero.
    /// @difference `CScale` empty integer ranges
    /// - Contract: Left open (division by zero).
    /// - Quorvex: `ToScreen(__int64)` gives `m_nScreenMin`; `ToValue(int, __int64&)` writes `m_llMin`.
    /// - Why: No trap.
    /// - Host: Nothing.
    /// @difference `CScale` integer products beyond 64 bits
    /// - Contract: Left open.
    /// - Quorvex: The exact quotient, truncated toward zero, worked in 96 bits (a 32-bit span times a 64-bit
    ///   difference); where the product fits 64 bits that is the contract's own result. Results beyond the
    ///   result type saturate at its bounds.
    /// - Why: Every input has a defined result, never a trap; the ends of one range land on the ends of the
    ///   other, and no low bits are lost.
    /// - Host: Nothing.
    QUORVEX_SCALE_INLINE int ToScreen(__int64 llValue);
    /// dValue = distance * (m_dMax - m_dMin) / span + m_dMin; the ends of the screen range give m_dMin and m_dMax.
    /// @difference `CScale::ToValue(int, double&)` at the ends
    /// - Contract: The formula's value: 0 to 0.7 on 0 to 3 gives 0.69999999999999984 for 3.
    /// - Quorvex: Each end of a non-empty screen range gives that end of the value range, bit for bit.
    /// - Why: The end of an axis reads back as its own value.
    /// - Host: Nothing.
    QUORVEX_SCALE_INLINE void ToValue(int nScreen, double& dValue);
    /// llValue = distance * (m_llMax - m_llMin) / span + m_llMin, exact, truncated toward zero.
    QUORVEX_SCALE_INLINE void ToValue(int nScreen, __int64& llValue);

private:
    // The out-of-line paths read the fields and change nothing, so a host's loop
    // keeps what it has computed from the fields across a call to them.

    /// ToScreen(double) for every input; the inline code leaves it the quotients that are NaN,
    /// beyond int or near a whole number, and the products that are not finite.
    [[gnu::pure]] int ToScreenFar(double dValue) noexcept;
    /// The value of ToValue(int, double&) for every input; the inline code leaves it the ends
    /// of the screen range and the products that are not finite.
    [[gnu::pure]] double ToValueFar(int nScreen) noexcept;
    /// ToScreen(__int64) for every input, in 96 bits.
    [[gnu::pure]] int ToScreenExact(__int64 llValue) noexcept;
    /// The value of ToValue(int, __int64&) for every input, in 96 bits.
    [[gnu::pure]] __int64 ToValueExact(int nScreen) noexcept;
};

/// @cond QUORVEX_DETAIL
namespace quorvex_scale_detail {

// Whether a * b surely fits 64 bits, for |a| below 2^32: |b| is below
// ((|b| >> 32) + 1) * 2^32, so the product stays below 2^63 when that factor times
// |a| is at most 2^31. A few products just below 2^63 are not recognised.
inline bool ProductFits(long long a, long long b)
{
    const unsigned long long ua =
        a < 0 ? 0 - static_cast<unsigned long long>(a) : static_cast<unsigned long long>(a);
    const unsigned long long ub =
        b < 0 ? 0 - static_cast<unsigned long long>(b) : static_cast<unsigned long long>(b);
    return static_cast<unsigned long long>(static_cast<unsigned>(ub >> 32) + 1u) * static_cast<unsigned>(ua) <=
           (1ULL << 31);
}

// Whether |x| is below 2^49.
inline bool Within49(long long x)
{
    return static_cast<unsigned long long>(x) + (1ULL << 49) < (1ULL << 50);
}

// The relative distance from a computed quotient within which a whole number
// makes its truncation doubtful (2^-49).
const double kQuotientTolerance = 1.0 / 562949953421312.0;

#if QUORVEX_SCALE_X87_HERE
// A host that computes in x87 extended precision runs the conversions in SSE2
// instructions written out here, the instructions and the order of the module's
// own code (which requires SSE2 all the same). A compiler that may use the SSE
// registers itself is told which ones they take.
#if defined(__SSE__)
#define QUORVEX_SCALE_SSE_REGISTERS : "xmm0", "xmm1", "xmm2"
#define QUORVEX_SCALE_SSE_INTEGER_REGISTERS : "xmm0", "xmm1", "xmm2", "xmm3"
#define QUORVEX_SCALE_SSE_FLAGS_AND_REGISTERS : "cc", "xmm0", "xmm1", "xmm2"
#else
#define QUORVEX_SCALE_SSE_REGISTERS
#define QUORVEX_SCALE_SSE_INTEGER_REGISTERS
#define QUORVEX_SCALE_SSE_FLAGS_AND_REGISTERS : "cc"
#endif

// The truncations of quotient * (1 -+ kQuotientTolerance), where quotient =
// span * (dValue - m_dMin) / (m_dMax - m_dMin) is first brought within
// +-2147483647 (a NaN to -2147483647): they differ for every quotient that does
// not lie inside. (cvtsi2sd writes half a register: zeroing it first spares
// waiting for the other half.)
inline void Sse2Truncations(const CScale& s, double dValue, int& inner, int& outer)
{
    static const double kLimits[4] = {-2147483647.0, 2147483647.0, 1.0 - kQuotientTolerance,
                                      1.0 + kQuotientTolerance};
    __asm__("xorpd %%xmm1, %%xmm1\n\t"
            "xorpd %%xmm2, %%xmm2\n\t"
            "cvtsi2sdl %[screenMax], %%xmm1\n\t"
            "cvtsi2sdl %[screenMin], %%xmm2\n\t"
            "subsd %%xmm2, %%xmm1\n\t"  // span
            "movsd %[value], %%xmm0\n\t"
            "subsd %[min], %%xmm0\n\t"
            "mulsd %%xmm1, %%xmm0\n\t"  // span * distance
            "movsd %[max], %%xmm1\n\t"
            "subsd %[min], %%xmm1\n\t"
            "divsd %%xmm1, %%xmm0\n\t"  // quotient
            "maxsd %[limits], %%xmm0\n\t"
            "minsd 8+%[limits], %%xmm0\n\t"
            "movapd %%xmm0, %%xmm1\n\t"
            "mulsd 16+%[limits], %%xmm0\n\t"
            "mulsd 24+%[limits], %%xmm1\n\t"
            "cvttsd2si %%xmm0, %[inner]\n\t"
            "cvttsd2si %%xmm1, %[outer]"
            : [inner] "=r"(inner), [outer] "=r"(outer)
            : [value] "m"(dValue), [min] "m"(s.m_dMin), [max] "m"(s.m_dMax), [screenMin] "m"(s.m_nScreenMin),
              [screenMax] "m"(s.m_nScreenMax), [limits] "m"(kLimits)QUORVEX_SCALE_SSE_REGISTERS);
}

// value = distance * (m_dMax - m_dMin) / span + m_dMin; whether the product is finite.
// The flag is written before the last inputs are read, so it takes a register of
// its own (an early clobber), not one that addresses them.
inline bool Sse2Value(const CScale& s, int nScreen, double& value)
{
    bool finite;
    __asm__("xorpd %%xmm0, %%xmm0\n\t"
            "xorpd %%xmm1, %%xmm1\n\t"
            "cvtsi2sdl %[screen], %%xmm0\n\t"
            "cvtsi2sdl %[screenMin], %%xmm1\n\t"
            "subsd %%xmm1, %%xmm0\n\t"  // distance
            "movsd %[max], %%xmm2\n\t"
            "subsd %[min], %%xmm2\n\t"
            "mulsd %%xmm2, %%xmm0\n\t"  // product
            "movapd %%xmm0, %%xmm2\n\t"
            "subsd %%xmm0, %%xmm2\n\t"
            "ucomisd %%xmm2, %%xmm2\n\t"  // product - product is ordered where the product is finite
            "setnp %[finite]\n\t"
            "cvtsi2sdl %[screenMax], %%xmm2\n\t"  // (over that difference, of this value)
            "subsd %%xmm1, %%xmm2\n\t"            // span
            "divsd %%xmm2, %%xmm0\n\t"
            "addsd %[min], %%xmm0\n\t"
            "movsd %%xmm0, %[value]"
            : [value] "=m"(value), [finite] "=&q"(finite)
            : [screen] "m"(nScreen), [min] "m"(s.m_dMin), [max] "m"(s.m_dMax), [screenMin] "m"(s.m_nScreenMin),
              [screenMax] "m"(s.m_nScreenMax)QUORVEX_SCALE_SSE_FLAGS_AND_REGISTERS);
    return finite;
}
// The truncation of span * (llValue - m_llMin) / (m_llMax - m_llMin) for the
// 64-bit fields and a value within 2^49, or -2147483648 where that product
// reaches 2^51 or the quotient leaves int (a NaN included). Adding 0x43380000
// to the upper half of a 64-bit integer x below 2^51 in magnitude gives the
// double 1.5 * 2^52 + x, and the difference of two such doubles is the exact
// difference of their integers. The value comes in two registers, which spares
// loading as one 64-bit word what the host has just stored as two halves.
inline int Sse2IntegerQuotient(const CScale& s, __int64 llValue)
{
    static const unsigned long long kBias = 0x4338000000000000ULL;
    static const double kProductLimit = 2251799813685248.0;  // 2^51
    const unsigned long long value = static_cast<unsigned long long>(llValue);
    int quotient;
    __asm__("movd %[low], %%xmm0\n\t"
            "movd %[high], %%xmm3\n\t"
            "punpckldq %%xmm3, %%xmm0\n\t"
            "movq %[min], %%xmm1\n\t"
            "movq %[max], %%xmm2\n\t"
            "movq %[bias], %%xmm3\n\t"
            "paddq %%xmm3, %%xmm1\n\t"
            "paddq %%xmm3, %%xmm2\n\t"
            "subsd %%xmm1, %%xmm0\n\t"  // distance
            "subsd %%xmm1, %%xmm2\n\t"  // range
            "xorpd %%xmm1, %%xmm1\n\t"
            "xorpd %%xmm3, %%xmm3\n\t"
            "cvtsi2sdl %[screenMax], %%xmm1\n\t"
            "cvtsi2sdl %[screenMin], %%xmm3\n\t"
            "subsd %%xmm3, %%xmm1\n\t"  // span
            "mulsd %%xmm1, %%xmm0\n\t"  // product, exact below 2^51
            "pcmpeqd %%xmm1, %%xmm1\n\t"
            "psrlq $1, %%xmm1\n\t"
            "andpd %%xmm0, %%xmm1\n\t"       // |product|
            "cmpnltsd %[limit], %%xmm1\n\t"  // all ones (a NaN) where it reaches 2^51
            "divsd %%xmm2, %%xmm0\n\t"
            "orpd %%xmm1, %%xmm0\n\t"
            "cvttsd2si %%xmm0, %[quotient]"
            : [quotient] "=r"(quotient)
            : [low] "r"(static_cast<unsigned>(value)),
              [high] "r"(static_cast<unsigned>(value >> 32) + 0x43380000u), [min] "m"(s.m_llMin),
              [max] "m"(s.m_llMax), [screenMin] "m"(s.m_nScreenMin), [screenMax] "m"(s.m_nScreenMax),
              [bias] "m"(kBias), [limit] "m"(kProductLimit)QUORVEX_SCALE_SSE_INTEGER_REGISTERS);
    return quotient;
}
#undef QUORVEX_SCALE_SSE_REGISTERS
#undef QUORVEX_SCALE_SSE_FLAGS_AND_REGISTERS
#undef QUORVEX_SCALE_SSE_INTEGER_REGISTERS
#endif

}  // namespace quorvex_scale_detail
/// @endcond

// Differences of two ints are exact in 64 bits and in double precision. A
// difference or product that leaves 64 bits, a divisor of 0 or -1 (so that a
// division never traps) and a result beyond its type all go out of line. In
// SSE2 arithmetic (in an x87 host, in SSE2 instructions written out), values
// within 2^49 of zero have differences below 2^50, exact as doubles; a product
// below 2^51 is then exact too, and the quotient of two such whole numbers,
// rounded to double in any rounding mode, truncates as the exact one does (it
// lies at least 1/|range| from every other whole number, more than the rounding
// moves it): the 64-bit division is spared.
inline int CScale::ToScreen(__int64 llValue)
{
#if QUORVEX_SCALE_DOUBLE_HERE
    if (quorvex_scale_detail::Within49(llValue) && quorvex_scale_detail::Within49(m_llMin) &&
        quorvex_scale_detail::Within49(m_llMax)) {
        const double product = (static_cast<double>(m_nScreenMax) - static_cast<double>(m_nScreenMin)) *
                               static_cast<double>(llValue - m_llMin);
        const double quotient =
            product / static_cast<double>(m_llMax - m_llMin);  // not finite for an empty range
        int result;
        if (__builtin_fabs(product) < 2251799813685248.0 && quotient > -2147483647.0 &&
            quotient < 2147483647.0 &&
            !__builtin_add_overflow(m_nScreenMin, static_cast<int>(quotient), &result))
            return result;
    }
#elif QUORVEX_SCALE_X87_HERE
    if (quorvex_scale_detail::Within49(m_llMin) && quorvex_scale_detail::Within49(m_llMax) &&
        quorvex_scale_detail::Within49(llValue)) {
        const int quotient = quorvex_scale_detail::Sse2IntegerQuotient(*this, llValue);
        int result;
        if (quotient != -2147483647 - 1 && !__builtin_add_overflow(m_nScreenMin, quotient, &result))
            return result;
    }
#endif
    const long long span = static_cast<long long>(m_nScreenMax) - m_nScreenMin;
    long long distance, range;
    int result;
    if (!__builtin_sub_overflow(llValue, m_llMin, &distance) &&
        !__builtin_sub_overflow(m_llMax, m_llMin, &range) &&
        quorvex_scale_detail::ProductFits(span, distance) && static_cast<unsigned long long>(range) + 1 > 1) {
        const long long quotient = span * distance / range;
        if (quotient == static_cast<int>(quotient) &&
            !__builtin_add_overflow(m_nScreenMin, static_cast<int>(quotient), &result))
            return result;
    }
    return ToScreenExact(llValue);
}

inline void CScale::ToValue(int nScreen, __int64& llValue)
{
    const long long span = static_cast<long long>(m_nScreenMax) - m_nScreenMin;
    const long long distance = static_cast<long long>(nScreen) - m_nScreenMin;
    long long range, value;
    if (!__builtin_sub_overflow(m_llMax, m_llMin, &range) &&
        quorvex_scale_detail::ProductFits(distance, range) && static_cast<unsigned long long>(span) + 1 > 1 &&
        !__builtin_add_overflow(distance * range / span, m_llMin, &value)) {
        llValue = value;
        return;
    }
    llValue = ToValueExact(nScreen);
}

// A quotient inside int comes from a finite product: an infinite one gives an
// infinite or NaN quotient. Its truncation is the exact quotient's unless a whole
// number lies within its rounding error: the products are rounded at most twice,
// so the exact quotient lies within 2^-51 of the computed one, and where
// quotient * (1 -+ 2^-49) truncate alike, so does it. Every translation unit of a
// host defines these members inline, whatever its arithmetic, so that none
// imports them.
inline int CScale::ToScreen(double dValue)
{
#if QUORVEX_SCALE_DOUBLE_HERE
    const double span = static_cast<double>(m_nScreenMax) - static_cast<double>(m_nScreenMin);
    const double quotient = span * (dValue - m_dMin) / (m_dMax - m_dMin);
    int result;
    if (__builtin_expect(quotient > -2147483647.0 && quotient < 2147483647.0, 1)) {
        const int inner = static_cast<int>(quotient * (1.0 - quorvex_scale_detail::kQuotientTolerance));
        if (__builtin_expect(
                inner == static_cast<int>(quotient * (1.0 + quorvex_scale_detail::kQuotientTolerance)), 1) &&
            __builtin_expect(!__builtin_add_overflow(m_nScreenMin, inner, &result), 1))
            return result;
    }
#elif QUORVEX_SCALE_X87_HERE
    int inner, outer, result;
    quorvex_scale_detail::Sse2Truncations(*this, dValue, inner, outer);
    if (__builtin_expect(inner == outer, 1) &&
        __builtin_expect(!__builtin_add_overflow(m_nScreenMin, inner, &result), 1))
        return result;
#endif
    return ToScreenFar(dValue);
}

// The ends of the screen range go out of line, which gives them the ends of the
// value range exactly.
inline void CScale::ToValue(int nScreen, double& dValue)
{
#if QUORVEX_SCALE_DOUBLE_HERE
    const double span = static_cast<double>(m_nScreenMax) - static_cast<double>(m_nScreenMin);
    const double product =
        (static_cast<double>(nScreen) - static_cast<double>(m_nScreenMin)) * (m_dMax - m_dMin);
    if (__builtin_expect(product - product == 0.0 && nScreen != m_nScreenMin && nScreen != m_nScreenMax, 1)) {
        dValue = product / span + m_dMin;
        return;
    }
#elif QUORVEX_SCALE_X87_HERE
    double value;
    const bool inside = quorvex_scale_detail::Sse2Value(*this, nScreen, value) && nScreen != m_nScreenMin &&
                        nScreen != m_nScreenMax;
    if (__builtin_expect(inside, 1)) {
        dValue = value;
        return;
    }
#endif
    dValue = ToValueFar(nScreen);
}

#pragma pack(pop)

#endif
