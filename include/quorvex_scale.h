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
/// copies all the same. The double ones compute inline only in a host that rounds
/// every operation to double (SSE2 arithmetic: `-msse2 -mfpmath=sse`, without
/// `-ffast-math`); in a host that computes in x87 extended precision they call the
/// module, so that each value gives one result wherever it is converted.
#if (defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 0) && !defined(__FAST_MATH__) \
    && !(defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#define QUORVEX_SCALE_DOUBLE_HERE 1
#else
#define QUORVEX_SCALE_DOUBLE_HERE 0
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
/// - The double conversions multiply before they divide while that product is
///   finite. Where it is not (a range or a distance near the ends of double), they
///   divide first on halved operands: a value inside the value range lands inside
///   the screen range, and a coordinate inside the screen range inside the value range.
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
///   `ToScreenFar`, `ToValueFar`). The double conversions compute inline only in a host built with SSE2
///   arithmetic; in a host built for x87 they call the module's helper.
/// - Why: A loop over them compiles as the expression written out; x87 extended precision would give other
///   results than double precision.
/// - Host: Builds with `-msse2 -mfpmath=sse` for the double conversions to compute inline.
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

    /// m_nScreenMin + span * (dValue - m_dMin) / (m_dMax - m_dMin), truncated toward zero.
    /// @difference `CScale::ToScreen(double)` beyond `int`
    /// - Contract: Left open.
    /// - Quorvex: A NaN quotient gives `m_nScreenMin`; results beyond `int` saturate at `INT_MIN` or `INT_MAX`.
    /// - Why: A defined coordinate on the right side.
    /// - Host: Nothing.
    /// @difference `CScale` double products beyond `DBL_MAX`
    /// - Contract: Left open (multiply first, in double precision).
    /// - Quorvex: Where the product is finite, multiply first as the contract says; where it is not, divide
    ///   first on halved differences: a value inside the value range lands inside the screen range, a
    ///   coordinate inside the screen range inside the value range.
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
    /// dValue = distance * (m_dMax - m_dMin) / span + m_dMin.
    QUORVEX_SCALE_INLINE void ToValue(int nScreen, double& dValue);
    /// llValue = distance * (m_llMax - m_llMin) / span + m_llMin, exact, truncated toward zero.
    QUORVEX_SCALE_INLINE void ToValue(int nScreen, __int64& llValue);

private:
    // The out-of-line paths read the fields and change nothing, so a host's loop
    // keeps what it has computed from the fields across a call to them.

    /// ToScreen(double) in double precision for every input; the inline code of an SSE2 host
    /// leaves it the quotients that are NaN or beyond int, and the products that are not finite.
    [[gnu::pure]] int ToScreenFar(double dValue) noexcept;
    /// The value of ToValue(int, double&) in double precision for every input; the inline code
    /// of an SSE2 host leaves it the products that are not finite.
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
    const unsigned long long ua = a < 0 ? 0 - static_cast<unsigned long long>(a) : static_cast<unsigned long long>(a);
    const unsigned long long ub = b < 0 ? 0 - static_cast<unsigned long long>(b) : static_cast<unsigned long long>(b);
    return static_cast<unsigned long long>(static_cast<unsigned>(ub >> 32) + 1u) * static_cast<unsigned>(ua)
           <= (1ULL << 31);
}

}  // namespace quorvex_scale_detail
/// @endcond

// Differences of two ints are exact in 64 bits and in double precision. A
// difference or product that leaves 64 bits, a divisor of 0 or -1 (so that a
// division never traps) and a result beyond its type all go out of line.
inline int CScale::ToScreen(__int64 llValue)
{
    const long long span = static_cast<long long>(m_nScreenMax) - m_nScreenMin;
    long long distance, range;
    int result;
    if (!__builtin_sub_overflow(llValue, m_llMin, &distance)
        && !__builtin_sub_overflow(m_llMax, m_llMin, &range)
        && quorvex_scale_detail::ProductFits(span, distance)
        && static_cast<unsigned long long>(range) + 1 > 1) {
        const long long quotient = span * distance / range;
        if (quotient == static_cast<int>(quotient)
            && !__builtin_add_overflow(m_nScreenMin, static_cast<int>(quotient), &result))
            return result;
    }
    return ToScreenExact(llValue);
}

inline void CScale::ToValue(int nScreen, __int64& llValue)
{
    const long long span = static_cast<long long>(m_nScreenMax) - m_nScreenMin;
    const long long distance = static_cast<long long>(nScreen) - m_nScreenMin;
    long long range, value;
    if (!__builtin_sub_overflow(m_llMax, m_llMin, &range)
        && quorvex_scale_detail::ProductFits(distance, range)
        && static_cast<unsigned long long>(span) + 1 > 1
        && !__builtin_add_overflow(distance * range / span, m_llMin, &value)) {
        llValue = value;
        return;
    }
    llValue = ToValueExact(nScreen);
}

// A quotient inside int comes from a finite product: an infinite one gives an
// infinite or NaN quotient. Every translation unit of a host defines these
// members inline, whatever its arithmetic, so that none imports them.
inline int CScale::ToScreen(double dValue)
{
#if QUORVEX_SCALE_DOUBLE_HERE
    const double span = static_cast<double>(m_nScreenMax) - static_cast<double>(m_nScreenMin);
    const double quotient = span * (dValue - m_dMin) / (m_dMax - m_dMin);
    int result;
    if (__builtin_expect(quotient > -2147483649.0 && quotient < 2147483648.0, 1)
        && __builtin_expect(!__builtin_add_overflow(m_nScreenMin, static_cast<int>(quotient), &result), 1))
        return result;
#endif
    return ToScreenFar(dValue);
}

inline void CScale::ToValue(int nScreen, double& dValue)
{
#if QUORVEX_SCALE_DOUBLE_HERE
    const double span = static_cast<double>(m_nScreenMax) - static_cast<double>(m_nScreenMin);
    const double product = (static_cast<double>(nScreen) - static_cast<double>(m_nScreenMin)) * (m_dMax - m_dMin);
    if (__builtin_expect(product - product == 0.0, 1)) {
        dValue = product / span + m_dMin;
        return;
    }
#endif
    dValue = ToValueFar(nScreen);
}

#pragma pack(pop)

#endif
