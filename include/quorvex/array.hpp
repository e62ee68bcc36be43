/// @file quorvex/array.hpp
/// The five arrays as ranges: range-for and the standard algorithms over their
/// elements, and `std::span` views under C++20.
///
/// `begin` and `end` of a CIntArray, CDWordArray, CDoubleArray, CLongLongArray
/// or CObjectArray are pointers to its elements (found by argument-dependent
/// lookup, so `for (int n : numbers)`, `std::sort(begin(numbers), end(numbers))`
/// and the C++20 `std::ranges` algorithms take the arrays as they are). The
/// elements may be changed through them; an Append that grows the buffer, and
/// the array's destruction, end them, as for a std::vector.
#ifndef QUORVEX_ARRAY_HPP
#define QUORVEX_ARRAY_HPP

#include "quorvex/config.hpp"
#include "quorvex_array.h"

#include <type_traits>
#if QUORVEX_HAS_SPAN
#include <span>
#endif

namespace quorvex {

/// True for the five array classes (without const), whose elements the layer makes a range.
template <class Array>
inline constexpr bool is_array_v = std::is_same_v<Array, CIntArray> || std::is_same_v<Array, CDWordArray> ||
                                   std::is_same_v<Array, CDoubleArray> ||
                                   std::is_same_v<Array, CLongLongArray> || std::is_same_v<Array, CObjectArray>;

/// The element type of one of the five arrays: int, DWORD, double, __int64 or void*.
template <class Array>
using element_t = std::remove_pointer_t<decltype(Array::m_pElements)>;

#if QUORVEX_HAS_SPAN || defined(QUORVEX_DOXYGEN)
/// The elements of `array` as a span (C++20), valid as begin and end are.
/// @snippet array_ranges.cpp span
template <class Array, std::enable_if_t<is_array_v<Array>, int> = 0>
std::span<element_t<Array>> span(Array& array) noexcept
{
    return std::span<element_t<Array>>(array.m_pElements, static_cast<std::size_t>(array.m_nCount));
}

/// The elements of `array` as a span of constants (C++20).
template <class Array, std::enable_if_t<is_array_v<Array>, int> = 0>
std::span<const element_t<Array>> span(const Array& array) noexcept
{
    return std::span<const element_t<Array>>(array.m_pElements, static_cast<std::size_t>(array.m_nCount));
}
#endif

}  // namespace quorvex

/// @name Ranges over the arrays
/// In the arrays' own (global) namespace, where argument-dependent lookup finds them; plain
/// functions, so that they also win over the standard's own lookup of `std::ranges::begin`.
/// @{

/// The first element of the array, and past its last one (constant for a constant array).
/// @snippet array_ranges.cpp ranges
inline int* begin(CIntArray& array) noexcept
{
    return array.m_pElements;
}
inline int* end(CIntArray& array) noexcept
{
    return array.m_pElements + array.m_nCount;
}
inline const int* begin(const CIntArray& array) noexcept
{
    return array.m_pElements;
}
inline const int* end(const CIntArray& array) noexcept
{
    return array.m_pElements + array.m_nCount;
}
inline DWORD* begin(CDWordArray& array) noexcept
{
    return array.m_pElements;
}
inline DWORD* end(CDWordArray& array) noexcept
{
    return array.m_pElements + array.m_nCount;
}
inline const DWORD* begin(const CDWordArray& array) noexcept
{
    return array.m_pElements;
}
inline const DWORD* end(const CDWordArray& array) noexcept
{
    return array.m_pElements + array.m_nCount;
}
inline double* begin(CDoubleArray& array) noexcept
{
    return array.m_pElements;
}
inline double* end(CDoubleArray& array) noexcept
{
    return array.m_pElements + array.m_nCount;
}
inline const double* begin(const CDoubleArray& array) noexcept
{
    return array.m_pElements;
}
inline const double* end(const CDoubleArray& array) noexcept
{
    return array.m_pElements + array.m_nCount;
}
inline __int64* begin(CLongLongArray& array) noexcept
{
    return array.m_pElements;
}
inline __int64* end(CLongLongArray& array) noexcept
{
    return array.m_pElements + array.m_nCount;
}
inline const __int64* begin(const CLongLongArray& array) noexcept
{
    return array.m_pElements;
}
inline const __int64* end(const CLongLongArray& array) noexcept
{
    return array.m_pElements + array.m_nCount;
}
inline void** begin(CObjectArray& array) noexcept
{
    return array.m_pElements;
}
inline void** end(CObjectArray& array) noexcept
{
    return array.m_pElements + array.m_nCount;
}
inline void* const* begin(const CObjectArray& array) noexcept
{
    return array.m_pElements;
}
inline void* const* end(const CObjectArray& array) noexcept
{
    return array.m_pElements + array.m_nCount;
}
/// @}

#endif
