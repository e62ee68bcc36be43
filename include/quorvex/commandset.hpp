/// @file quorvex/commandset.hpp
/// Command sets for C++17 hosts: tables made from a `std::wstring_view`, and
/// lookups by a view whose `std::optional` answer tells a missing name from a
/// present one.
///
/// A command-set text given as a view is read up to its first NUL, as the fixed
/// members read a `std::wstring`; a view need not end in a NUL. Names are looked
/// up as the fixed members look them up (lowered, so without regard to the case
/// of 'A' to 'Z'); a name that holds a NUL names no entry, since no entry's name
/// can hold one.
#ifndef QUORVEX_COMMANDSET_HPP
#define QUORVEX_COMMANDSET_HPP

#include "quorvex/config.hpp"
#include "quorvex_commandset.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvex {

/// A table of the entries of `text`, as the constructor from a text makes it.
/// @snippet commandset_views.cpp views
inline CCommandSet make_command_set(std::wstring_view text)
{
    return CCommandSet(detail::text_copy(text).c_str());
}

/// Replaces the table of `set` by the entries of `text`, as CCommandSet::Init does (when memory
/// runs out, the table is left as it was).
inline void init(CCommandSet& set, std::wstring_view text)
{
    set.Init(detail::text_copy(text).c_str());
}

namespace detail {

// get(table, key, value) for the entry of that name, or std::nullopt when the table has none.
// No stored value equals both defaults, so the pair tells a missing entry from one whose value
// is a default. The getters only read the table.
template <class Get>
auto lookup(const CCommandSet& set, std::wstring_view name, Get get)
    -> std::optional<decltype(get(std::declval<CCommandSet&>(), L"", std::declval<std::wstring&>()))>
{
    if (name.find(L'\0') != std::wstring_view::npos)
        return std::nullopt;
    CCommandSet& table = const_cast<CCommandSet&>(set);
    const std::wstring key(name);
    std::wstring found = table.GetValueString(key.c_str(), L"");
    if (found.empty()) {
        const std::wstring probe = table.GetValueString(key.c_str(), L"?");
        if (probe == L"?")
            return std::nullopt;
    }
    return get(table, key.c_str(), found);
}

}  // namespace detail

/// The value of the entry `name`, or std::nullopt when the table has no such entry.
inline std::optional<std::wstring> value(const CCommandSet& set, std::wstring_view name)
{
    return detail::lookup(set, name,
                          [](CCommandSet&, const wchar_t*, std::wstring& found) { return std::move(found); });
}

/// The value of the entry `name` as CCommandSet::GetValueInt converts it (0 when it is not a
/// number), or std::nullopt when the table has no such entry.
inline std::optional<int> value_int(const CCommandSet& set, std::wstring_view name)
{
    return detail::lookup(set, name, [](CCommandSet& table, const wchar_t* key, std::wstring&) {
        return table.GetValueInt(key, 0);
    });
}

/// The value of the entry `name` as CCommandSet::GetValueFloat converts it (a comma counts as
/// the decimal point), or std::nullopt when the table has no such entry.
inline std::optional<float> value_float(const CCommandSet& set, std::wstring_view name)
{
    return detail::lookup(set, name, [](CCommandSet& table, const wchar_t* key, std::wstring&) {
        return table.GetValueFloat(key, 0.0f);
    });
}

}  // namespace quorvex

#endif
