/// @file quorvex/config.hpp
/// What every header of the layer `namespace quorvex` shares: the standard it
/// needs and the features of the host's standard that it uses.
///
/// The layer is header-only and adds nothing to Quorvex.dll: it works on the
/// fixed classes of the `quorvex_*.h` headers as they are. It needs C++17; a
/// host compiled for an older standard stops here with an `#error` (the fixed
/// headers alone still take C++11). What needs C++20 (`std::span` views,
/// compile-time checks) is there when the host's standard has it.
#ifndef QUORVEX_CONFIG_HPP
#define QUORVEX_CONFIG_HPP

// The fixed headers' own checks of the host come first.
#include "quorvex_export.h"

// The refusal stays one line, as the refused-host check reads it.
// clang-format off
#if !defined(QUORVEX_DOXYGEN)
#if __cplusplus < 201703L
#error "The Quorvex layer (quorvex.hpp) needs C++17 or later; the fixed headers (quorvex_*.h) still take C++11"
#endif
#endif
// clang-format on

#include <version>

#if defined(QUORVEX_DOXYGEN) || (defined(__cpp_lib_span) && __cpp_lib_span >= 202002L)
/// 1 when the host's standard library has C++20's `std::span`: the layer then offers span views.
#define QUORVEX_HAS_SPAN 1
#else
#define QUORVEX_HAS_SPAN 0
#endif

// clang takes consteval from version 14 on, in the ways the layer uses it, but names it
// in __cpp_consteval only from version 17.
#if defined(QUORVEX_DOXYGEN) || (defined(__cpp_consteval) && __cpp_consteval >= 201811L) || \
    (defined(__clang__) && __clang_major__ >= 14 && __cplusplus >= 202002L)
/// 1 when the host's compiler has C++20's `consteval`: the layer then checks what it can at compile time.
#define QUORVEX_HAS_CONSTEVAL 1
#else
#define QUORVEX_HAS_CONSTEVAL 0
#endif

#include <string>
#include <string_view>

/// The header-only layer over the fixed classes: standard locks, owning stream
/// pointers, text views, ranges, checked formatting and stream cursors.
namespace quorvex {

// What the layer's headers share; not for hosts.
namespace detail {

// A zero-terminated copy of a name given as a view (a view need not end in a
// NUL), for the fixed classes' `const wchar_t*` names. An empty view gives the
// null name; a view that holds a NUL is refused, since the system would take
// the shorter name before it and reach another object.
class name_copy {
public:
    explicit name_copy(std::wstring_view name)
        : m_refused(name.find(L'\0') != std::wstring_view::npos), m_text(m_refused ? std::wstring_view() : name)
    {
    }
    const wchar_t* get() const noexcept { return m_text.empty() ? nullptr : m_text.c_str(); }
    bool refused() const noexcept { return m_refused; }

private:
    bool m_refused;
    std::wstring m_text;
};

// The text of a view up to its first NUL, zero-terminated: the text that a
// zero-terminated string can hold, as the fixed classes read a std::wstring.
inline std::wstring text_copy(std::wstring_view text)
{
    return std::wstring(text.substr(0, text.find(L'\0')));
}

}  // namespace detail
}  // namespace quorvex

#endif
