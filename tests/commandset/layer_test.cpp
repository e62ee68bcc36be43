// The command sets' layer: tables made from views, and lookups by views whose
// optional answers tell a missing name from a present one.
#include "quorvex/commandset.hpp"
#include "test_support.h"

#include <optional>
#include <string>

static_assert(QUORVEX_HAS_SPAN, "the test programs are C++20 hosts, so they reach the layer's C++20 parts");

namespace {

using namespace std::string_view_literals;

// Each view gives the table that the fixed constructor makes of the text it stands for.
TEST(LayerCommandSet, ViewsOfTexts)
{
    struct Case {
        std::wstring_view text;
        const wchar_t* read;  // the text that the view stands for
        bool hasLast;
    };
    const std::wstring longer = L"a=1;last=2;more=3";
    const Case cases[] = {
        {L"a=1;last=2"sv, L"a=1;last=2", true},
        {std::wstring_view(longer).substr(0, 10), L"a=1;last=2", true},  // not terminated: its characters only
        {L"a=1;last=2\0more=3"sv, L"a=1;last=2", true},                  // read up to the first NUL
        {L"\0last=2"sv, L"", false},
        {L""sv, L"", false},
        {std::wstring_view(), L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " characters");
        const CCommandSet expected(c.read);
        const CCommandSet made = quorvex::make_command_set(c.text);
        EXPECT_EQ(expected.m_mapEntries, made.m_mapEntries);
        CCommandSet replaced(L"old=1");
        quorvex::init(replaced, c.text);
        EXPECT_EQ(expected.m_mapEntries, replaced.m_mapEntries);
        EXPECT_EQ(c.hasLast, quorvex::value(made, L"last").has_value());
        EXPECT_FALSE(quorvex::value(made, L"more").has_value());
    }
}

TEST(LayerCommandSet, OptionalAnswersTellMissingFromDefault)
{
    const CCommandSet set(L"Mode=Fast;Empty=;Count=3;Word=abc;Scale=1,5;?=q");
    EXPECT_EQ(L"Fast", quorvex::value(set, L"MODE"));
    EXPECT_EQ(L"", quorvex::value(set, L"empty"));  // present with the empty value
    EXPECT_EQ(std::nullopt, quorvex::value(set, L"depth"));
    EXPECT_EQ(L"q", quorvex::value(set, L"?"));
    const std::wstring names = L"countless";
    EXPECT_EQ(L"3", quorvex::value(set, std::wstring_view(names).substr(0, 5)));  // not terminated
    EXPECT_EQ(std::nullopt, quorvex::value(set, L"count\0less"sv));               // no name holds a NUL
    EXPECT_EQ(std::nullopt, quorvex::value(set, L""));

    EXPECT_EQ(3, quorvex::value_int(set, L"count"));
    EXPECT_EQ(0, quorvex::value_int(set, L"word"));  // present, not a number
    EXPECT_EQ(0, quorvex::value_int(set, L"empty"));
    EXPECT_EQ(std::nullopt, quorvex::value_int(set, L"depth"));
    EXPECT_EQ(std::nullopt, quorvex::value_int(set, L"count\0"sv));
    EXPECT_EQ(1.5f, quorvex::value_float(set, L"scale"));
    EXPECT_EQ(0.0f, quorvex::value_float(set, L"word"));
    EXPECT_EQ(std::nullopt, quorvex::value_float(set, L"depth"));

    // An entry with the empty name is found by the empty name.
    const CCommandSet unnamed(L"=7");
    EXPECT_EQ(7, quorvex::value_int(unnamed, L""));
}

}  // namespace
