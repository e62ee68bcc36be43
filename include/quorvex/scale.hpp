/// @file quorvex/scale.hpp
/// A scale set in one line from a value range and a screen range.
#ifndef QUORVEX_SCALE_HPP
#define QUORVEX_SCALE_HPP

#include "quorvex/config.hpp"
#include "quorvex_scale.h"

#include <type_traits>

namespace quorvex {

/// A scale from `value_min` to `value_max` onto the screen coordinates `screen_min` to
/// `screen_max`, with every field set. An integer range (of any integer type but unsigned
/// 64-bit) sets the integer range and the double range to the same values (the doubles exact
/// up to 2^53); a floating-point range sets the double range and leaves the integer range
/// empty, 0 to 0, so that the integer conversions give their defined results for an empty
/// range.
/// @snippet scale_range.cpp make_scale
template <class Value, std::enable_if_t<std::is_arithmetic_v<Value> && !std::is_same_v<Value, bool>, int> = 0>
CScale make_scale(Value value_min, Value value_max, int screen_min, int screen_max) noexcept
{
    static_assert(!std::is_integral_v<Value> || std::is_signed_v<Value> || sizeof(Value) < sizeof(__int64),
                  "quorvex::make_scale: the integer range of a CScale is signed 64-bit");
    CScale scale;
    scale.m_dMin = static_cast<double>(value_min);
    scale.m_dMax = static_cast<double>(value_max);
    if constexpr (std::is_integral_v<Value>) {
        scale.m_llMin = static_cast<__int64>(value_min);
        scale.m_llMax = static_cast<__int64>(value_max);
    } else {
        scale.m_llMin = 0;
        scale.m_llMax = 0;
    }
    scale.m_nScreenMin = screen_min;
    scale.m_nScreenMax = screen_max;
    return scale;
}

}  // namespace quorvex

#endif
