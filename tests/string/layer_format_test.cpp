// quorvex::format over the module's CString: what its check takes formats as
// CString::Format does, and what it refuses when the call runs leaves the
// string as it was.
#include "quorvex/string.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

static_assert(QUORVEX_HAS_CONSTEVAL, "the test programs are C++20 hosts, so their literal formats are checked "
                                     "while they compile");

namespace {

std::wstring Text(const CString& s)
{
    const wchar_t* text = s;
    return text ? std::wstring(text) : std::wstring(L"(no buffer)");
}

// The layer and the fixed Format over the same literal format and arguments;
// the layer's check of the literal is part of the compile.
#define EXPECT_AS_FIXED(...) \
    do { \
        CString fixed; \
        CString layered(L"poison"); \
        fixed.Format(__VA_ARGS__); \
        CString& result = quorvex::format(layered, __VA_ARGS__); \
        EXPECT_EQ(&layered, &result); \
        EXPECT_EQ(Text(fixed), Text(layered)); \
    } while (0)

enum Colour {
    red = 3
};
enum class Wide : long long {
    far = 0x123456789LL
};
enum class Narrow : unsigned char {
    one = 1
};

TEST(LayerFormat, LiteralFormatsAsTheFixedFormat)
{
    const wchar_t* wide = L"wide";
    const char* narrow = "narrow";
    int number = 42;
    void* pointer = &number;
    // Flags, widths and precisions, written and taken from arguments.
    EXPECT_AS_FIXED(L"[%d|%-5d|%+d|% d|%05d|%#x|%#o|%-+ #08.3d|%--+5d|%0-6d]", 7, 7, 7, 7, -7, 255u, 8u, 7, 7,
                    7);
    EXPECT_AS_FIXED(L"[%*d|%-*d|%*d|%.*f|%.*f|%*.*e|%.f|%.0f|%.e|%.d]", 6, 1, 6, 2, -6, 3, 2, 3.14159, -1, 2.5,
                    12, 3, 1e10, 2.5, 2.5, 1.0, 0);
    EXPECT_AS_FIXED(L"%10.4s|%-10s|%.2hs|%*.*ls", wide, wide, narrow, 8, 3, wide);
    // Every integer conversion with every size prefix it takes.
    EXPECT_AS_FIXED(L"%d %i %o %u %x %X", -1, -2, 8, 4000000000u, 0xabcu, 0xabcu);
    EXPECT_AS_FIXED(L"%hd %hi %ho %hu %hx %hX", 70000, -70000, 70000, 70000, 70000, 70000);
    EXPECT_AS_FIXED(L"%ld %li %lo %lu %lx %lX", -5L, 5L, 8UL, 4000000000UL, 0xdeadUL, 0xbeefUL);
    EXPECT_AS_FIXED(L"%lld %lli %llo %llu %llx %llX", -1234567890123LL, 1LL << 40, 1ULL << 63, ~0ULL,
                    1ULL << 36, 0xfedcba9876ULL);
    EXPECT_AS_FIXED(L"%I64d %I64i %I64o %I64u %I64x %I64X", -1234567890123LL, 1LL << 40, 1ULL << 63, ~0ULL,
                    1ULL << 36, 0xfedcba9876ULL);
    EXPECT_AS_FIXED(L"%I32d %I32i %I32o %I32u %I32x %I32X", -1, 2, 8u, 4000000000u, 0xabcu, 0xabcu);
    EXPECT_AS_FIXED(L"%Id %Ii %Io %Iu %Ix %IX", static_cast<std::ptrdiff_t>(-3), static_cast<std::ptrdiff_t>(3),
                    sizeof(long long), static_cast<std::size_t>(-1), sizeof(int), sizeof(double));
    // Characters and texts, wide and narrow by the runtime's rules.
    EXPECT_AS_FIXED(L"%c%C%hc%hC%lc%lC%wc%wC", L'a', 'b', 'c', 'd', L'e', L'f', L'g', L'h');
    EXPECT_AS_FIXED(L"%s|%S|%hs|%hS|%ls|%lS|%ws|%wS", wide, narrow, narrow, narrow, wide, wide, wide, wide);
    EXPECT_AS_FIXED(L"%s|%s|%hs", static_cast<const wchar_t*>(nullptr), L"", static_cast<const char*>(nullptr));
    // Floating point with every size prefix it takes; a float goes as a double.
    EXPECT_AS_FIXED(L"%e %E %f %g %G %a %A", 1e-300, 1e300, 2.5, 1e-5, 1e20, 1.5, -0.75);
    EXPECT_AS_FIXED(L"%le %lE %lf %lg %lG %la %lA", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
    EXPECT_AS_FIXED(L"%Le %LE %Lf %Lg %LG %La %LA", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
    EXPECT_AS_FIXED(L"%f %.3g %#.0f %+.2e", 1.5f, 2.0f / 3.0f, 3.0, -0.0);
    // Pointers of every kind, and the percent sign.
    EXPECT_AS_FIXED(L"%p %p %p %p %#p %-12p| %%d %%", pointer, &number, nullptr, wide, pointer, narrow);
    // Promoted and enumerated arguments.
    EXPECT_AS_FIXED(L"%d %d %d %u %c %d %lld %d", true, 'x', static_cast<short>(-3),
                    static_cast<unsigned short>(65535), L'\x263a', red, Wide::far, Narrow::one);
    // No conversions, an empty format, a long result.
    EXPECT_AS_FIXED(L"no conversions");
    EXPECT_AS_FIXED(L"");
    EXPECT_AS_FIXED(L"%700d|%s", 5, wide);
}

TEST(LayerFormat, KnownTexts)
{
    CString s;
    EXPECT_EQ(L"42-ab", Text(quorvex::format(s, L"%d-%s", 42, L"ab")));
    EXPECT_EQ(L"narrow|wide|x|y", Text(quorvex::format(s, L"%hs|%ls|%C|%c", "narrow", L"wide", 'x', L'y')));
    EXPECT_EQ(L"4294967298 1", Text(quorvex::format(s, L"%I64d %d", 0x100000002LL, 1)));
    EXPECT_EQ(L"   ab|1.50", Text(quorvex::format(s, L"%*s|%.*f", 5, L"ab", 2, 1.5)));
    EXPECT_EQ(L"[00000000]", Text(quorvex::format(s, quorvex::runtime_format(L"[%p]"), nullptr)));
    // The widest precision there is, read digit by digit.
    EXPECT_EQ(L"ab|", Text(quorvex::format(s, quorvex::runtime_format(L"%.2147483647s|%.0s"), L"ab", L"x")));
    // A null format is the empty format.
    s = L"before";
    EXPECT_EQ(L"", Text(quorvex::format(s, nullptr)));
    EXPECT_EQ(512, s.m_nCapacity);
    EXPECT_EQ(L"", Text(quorvex::format(s, quorvex::runtime_format(nullptr))));
}

// A host's own function that hands its format and arguments on.
template <class... Args>
std::wstring Line(quorvex::format_string<Args...> format, const Args&... args)
{
    CString line;
    quorvex::format(line, format, args...);
    return Text(line);
}

TEST(LayerFormat, FormatStringsHandedOn)
{
    EXPECT_EQ(L"7 seven", Line(L"%d %s", 7, L"seven"));
    const wchar_t* made = L"%hs=%u";
    EXPECT_EQ(L"n=3", Line(quorvex::runtime_format(made), "n", 3u));
}

// A format from the run time that its arguments do not fit throws, and the
// string keeps its text and buffer.
TEST(LayerFormat, RuntimeFormatsThatDoNotFitThrow)
{
    struct Case {
        const wchar_t* format;
        const char* reason;
        std::function<void(CString&, quorvex::runtime_format_string)> call;
    };
    using quorvex::format;
    using quorvex::runtime_format_string;
    const Case cases[] = {
        {L"%d %d", "more conversions than arguments",
         [](CString& s, runtime_format_string f) { format(s, f, 1); }},
        {L"%*d", "more conversions than arguments (a * takes one)",
         [](CString& s, runtime_format_string f) { format(s, f); }},
        {L"%d", "fewer conversions than arguments",
         [](CString& s, runtime_format_string f) { format(s, f, 1, 2); }},
        {L"%*d", "a * width or precision takes an int",
         [](CString& s, runtime_format_string f) { format(s, f, 1.0, 2); }},
        {L"%2147483648d", "above 2147483647", [](CString& s, runtime_format_string f) { format(s, f, 1); }},
        {L"%zu", "hh, j, z and t", [](CString& s, runtime_format_string f) { format(s, f, 1u); }},
        {L"%hhd", "hh, j, z and t", [](CString& s, runtime_format_string f) { format(s, f, 1); }},
        {L"50%", "ends inside a conversion", [](CString& s, runtime_format_string f) { format(s, f); }},
        {L"%5%", "a percent sign is written %% alone",
         [](CString& s, runtime_format_string f) { format(s, f); }},
        {L"%F", "unknown conversion", [](CString& s, runtime_format_string f) { format(s, f, 1.0); }},
        {L"%I6d", "unknown conversion", [](CString& s, runtime_format_string f) { format(s, f, 1); }},
        {L"%I3d", "unknown conversion", [](CString& s, runtime_format_string f) { format(s, f, 1); }},
        {L"%5.3.2d", "unknown conversion", [](CString& s, runtime_format_string f) { format(s, f, 1); }},
        {L"%.*3f", "unknown conversion", [](CString& s, runtime_format_string f) { format(s, f, 1, 1.0); }},
        {L"%.3*d", "unknown conversion", [](CString& s, runtime_format_string f) { format(s, f, 1, 2); }},
        {L"%n", "%n is refused",
         [](CString& s, runtime_format_string f) {
             int n;
             format(s, f, &n);
         }},
        {L"%Ld", "integer conversions take the size prefixes",
         [](CString& s, runtime_format_string f) { format(s, f, 1); }},
        {L"%llc", "%c and %C take the size prefixes",
         [](CString& s, runtime_format_string f) { format(s, f, 1LL); }},
        {L"%Ls", "%s and %S take the size prefixes",
         [](CString& s, runtime_format_string f) { format(s, f, L"x"); }},
        {L"%hf", "floating-point conversions take the size prefixes",
         [](CString& s, runtime_format_string f) { format(s, f, 1.0); }},
        {L"%lp", "%p takes no size prefix", [](CString& s, runtime_format_string f) { format(s, f, nullptr); }},
        {L"%d", "take an integer argument", [](CString& s, runtime_format_string f) { format(s, f, 1.5); }},
        {L"%d", "needs the size prefix ll or I64",
         [](CString& s, runtime_format_string f) { format(s, f, 1LL); }},
        {L"%I64d", "take a 64-bit integer argument",
         [](CString& s, runtime_format_string f) { format(s, f, 1); }},
        {L"%c", "%c and %C take a character", [](CString& s, runtime_format_string f) { format(s, f, L"x"); }},
        {L"%f", "take a double or a float", [](CString& s, runtime_format_string f) { format(s, f, 1); }},
        {L"%s", "take a wide text", [](CString& s, runtime_format_string f) { format(s, f, "narrow"); }},
        {L"%hs", "take a narrow text", [](CString& s, runtime_format_string f) { format(s, f, L"wide"); }},
        {L"%p", "%p takes a pointer", [](CString& s, runtime_format_string f) { format(s, f, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reason);
        CString s(L"kept");
        const wchar_t* buffer = s;
        try {
            c.call(s, quorvex::runtime_format(c.format));
            ADD_FAILURE() << "no format_error";
        } catch (const quorvex::format_error& error) {
            EXPECT_NE(nullptr, std::strstr(error.what(), c.reason)) << error.what();
            EXPECT_EQ(std::string("quorvex::format: "), std::string(error.what()).substr(0, 17));
        }
        EXPECT_EQ(buffer, static_cast<const wchar_t*>(s));
        EXPECT_EQ(L"kept", Text(s));
    }
}

// Every conversion with every size prefix, under flags, widths and precisions,
// given through runtime_format against the runtime's documented table below:
// what the table takes formats as the fixed Format does, what it refuses
// throws, and an argument of another kind throws.
enum class Kind {
    none,
    int32,
    int64,
    floating,
    wide,
    narrow,
    pointer
};

// The runtime's table: what a conversion with a size prefix reads.
Kind Documented(const std::wstring& size, wchar_t type)
{
    const std::wstring integers = L"diouxX", floating = L"eEfgGaA";
    if (integers.find(type) != std::wstring::npos) {
        if (size == L"ll" || size == L"I64")
            return Kind::int64;
        return size == L"" || size == L"h" || size == L"l" || size == L"I" || size == L"I32" ? Kind::int32
                                                                                             : Kind::none;
    }
    if (type == L'c' || type == L'C')
        return size == L"" || size == L"h" || size == L"l" || size == L"w" ? Kind::int32 : Kind::none;
    if (type == L's' || type == L'S') {
        if (size == L"")
            return type == L's' ? Kind::wide : Kind::narrow;
        if (size == L"h")
            return Kind::narrow;
        return size == L"l" || size == L"w" ? Kind::wide : Kind::none;
    }
    if (floating.find(type) != std::wstring::npos)
        return size == L"" || size == L"l" || size == L"L" ? Kind::floating : Kind::none;
    if (type == L'p')
        return size == L"" ? Kind::pointer : Kind::none;
    return Kind::none;
}

// Formats through the layer and through the fixed Format with the star
// arguments first; false when the layer threw.
template <class Value>
bool FormatBoth(const std::wstring& format, int stars, Value value, std::wstring& layered, std::wstring& fixed)
{
    CString a, b;
    try {
        const quorvex::runtime_format_string f = quorvex::runtime_format(format.c_str());
        if (stars == 0)
            quorvex::format(a, f, value);
        else if (stars == 1)
            quorvex::format(a, f, 9, value);
        else
            quorvex::format(a, f, 9, 3, value);
    } catch (const quorvex::format_error&) {
        return false;
    }
    if (stars == 0)
        b.Format(format.c_str(), value);
    else if (stars == 1)
        b.Format(format.c_str(), 9, value);
    else
        b.Format(format.c_str(), 9, 3, value);
    layered = Text(a);
    fixed = Text(b);
    return true;
}

// Formats with a value of the given kind; false when the layer threw.
bool FormatKind(const std::wstring& format, int stars, Kind kind, std::wstring& layered, std::wstring& fixed)
{
    static int target = 5;
    switch (kind) {
    case Kind::int32:
        return FormatBoth(format, stars, -123456, layered, fixed);
    case Kind::int64:
        return FormatBoth(format, stars, 1234567890123456LL, layered, fixed);
    case Kind::floating:
        return FormatBoth(format, stars, 1234.5678, layered, fixed);
    case Kind::wide:
        return FormatBoth(format, stars, L"wide text", layered, fixed);
    case Kind::narrow:
        return FormatBoth(format, stars, "narrow text", layered, fixed);
    default:
        return FormatBoth(format, stars, static_cast<void*>(&target), layered, fixed);
    }
}

TEST(LayerFormat, EveryConversionAndSizeAgainstTheRuntimeTable)
{
    const std::vector<std::wstring> flags = {L"", L"-", L"+ ", L"#0", L"-0+ #"};
    const std::vector<std::wstring> widths = {L"", L"7", L"*"};
    const std::vector<std::wstring> precisions = {L"", L".", L".3", L".*"};
    const std::vector<std::wstring> sizes = {L"",  L"h",   L"hh",  L"l", L"ll", L"w", L"L",
                                             L"I", L"I32", L"I64", L"j", L"z",  L"t"};
    const std::wstring types = L"diouxXcCsSeEfgGaApnFbkyZ%";
    const Kind kinds[] = {Kind::int32, Kind::int64, Kind::floating, Kind::wide, Kind::narrow, Kind::pointer};
    for (const std::wstring& flag : flags) {
        for (const std::wstring& width : widths) {
            for (const std::wstring& precision : precisions) {
                const int stars = (width == L"*") + (precision == L".*");
                for (const std::wstring& size : sizes) {
                    for (wchar_t type : types) {
                        const std::wstring format = L"<%" + flag + width + precision + size + type + L">";
                        SCOPED_TRACE(testing::Message() << std::string(format.begin(), format.end()));
                        const Kind documented = Documented(size, type);
                        for (Kind kind : kinds) {
                            std::wstring layered, fixed;
                            const bool formatted = FormatKind(format, stars, kind, layered, fixed);
                            // %p takes the texts too: they are pointers.
                            const bool fits =
                                kind == documented ||
                                (documented == Kind::pointer && (kind == Kind::wide || kind == Kind::narrow));
                            EXPECT_EQ(fits, formatted) << static_cast<int>(kind);
                            if (formatted) {
                                EXPECT_EQ(fixed, layered);
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
