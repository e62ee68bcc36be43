/// @file quorvex/string.hpp
/// Strings for C++17 hosts: the text of a CString as a `std::wstring_view`, a
/// CString assigned from a view, and formatting checked against its arguments
/// (quorvex::format).
#ifndef QUORVEX_STRING_HPP
#define QUORVEX_STRING_HPP

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex/config.hpp"
#include "quorvex_string.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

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
/// std::bad_alloc when memory runs out (the string then holds no buffer).
inline CString& assign(CString& target, std::wstring_view text)
{
    // A 32-bit process holds fewer than INT_MAX characters.
    const std::wstring_view kept = text.substr(0, text.find(L'\0'));
    detail::string_access::assign_copy(target, static_cast<int>(kept.size()), kept.data());
    return target;
}

// ---- Checked formatting

/// What quorvex::format throws when a format checked as the call runs (one given through
/// runtime_format, or any format of a host without consteval) does not fit its arguments;
/// what() gives the reason. The string is left as it was.
class format_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// A format that quorvex::format checks as the call runs rather than as it compiles: a text
/// made at run time or loaded from a resource. A null text is the empty format.
struct runtime_format_string {
    /// The zero-terminated format, or null.
    const wchar_t* text;
};

/// Marks a format for the check as the call runs: `quorvex::format(s, quorvex::runtime_format(p), n)`.
constexpr runtime_format_string runtime_format(const wchar_t* text) noexcept
{
    return runtime_format_string{text};
}

/// @cond
namespace detail {

// What the runtime reads from the argument list for one argument, after the
// promotions of a variable argument list.
enum class format_argument : unsigned char {
    int32,         // an integer, character, bool or enumeration of 32 bits or fewer
    int64,         // a 64-bit integer or enumeration
    floating,      // a float or a double
    wide_text,     // a pointer to wchar_t
    narrow_text,   // a pointer to char, signed char or unsigned char
    pointer,       // any other object or function pointer
    null,          // nullptr
    unformattable  // a class, a union, a long double, a pointer to member
};

template <class Type>
constexpr format_argument format_argument_of() noexcept
{
    if constexpr (std::is_enum_v<Type>) {
        return format_argument_of<std::underlying_type_t<Type>>();
    } else if constexpr (std::is_same_v<Type, std::nullptr_t>) {
        return format_argument::null;
    } else if constexpr (std::is_integral_v<Type>) {
        return sizeof(Type) <= 4 ? format_argument::int32 : format_argument::int64;
    } else if constexpr (std::is_same_v<Type, float> || std::is_same_v<Type, double>) {
        return format_argument::floating;
    } else if constexpr (std::is_pointer_v<Type>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<Type>>;
        if constexpr (std::is_same_v<Pointee, wchar_t>)
            return format_argument::wide_text;
        else if constexpr (std::is_same_v<Pointee, char> || std::is_same_v<Pointee, signed char> ||
                           std::is_same_v<Pointee, unsigned char>)
            return format_argument::narrow_text;
        else
            return format_argument::pointer;
    } else {
        return format_argument::unformattable;
    }
}

// The arguments of a call as the runtime reads them, one more at the end so that
// the list is never empty.
template <class... Args>
struct format_arguments {
    static constexpr format_argument kinds[sizeof...(Args) + 1] = {format_argument_of<std::decay_t<Args>>()...,
                                                                   format_argument::unformattable};
    static constexpr bool formattable =
        ((format_argument_of<std::decay_t<Args>>() != format_argument::unformattable) && ...);
};

// Not constexpr: a format refused while it compiles reaches this call, and the
// compiler stops there and shows the reason, the argument of the call.
inline void format_refused(const char*) noexcept {}

// The reason, given back at run time; while compiling (loud), the stop.
constexpr const char* refuse(bool loud, const char* reason) noexcept
{
    if (loud)
        format_refused(reason);
    return reason;
}

// The size prefixes of the runtime's conversions; I is pointer-sized, 32 bits here.
enum class format_size : unsigned char {
    none,
    h,
    l,
    ll,
    w,
    I,
    I32,
    I64,
    L
};

// Reads the size prefix at `at`, if any, into `size` and steps over it; null, or
// the reason it is refused.
constexpr const char* read_size(const wchar_t*& at, format_size& size, bool loud) noexcept
{
    switch (*at) {
    case L'h':
        if (at[1] == L'h')
            break;
        size = format_size::h;
        ++at;
        return nullptr;
    case L'l':
        size = at[1] == L'l' ? format_size::ll : format_size::l;
        at += size == format_size::ll ? 2 : 1;
        return nullptr;
    case L'w':
        size = format_size::w;
        ++at;
        return nullptr;
    case L'L':
        size = format_size::L;
        ++at;
        return nullptr;
    case L'I':
        size = at[1] == L'6' && at[2] == L'4'   ? format_size::I64
               : at[1] == L'3' && at[2] == L'2' ? format_size::I32
                                                : format_size::I;
        at += size == format_size::I ? 1 : 3;
        return nullptr;
    case L'j':
    case L'z':
    case L't':
        break;
    default:
        return nullptr;
    }
    return refuse(loud, "hh, j, z and t are not size prefixes of this runtime: "
                        "use I for size_t and ptrdiff_t, ll or I64 for 64 bits, h for short");
}

// What the conversion `type` with the size prefix reads, into `wanted`; null, or
// the reason the conversion is refused.
constexpr const char* wanted_argument(wchar_t type, format_size size, format_argument& wanted,
                                      bool loud) noexcept
{
    using kind = format_argument;
    const bool none = size == format_size::none;
    switch (type) {
    case L'd':
    case L'i':
    case L'o':
    case L'u':
    case L'x':
    case L'X':
        if (size == format_size::ll || size == format_size::I64)
            wanted = kind::int64;
        else if (none || size == format_size::h || size == format_size::l || size == format_size::I ||
                 size == format_size::I32)
            wanted = kind::int32;
        else
            return refuse(loud, "integer conversions take the size prefixes h, l, ll, I, I32 and I64 alone");
        return nullptr;
    case L'c':
    case L'C':
        if (!none && size != format_size::h && size != format_size::l && size != format_size::w)
            return refuse(loud, "%c and %C take the size prefixes h, l and w alone");
        wanted = kind::int32;
        return nullptr;
    case L's':
    case L'S':
        if (size == format_size::h || (none && type == L'S'))
            wanted = kind::narrow_text;
        else if (none || size == format_size::l || size == format_size::w)
            wanted = kind::wide_text;
        else
            return refuse(loud, "%s and %S take the size prefixes h, l and w alone");
        return nullptr;
    case L'e':
    case L'E':
    case L'f':
    case L'g':
    case L'G':
    case L'a':
    case L'A':
        if (!none && size != format_size::l && size != format_size::L)
            return refuse(loud, "floating-point conversions take the size prefixes l and L alone");
        wanted = kind::floating;
        return nullptr;
    case L'p':
        if (!none)
            return refuse(loud, "%p takes no size prefix");
        wanted = kind::pointer;
        return nullptr;
    case L'n':
        return refuse(loud, "%n is refused: it writes to memory through its argument");
    case L'%':
        return refuse(loud, "a percent sign is written %% alone, with no flags, width, precision or size");
    case L'\0':
        return refuse(loud, "the format ends inside a conversion: a percent sign alone is written %%");
    default:
        return refuse(loud, "unknown conversion: this runtime takes d i o u x X c C s S e E f g G a A p");
    }
}

// Null when the conversion `type`, which reads `wanted`, may take `given`;
// otherwise the reason.
constexpr const char* argument_problem(wchar_t type, format_argument wanted, format_argument given,
                                       bool loud) noexcept
{
    using kind = format_argument;
    switch (wanted) {
    case kind::int32:
        if (given == kind::int32)
            return nullptr;
        if (type == L'c' || type == L'C')
            return refuse(loud, "%c and %C take a character, or an integer of 32 bits or fewer");
        if (given == kind::int64)
            return refuse(loud, "a 64-bit integer argument needs the size prefix ll or I64 (%lld, %I64d)");
        return refuse(loud, "%d, %i, %o, %u, %x and %X take an integer argument");
    case kind::int64:
        if (given == kind::int64)
            return nullptr;
        return refuse(loud, "%lld and %I64d (the size prefixes ll and I64) take a 64-bit integer argument");
    case kind::floating:
        if (given == kind::floating)
            return nullptr;
        return refuse(loud, "%e, %f, %g and %a take a double or a float argument");
    case kind::wide_text:
        if (given == kind::wide_text)
            return nullptr;
        return refuse(loud, "%s, %ls and %ws take a wide text (const wchar_t*) in this runtime; "
                            "a narrow text takes %hs");
    case kind::narrow_text:
        if (given == kind::narrow_text)
            return nullptr;
        return refuse(loud, "%hs and %S take a narrow text (const char*); a wide text takes %s");
    default:
        if (given == kind::pointer || given == kind::wide_text || given == kind::narrow_text ||
            given == kind::null)
            return nullptr;
        return refuse(loud, "%p takes a pointer");
    }
}

// Checks a format against the arguments by the rules of the runtime's wide
// formatter: null when they fit, otherwise the reason. Each conversion is
//   % [flags -+ #0] [width: digits or *] [.precision: digits or *] [size] type
// where * takes an int argument.
constexpr const char* format_problem(const wchar_t* format, const format_argument* kinds, std::size_t count,
                                     bool loud) noexcept
{
    std::size_t next = 0;
    const wchar_t* at = format ? format : L"";
    while (*at) {
        if (*at++ != L'%')
            continue;
        if (*at == L'%') {
            ++at;
            continue;
        }
        while (*at == L'-' || *at == L'+' || *at == L' ' || *at == L'#' || *at == L'0')
            ++at;
        // The width, then the precision.
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (*at != L'.')
                    break;
                ++at;
            }
            if (*at == L'*') {
                ++at;
                if (next == count)
                    return refuse(loud, "the format has more conversions than arguments (a * takes one)");
                if (kinds[next++] != format_argument::int32)
                    return refuse(loud, "a * width or precision takes an int argument");
                continue;
            }
            for (long long value = 0; *at >= L'0' && *at <= L'9'; ++at) {
                value = value * 10 + (*at - L'0');
                if (value > 2147483647)
                    return refuse(loud, "a width or precision above 2147483647");
            }
        }
        format_size size = format_size::none;
        format_argument wanted = format_argument::int32;
        const char* problem = read_size(at, size, loud);
        if (!problem)
            problem = wanted_argument(*at, size, wanted, loud);
        if (problem)
            return problem;
        ++at;
        if (next == count)
            return refuse(loud, "the format has more conversions than arguments");
        if (const char* mismatch = argument_problem(at[-1], wanted, kinds[next++], loud))
            return mismatch;
    }
    if (next != count)
        return refuse(loud, "the format has fewer conversions than arguments");
    return nullptr;
}

template <class T>
struct type_identity {
    using type = T;
};

}  // namespace detail

// The format type differs between hosts with consteval and hosts without, so
// each kind has a name of its own: files of both kinds may share a program.
#if QUORVEX_HAS_CONSTEVAL
inline namespace checked_when_compiled {
#else
inline namespace checked_when_run {
#endif
/// @endcond

/// The format of a call to quorvex::format with arguments of the types Args. With consteval
/// (C++20) a constant format, a literal, is checked against them as the call compiles, and
/// one that they do not fit stops the compile with the reason; a text made at run time does
/// not compile here and goes through runtime_format. Without consteval every format is
/// checked as the call runs.
template <class... Args>
class basic_format_string {
public:
#if QUORVEX_HAS_CONSTEVAL
    /// Checks the constant text now: the compile stops with the reason when the arguments do not fit.
    consteval basic_format_string(const wchar_t* text) : m_text(text), m_checked(true)
    {
        if constexpr (detail::format_arguments<Args...>::formattable)
            detail::format_problem(m_text, detail::format_arguments<Args...>::kinds, sizeof...(Args), true);
    }
#else
    /// Takes the text; quorvex::format checks it when the call runs.
    constexpr basic_format_string(const wchar_t* text) noexcept : m_text(text), m_checked(false) {}
#endif
    /// Takes a format for the check when the call runs.
    constexpr basic_format_string(runtime_format_string format) noexcept : m_text(format.text), m_checked(false)
    {
    }

    /// The format, or null.
    constexpr const wchar_t* get() const noexcept
    {
        return m_text;
    }
    /// Whether the format was checked while the call compiled.
    constexpr bool checked() const noexcept
    {
        return m_checked;
    }

private:
    const wchar_t* m_text;
    bool m_checked;
};

/// @cond
}  // inline namespace
/// @endcond

/// The format parameter of a host's own function that hands its format and arguments on,
/// checked as quorvex::format's own:
/// `template <class... Args> void log(quorvex::format_string<Args...> f, const Args&... args)`.
template <class... Args>
using format_string = basic_format_string<typename detail::type_identity<Args>::type...>;

/// Replaces the text of `target` by `fmt` formatted with `args`, through CString::Format and so
/// in the runtime's wide format language, once the format is known to fit the arguments.
/// Returns `target`. With consteval (C++20) a literal format is checked as the call compiles;
/// a format given through runtime_format, and every format of a host without consteval, as
/// the call runs, where a format that does not fit throws format_error and the string is
/// left as it was. An argument of class type (a CString, a std::wstring, a view: pass its
/// text, `.c_str()`), a long double or a pointer to member stops the compile in every standard.
///
/// The rules are those of the runtime's wide formatter. A conversion is
/// `%[flags][width][.precision][size]type`: flags any of `-`, `+`, space, `#` and `0`; a width
/// and a precision of digits (at most 2147483647) or `*`, which takes an int argument; then
///
/// | Type | Size prefix | Argument |
/// |---|---|---|
/// | `d i o u x X` | none, `h`, `l`, `I`, `I32` | an integer of 32 bits or fewer (`int`, `long`, `size_t`, a `char` or `short`) |
/// | `d i o u x X` | `ll`, `I64` | a 64-bit integer |
/// | `c C` | none, `h`, `l`, `w` | a character, or an integer of 32 bits or fewer (`%%c`, `%%lc`, `%%wc` wide; `%%C`, `%%hc` narrow) |
/// | `s` | none, `l`, `w` | a wide text, `const wchar_t*` |
/// | `s`, `S` | `h`; `S` also none | a narrow text, `const char*` (`signed` or `unsigned char*` too) |
/// | `S` | `l`, `w` | a wide text |
/// | `e E f g G a A` | none, `l`, `L` | a `double` or a `float` (`L` too reads a double here) |
/// | `p` | none | any pointer, `nullptr` |
///
/// `%%` alone writes a percent sign. An enumeration counts as its underlying type, `bool`
/// as an int. Refused: a conversion without its argument and an argument without its
/// conversion; `%%n`, which writes through its argument; `%%F` and the prefixes `hh`, `j`,
/// `z` and `t`, which the runtime does not take; every other type.
/// @snippet string_format.cpp format
template <class... Args>
CString& format(CString& target, format_string<Args...> fmt, const Args&... args)
{
    static_assert(!(... || (std::is_class_v<Args> || std::is_union_v<Args>)),
                  "quorvex::format takes no argument of class type (CString, std::wstring, std::wstring_view, "
                  "a struct): pass the text, name.c_str() or (const wchar_t*)name");
    static_assert(
        !(... || (std::is_same_v<std::remove_cv_t<Args>, long double> || std::is_member_pointer_v<Args>)),
        "quorvex::format has no conversion for a long double (the runtime reads a double: "
        "pass (double)value) or a pointer to member");
    if constexpr (detail::format_arguments<Args...>::formattable) {
        if (!fmt.checked()) {
            if (const char* reason = detail::format_problem(fmt.get(), detail::format_arguments<Args...>::kinds,
                                                            sizeof...(Args), false))
                throw format_error(std::string("quorvex::format: ") + reason);
        }
        target.Format(fmt.get() ? fmt.get() : L"", args...);
    }
    return target;
}

}  // namespace quorvex

#pragma pack(pop)

#endif
