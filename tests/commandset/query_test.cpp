#include "quorvex_commandset.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

class CommandSetQuery : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test may call Init on this set freely.
    // The last piece keeps its inner blanks and is stored under "gap " with the value " 4". There
    // is no trailing semicolon, hence no entry with an empty name.
    CCommandSet m_set{L"Mode=Fast;Count=3;Scale=1,5;Flag;Gap = 4"};
};

TEST_F(CommandSetQuery, Strings)
{
    // The upper-case query also converts the default, so "abc" comes back as "ABC". The letters
    // U+00E4 and U+0101 stay as they are in the start-up locale.
    const struct {
        const wchar_t* name;
        const wchar_t* defaultValue;
        const wchar_t* value;
        const wchar_t* upper;
    } cases[] = {
        {L"MODE", L"x", L"Fast", L"FAST"},
        {L"mode", L"x", L"Fast", L"FAST"},
        {L"Mode ", L"x", L"x", L"X"},
        {L" mode", L"x", L"x", L"X"},
        {L"missing", L"abc", L"abc", L"ABC"},
        {L"missing", L"Keep Case", L"Keep Case", L"KEEP CASE"},
        {L"missing", L" \x00E4\x0101 ", L" \x00E4\x0101 ", L" \x00E4\x0101 "},
        {L"flag", L"x", L"", L""},
        {L"gap", L"x", L"x", L"X"},
        {L"GAP ", L"x", L" 4", L" 4"},
        {L"", L"d", L"d", L"D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, m_set.GetValueString(c.name, c.defaultValue)) << testing::PrintToString(c.name);
        EXPECT_EQ(c.upper, m_set.GetValueStringUpper(c.name, c.defaultValue)) << testing::PrintToString(c.name);
    }
}

TEST_F(CommandSetQuery, Numbers)
{
    EXPECT_EQ(3, m_set.GetValueInt(L"count", 9));
    // Flag exists with an empty value, so the result is 0 and not the default 9.
    EXPECT_EQ(0, m_set.GetValueInt(L"flag", 9));
    EXPECT_EQ(9, m_set.GetValueInt(L"missing", 9));
    EXPECT_EQ(9, m_set.GetValueInt(L"gap", 9));
    EXPECT_EQ(4, m_set.GetValueInt(L"gap ", 9));
    // A decimal comma is read like a point, so "1,5" gives 1.5.
    EXPECT_EQ(1.5f, m_set.GetValueFloat(L"scale", 2.0f));
    EXPECT_EQ(0.0f, m_set.GetValueFloat(L"mode", 2.0f));
    EXPECT_EQ(2.0f, m_set.GetValueFloat(L"missing", 2.0f));
    EXPECT_EQ(-7.25f, m_set.GetValueFloat(L"Missing", -7.25f));
}

TEST_F(CommandSetQuery, EmptyNameAndNames)
{
    EXPECT_EQ(L"d", m_set.GetValueString(L"", L"d"));
    // The trailing semicolon creates an entry with empty name and value, so the default no longer
    // applies.
    m_set.Init(L"a=1;");
    EXPECT_EQ(L"", m_set.GetValueString(L"", L"d"));
    for (int index : {0, 1, -1, INT_MAX, INT_MIN})
        EXPECT_EQ(L"", m_set.GetName(index)) << index;
}

TEST_F(CommandSetQuery, NullPointersAreEmptyTexts)
{
    EXPECT_EQ(L"x", m_set.GetValueString(nullptr, L"x"));
    EXPECT_EQ(L"", m_set.GetValueString(L"missing", nullptr));
    EXPECT_EQ(L"", m_set.GetValueStringUpper(nullptr, nullptr));
    EXPECT_EQ(5, m_set.GetValueInt(nullptr, 5));
    EXPECT_EQ(5.0f, m_set.GetValueFloat(nullptr, 5.0f));

    // The first, empty piece stores an empty value under the empty name, and the second replaces
    // it with "Empty 7,5". A null name then finds that entry, and its integer is 0 because the
    // text starts with a letter.
    m_set.Init(L";=Empty 7,5");
    EXPECT_EQ(L"Empty 7,5", m_set.GetValueString(nullptr, nullptr));
    EXPECT_EQ(L"EMPTY 7,5", m_set.GetValueStringUpper(nullptr, L"x"));
    EXPECT_EQ(0, m_set.GetValueInt(nullptr, 5));
    EXPECT_EQ(L"Fast", CCommandSet(L"Mode=Fast").GetValueString(L"mode", nullptr));
}

TEST(CommandSetConversion, Values)
{
    const struct {
        const wchar_t* stored;
        int integer;
        float number;
    } cases[] = {
        {L"42", 42, 42.0f},    {L" 7", 7, 7.0f},      {L"-3", -3, -3.0f},
        {L"+8", 8, 8.0f},      {L"12abc", 12, 12.0f}, {L"1,5", 1, 1.5f},
        {L"2.25", 2, 2.25f},   {L"1.000,5", 1, 1.0f}, {L"1,000.5", 1, 1.0f},
        {L"1,5e2", 1, 150.0f}, {L"1,2,3", 1, 1.2f},   {L"-0,125E+1x", 0, -1.25f},
        {L"\t 5", 5, 5.0f},    {L"abc", 0, 0.0f},     {L"", 0, 0.0f},
        {L"- 1", 0, 0.0f},     {L"0.1", 0, 0.1f},     {L"3.4028234e38", 3, 3.4028234e38f},
    };
    for (const auto& c : cases) {
        CCommandSet set((std::wstring(L"V=") + c.stored).c_str());
        ASSERT_EQ(c.stored, set.GetValueString(L"v", L"missing"));
        EXPECT_EQ(c.integer, set.GetValueInt(L"v", 99)) << testing::PrintToString(c.stored);
        EXPECT_EQ(c.number, set.GetValueFloat(L"v", 99.0f)) << testing::PrintToString(c.stored);
    }
}

// Beyond the range of the result type, and for forms other than plain decimals,
// the runtime's conversions decide; a number too large for float becomes an
// infinity of its sign.
TEST(CommandSetConversion, OutOfRange)
{
    for (const wchar_t* stored : {L"2147483647", L"2147483648", L"-2147483649", L"99999999999999999999"}) {
        CCommandSet set((std::wstring(L"v=") + stored).c_str());
        // The expected value is taken from the runtime, so the test does not fix what an
        // overflowing number becomes.
        EXPECT_EQ(_wtoi(stored), set.GetValueInt(L"v", 0)) << testing::PrintToString(stored);
    }
    // The values 1e39 and -1.5e300 fit a double and overflow only when narrowed to float, whereas
    // 1e400 is too large for a double as well. At the other end 1e-50 is below the smallest float
    // and becomes 0.
    CCommandSet set(L"big=1e39;small=-1,5e300;huge=1e400;tiny=1e-50");
    EXPECT_TRUE(std::isinf(set.GetValueFloat(L"big", 0.0f)));
    EXPECT_GT(set.GetValueFloat(L"big", 0.0f), 0.0f);
    EXPECT_TRUE(std::isinf(set.GetValueFloat(L"small", 0.0f)));
    EXPECT_LT(set.GetValueFloat(L"small", 0.0f), 0.0f);
    EXPECT_EQ(static_cast<float>(_wtof(L"1e400")), set.GetValueFloat(L"huge", 0.0f));
    EXPECT_EQ(0.0f, set.GetValueFloat(L"tiny", 1.0f));

    for (const wchar_t* stored : {L"0x1A", L"inf", L"-Infinity", L"nan", L"1e+"}) {
        CCommandSet other((std::wstring(L"v=") + stored).c_str());
        const float expected = static_cast<float>(_wtof(stored));
        const float actual = other.GetValueFloat(L"v", 99.0f);
        // NaN compares unequal to itself, so two NaN results need their own test.
        EXPECT_TRUE(actual == expected || (std::isnan(actual) && std::isnan(expected)))
            << testing::PrintToString(stored) << " gave " << actual << ", the runtime " << expected;
    }
}

// A query copies what it reads: changing a returned string leaves the table alone.
TEST(CommandSetConversion, QueriesLeaveTheTableAlone)
{
    CCommandSet set(L"Name=Some Value,5;Other=1");
    // A full copy, so that a change to any name or value shows in the comparison at the end.
    const auto before = set.m_mapEntries;
    std::wstring value = set.GetValueString(L"name", L"");
    value[0] = L'X';
    set.GetValueStringUpper(L"NAME", L"");
    set.GetValueFloat(L"name", 0.0f);
    set.GetValueInt(L"other", 0);
    EXPECT_EQ(before, set.m_mapEntries);
}

// Queries only read the table, so threads may share one object that nobody changes.
TEST(CommandSetThreads, ConcurrentQueriesOnOneObject)
{
    std::wstring text;
    for (int i = 0; i < 500; ++i)
        text += L"Key" + std::to_wstring(i) + L"=" + std::to_wstring(i) + L"," + std::to_wstring(i % 10) + L";";
    CCommandSet set(text.c_str());
    const auto before = set.m_mapEntries;
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&set, &failures, t] {
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 500; ++i) {
                    const std::wstring name = (t % 2 ? L"KEY" : L"key") + std::to_wstring(i);
                    const std::wstring value = std::to_wstring(i) + L"," + std::to_wstring(i % 10);
                    failures[t] += set.GetValueInt(name.c_str(), -1) != i;
                    failures[t] += set.GetValueString(name.c_str(), L"") != value;
                    const float number =
                        static_cast<float>(std::stod(std::to_wstring(i) + L"." + std::to_wstring(i % 10)));
                    failures[t] += set.GetValueFloat(name.c_str(), -1.0f) != number;
                    failures[t] += set.GetValueInt(L"missing", -7) != -7;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(failures.size(), 0), failures);
    EXPECT_EQ(before, set.m_mapEntries);
}

}  // namespace
