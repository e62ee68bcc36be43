#include "host_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

// The runtime's one-pass formatter over the same format and arguments.
#define EXPECT_FORMAT_AS_RUNTIME(s, ...) \
    do { \
        wchar_t expected[2048]; \
        int n = _snwprintf(expected, 2048, __VA_ARGS__); \
        ASSERT_GE(n, 0); \
        (s).Format(__VA_ARGS__); \
        EXPECT_EQ(std::wstring(expected, n), static_cast<const wchar_t*>(s)); \
        EXPECT_EQ(n, (s).GetLength()); \
    } while (0)

TEST(StringFormat, MatchesTheRuntimeFormatter)
{
    CString s;
    EXPECT_FORMAT_AS_RUNTIME(s, L"%d-%s", 42, L"ab");
    EXPECT_FORMAT_AS_RUNTIME(s, L"%s|%S|%ls|%hs", L"wide", "narrow", L"l", "h");
    EXPECT_FORMAT_AS_RUNTIME(s, L"%c%C%%", L'w', 'n');
    EXPECT_FORMAT_AS_RUNTIME(s, L"%5.2f|%-8d|%08x|%I64d|%e", 3.14159, -17, 0xBEEFu, -1234567890123LL, 1e-300);
    EXPECT_FORMAT_AS_RUNTIME(s, L"%.*f|%*d", 3, 2.5, 6, 12);
    EXPECT_FORMAT_AS_RUNTIME(s, L"%u %ld %g %p", 4000000000u, -5L, 0.0001, reinterpret_cast<void*>(0x1234));
    EXPECT_FORMAT_AS_RUNTIME(s, L"no conversions at all");
    EXPECT_FORMAT_AS_RUNTIME(s, L"%s", std::wstring(1500, L'z').c_str());
    EXPECT_FORMAT_AS_RUNTIME(s, L"%s", L"");
    // Non-finite values keep the runtime's own texts here.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FORMAT_AS_RUNTIME(s, L"%f|%.2f|%e|%g|%.0f", inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                             -inf, -std::numeric_limits<double>::quiet_NaN());
}

enum class Small : unsigned char {
    value = 7
};
enum class Signed16 : short {
    value = -3
};
enum class Wide : long long {
    value = -5000000000LL
};
enum Plain {
    plain = 9
};
// A scoped enumeration beside bytes of its own, as a member of a record sits.
struct SmallRecord {
    Small small;
    unsigned char neighbours[3];
};

[[gnu::noinline]] void DirtyTheStack()
{
    volatile unsigned char junk[256];
    for (volatile unsigned char& b : junk)
        b = 0xAA;
}

// A scoped enumeration is not promoted on its way through the variable argument
// list: the runtime would read the bytes beside it.
[[gnu::noinline]] void FormatEnumerations(CString& s, const SmallRecord& record, Signed16 signed16)
{
    DirtyTheStack();
    s.Format(L"%d|%d|%d|%I64d|%d", record.small, signed16, Small::value, Wide::value, plain);
}

TEST(StringFormat, EnumerationsGoAsTheirUnderlyingType)
{
    const SmallRecord record = {Small::value, {0xAA, 0xBB, 0xCC}};
    CString s;
    FormatEnumerations(s, record, Signed16::value);
    EXPECT_STREQ(L"7|-3|7|-5000000000|9", s);
}

TEST(StringFormat, CapacityFromTheMeasuredLength)
{
    CString s;
    s.Format(L"%d-%s", 42, L"ab");
    EXPECT_STREQ(L"42-ab", s);
    EXPECT_EQ(5, s.GetLength());
    EXPECT_EQ(512, s.m_nCapacity);

    s.Format(L"%600d", 1);
    EXPECT_EQ(600, s.GetLength());
    EXPECT_EQ(1024, s.m_nCapacity);
    const wchar_t* buffer = s;
    s.Format(L"%s", L"abc");
    EXPECT_STREQ(L"abc", s);
    EXPECT_EQ(1024, s.m_nCapacity);
    EXPECT_EQ(buffer, static_cast<const wchar_t*>(s));

    // 511 characters need 512 slots: the 512 buffer is not enough by the rule's
    // strict comparison, so it is replaced by another of 512.
    CString t;
    t.Format(L"%s", L"x");
    const wchar_t* small = t;
    t.Format(L"%511d", 9);
    EXPECT_EQ(511, t.GetLength());
    EXPECT_EQ(512, t.m_nCapacity);
    EXPECT_NE(small, static_cast<const wchar_t*>(t));
    t.Format(L"%512d", 9);
    EXPECT_EQ(512, t.GetLength());
    EXPECT_EQ(1024, t.m_nCapacity);
}

TEST(StringFormat, EmptyResultHoldsAnEmptyBuffer)
{
    CString s;
    s.Format(L"");
    ASSERT_NE(nullptr, static_cast<const wchar_t*>(s));
    EXPECT_EQ(0, s.GetLength());
    EXPECT_EQ(512, s.m_nCapacity);

    s.Format(L"%s", L"");
    EXPECT_STREQ(L"", s);
}

TEST(StringFormat, FailedMeasureLeavesAnEmptyText)
{
    // The runtime cannot count a text longer than INT_MAX characters.
    CString none;
    none.Format(L"%*d%*d", INT_MAX, 1, 100, 1);
    ASSERT_NE(nullptr, static_cast<const wchar_t*>(none));
    EXPECT_EQ(0, none.GetLength());
    EXPECT_EQ(512, none.m_nCapacity);

    CString held(L"old text");
    held.Format(L"%*d%*d", INT_MAX, 1, 100, 1);
    EXPECT_STREQ(L"", held);
    EXPECT_EQ(512, held.m_nCapacity);
}

// Every argument, and the format, may point into the string's own text: the
// result is made from the text they held when the call began.
TEST(StringFormat, OverItsOwnText)
{
    struct Case {
        const char* name;
        std::wstring before;
        std::function<void(CString& s)> format;
        std::wstring after;
    };
    const std::wstring digits = L"0123456789";
    const std::wstring big(300000, L'x');
    const std::wstring mid(2000, L'm');
    const Case cases[] = {
        {"both arguments the whole text", L"abc",
         [](CString& s) { s.Format(L"%s-%s", static_cast<const wchar_t*>(s), static_cast<const wchar_t*>(s)); },
         L"abc-abc"},
        {"an argument inside the text", digits,
         [](CString& s) {
             s.Format(L"%s%s", static_cast<const wchar_t*>(s) + 5, static_cast<const wchar_t*>(s));
         },
         L"567890123456789"},
        {"the format itself", L"%d and %s", [](CString& s) { s.Format(s, 7, L"x"); }, L"7 and x"},
        {"a text that needs a larger buffer", big,
         [](CString& s) { s.Format(L"%s%s", static_cast<const wchar_t*>(s), static_cast<const wchar_t*>(s)); },
         big + big},
        {"a long text in a buffer that stays", mid,
         [](CString& s) {
             s.Format(L"%.1000s|%s", static_cast<const wchar_t*>(s) + 500, static_cast<const wchar_t*>(s));
         },
         std::wstring(1000, L'm') + L"|" + mid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString s(c.before.c_str());
        c.format(s);
        EXPECT_EQ(c.after, std::wstring(s));
        // The capacity is the one the measured length gives a fresh string, or the old one if larger.
        const int fresh = (static_cast<int>(c.after.size()) + 1 + 511) / 512 * 512;
        const int held = (static_cast<int>(c.before.size()) + 1 + 511) / 512 * 512;
        EXPECT_EQ(held > static_cast<int>(c.after.size()) + 1 ? held : fresh, s.m_nCapacity);
    }
}

// A buffer that stays is written up to the new terminator and no further, and
// keeps its address.
TEST(StringFormat, OverItsOwnTextWritesOnlyTheResult)
{
    const wchar_t kPoison = 0xCCCC;
    for (int length : {3, 700}) {
        SCOPED_TRACE(length);
        HostString s;
        s.AllocBeforeWrite(3000);
        ASSERT_EQ(3072, s.m_nCapacity);
        std::fill(s.m_pszBuffer, s.m_pszBuffer + s.m_nCapacity, kPoison);
        std::fill(s.m_pszBuffer, s.m_pszBuffer + length, L'a');
        s.m_pszBuffer[length] = L'\0';
        const wchar_t* buffer = s;
        s.Format(L"%s-%s", static_cast<const wchar_t*>(s), static_cast<const wchar_t*>(s));
        const int written = 2 * length + 2;
        EXPECT_EQ(buffer, static_cast<const wchar_t*>(s));
        EXPECT_EQ(3072, s.m_nCapacity);
        EXPECT_EQ(std::wstring(length, L'a') + L"-" + std::wstring(length, L'a'), s.Text());
        EXPECT_EQ(s.m_pszBuffer + s.m_nCapacity,
                  std::find_if(s.m_pszBuffer + written, s.m_pszBuffer + s.m_nCapacity,
                               [&](wchar_t c) { return c != kPoison; }));
    }
}

struct ValueCase {
    double value;
    int width;
    int decimals;
    const wchar_t* text;
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(StringFormatValue, Examples)
{
    const ValueCase cases[] = {
        {3.14159, 10, 3, L"3.142"},
        {3.14159, 4, 3, L"3.14"},
        {-3.14159, 4, 3, L"-3.14"},
        {7.25, -4, 2, L"7.25"},
        {12345.678, 3, 2, L"12346"},
        {1.7, 0, 3, L"2"},
        {-0.001, 10, 2, L"-0.00"},
        {-0.0, 10, 2, L"0.00"},
        {5.0, 10, 0, L"5"},
        {0.0, 1, 5, L"0"},
        {99.96, 4, 2, L"100"},
        {99.94, 4, 2, L"99.9"},
        {-2.5, INT_MIN, 1, L"-2.5"},
        {1.0, INT_MAX, 3, L"1.000"},
        // A negative count of decimals is taken as 0.
        {3.7, 10, -1, L"4"},
        {-3.7, 10, INT_MIN, L"-4"},
        // Non-finite values are named, whatever the width and the decimals.
        {kInf, 1, 3, L"inf"},
        {kNaN, 10, 2, L"nan"},
        {-kInf, 10000, 2, L"-inf"},
        {-kNaN, 0, 0, L"nan"},
        {kInf, INT_MIN, -5, L"inf"},
        {-kInf, 0, 200, L"-inf"},
        {kNaN, INT_MAX, INT_MAX, L"nan"},
    };
    for (const ValueCase& c : cases) {
        CString s;
        s.FormatValue(c.value, c.width, c.decimals);
        EXPECT_STREQ(c.text, s) << c.value << " " << c.width << " " << c.decimals;
    }
    // The most decimals that fit the 80 characters of an attempt, and one fewer,
    // are given exactly when the width allows them.
    for (int decimals : {76, 77}) {
        CString s;
        s.FormatValue(0.5, 100, decimals);
        EXPECT_EQ(decimals + 2, s.GetLength()) << decimals;
    }
}

// The text of FormatValue built from its rules with the runtime's one-pass
// formatter: the first precision from nDecimals down whose digits fit the
// width and the 79 characters of the working area, else the text without
// decimals in full; a minus sign in front for values below zero. Infinities
// and NaN by their names.
std::wstring ReferenceValue(double value, int width, int decimals)
{
    if (std::isnan(value))
        return L"nan";
    if (std::isinf(value))
        return value < 0 ? L"-inf" : L"inf";
    const long long limit = std::llabs(static_cast<long long>(width));
    wchar_t buffer[512];
    std::wstring text;
    for (int p = decimals > 0 ? decimals : 0; p >= 0; --p) {
        int n = _snwprintf(buffer, 512, L"%.*f", p, std::fabs(value));
        text.assign(buffer, n);
        if (n <= 79 && n <= limit)
            break;
    }
    return value < 0 ? L"-" + text : text;
}

TEST(StringFormatValue, AgreesWithItsRulesOnRandomValues)
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 90);
    std::uniform_int_distribution<int> width(-30, 100);
    std::uniform_int_distribution<int> decimals(-3, 25);
    CString s;
    for (int i = 0; i < 4000; ++i) {
        double value = mantissa(random) * std::pow(10.0, exponent(random));
        if (i % 50 == 0)
            value = std::round(value);
        if (i % 100 == 1)
            value = i % 300 == 1 ? kNaN : i % 300 == 101 ? kInf : -kInf;
        int w = width(random);
        int d = decimals(random);
        s.FormatValue(value, w, d);
        ASSERT_EQ(ReferenceValue(value, w, d), static_cast<const wchar_t*>(s))
            << value << " width " << w << " decimals " << d;
    }
}

TEST(StringFormatValue, NumbersBeyondTheWorkingArea)
{
    const double values[] = {
        1e79, 1e80,  -1e80, 1.5e200, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        kInf, -kInf, kNaN};
    for (double value : values) {
        for (int decimals : {0, 2, 200}) {
            CString s;
            s.FormatValue(value, 100, decimals);
            EXPECT_EQ(ReferenceValue(value, 100, decimals), static_cast<const wchar_t*>(s)) << value;
        }
    }
    CString s;
    s.FormatValue(-std::numeric_limits<double>::max(), 5, 3);
    EXPECT_EQ(310, s.GetLength());
    EXPECT_EQ(L'-', s.m_pszBuffer[0]);
    EXPECT_EQ(512, s.m_nCapacity);
}

TEST(StringFormatValue, ReusesTheBuffer)
{
    CString s(std::wstring(700, L'x').c_str());
    const wchar_t* buffer = s;
    s.FormatValue(2.0, 5, 1);
    EXPECT_STREQ(L"2.0", s);
    EXPECT_EQ(buffer, static_cast<const wchar_t*>(s));
    EXPECT_EQ(1024, s.m_nCapacity);
}

// The names of non-finite values follow the length and buffer rules of any
// other text: a new string gets 512 characters, a large buffer is kept.
TEST(StringFormatValue, NamesTakeTheBufferRules)
{
    const struct {
        double value;
        const wchar_t* text;
    } cases[] = {{kInf, L"inf"}, {-kInf, L"-inf"}, {kNaN, L"nan"}};
    for (const auto& c : cases) {
        CString fresh;
        fresh.FormatValue(c.value, 2, 6);
        EXPECT_STREQ(c.text, fresh);
        EXPECT_EQ(static_cast<int>(std::wcslen(c.text)), fresh.GetLength());
        EXPECT_EQ(512, fresh.m_nCapacity);

        CString held(std::wstring(700, L'x').c_str());
        const wchar_t* buffer = held;
        held.FormatValue(c.value, 2, 6);
        EXPECT_STREQ(c.text, held);
        EXPECT_EQ(buffer, static_cast<const wchar_t*>(held));
        EXPECT_EQ(1024, held.m_nCapacity);
        // The name fills exactly its characters and the terminator.
        EXPECT_EQ(L'x', held.m_pszBuffer[std::wcslen(c.text) + 1]);
    }
}

}  // namespace
