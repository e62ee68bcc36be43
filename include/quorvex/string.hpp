/// @file quorvex/string.hpp
/// Strings for C++17 hosts: the text of a CString as a `std::wstring_view`, a
/// CString assigned from a view, and formatting checked against its arguments.
#ifndef QUORVEX_STRING_HPP
#define QUORVEX_STRING_HPP

#include "quorvex/config.hpp"
#include "quorvex_string.h"

#include <climits>
#include <stdexcept>
#include <string_view>

namespace quorvex {

// ---- Views

/// The text of `text` as a view: its characters before the first NUL, the empty view while it
/// holds no buffer. Borrowed, as the text pointer is, until the string next changes.
/// @snippet string_views.cpp views
inline std::wstring_view view(const CString& text) noexcept
{
    const wchar_t* characters = text;
    return characters ? std::wstring_view(characters) : std::wstring_view();
}

namespace detail {

// Reaches the protected copy of a CString, which takes a length and a source that may lie in
// the string's own text.
struct string_access : CString {
    static void assign_copy(CString& target, int length, const wchar_t* source)
    {
        (target.*&string_access::AssignCopy)(length, source);
    }
};

}  // namespace detail

/// Replaces the text of `target` by the characters of `text` before its first NUL (a
/// zero-terminated string holds no more; the rest is left out); an empty view gives an empty
/// text, in a buffer. The view may lie in the target's own text. Returns `target`. Throws
/// std::length_error for a view of `INT_MAX` characters or more, std::bad_alloc when memory
/// runs out (the string then holds no buffer).
inline CString& assign(CString& target, std::wstring_view text)
{
    const std::wstring_view kept = text.substr(0, text.find(L'\0'));
    if (kept.size() >= static_cast<std::size_t>(INT_MAX))
        throw std::length_error("quorvex::assign: the text is too long for a CString");
    detail::string_access::assign_copy(target, static_cast<int>(kept.size()), kept.data());
    return target;
}

// ---- Checked formatting

}  // namespace quorvex

#endif
