// quorvex::format in a C++17 host, which has no consteval: every format is
// checked when the call runs. This file is compiled as C++17, beside the C++20
// files of the same program.
#include "quorvex/string.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

static_assert(__cplusplus == 201703L && !QUORVEX_HAS_CONSTEVAL, "this file is compiled as C++17");

namespace {

TEST(LayerFormatCxx17, LiteralFormatsAreCheckedWhenTheCallRuns)
{
    CString s;
    EXPECT_STREQ(L"42-ab 4294967298", quorvex::format(s, L"%d-%s %I64d", 42, L"ab", 0x100000002LL));
    EXPECT_FALSE(quorvex::basic_format_string<int>(L"%d").checked());
    EXPECT_EQ(L"        9|9.000000000|19" + std::wstring(17, L' ') + L"|",
              static_cast<const wchar_t*>(quorvex::format(s, L"%9d|%.9f|%-19d|", 9, 9.0, 19)));

    struct Case {
        const char* reason;
        void (*call)(CString&);
    };
    const Case cases[] = {
        {"take an integer argument", [](CString& t) { quorvex::format(t, L"%d", 1.5); }},
        {"take a wide text", [](CString& t) { quorvex::format(t, L"%s", "narrow"); }},
        {"needs the size prefix ll or I64", [](CString& t) { quorvex::format(t, L"%d|%d", 1LL, 2); }},
        {"more conversions than arguments", [](CString& t) { quorvex::format(t, L"%d %d", 1); }},
        {"%n is refused", [](CString& t) { quorvex::format(t, L"%n", &t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        s = L"kept";
        try {
            c.call(s);
            ADD_FAILURE() << "no format_error";
        } catch (const quorvex::format_error& error) {
            EXPECT_NE(nullptr, std::strstr(error.what(), c.reason)) << error.what();
        }
        EXPECT_STREQ(L"kept", s);
    }
}

}  // namespace
