#include "quorvex_commandset.h"
#include "entry_map.h"
#include "test_support.h"

#include <cctype>
#include <clocale>
#include <string>
#include <vector>

namespace {

using qtest::EntryMap;
typedef std::vector<std::wstring> Pieces;

// Puts the C runtime back into its start-up locale.
struct LocaleRestorer {
    // Runs as well when a failed ASSERT leaves the test early, so the changed locale cannot reach
    // later tests.
    ~LocaleRestorer() { std::setlocale(LC_ALL, "C"); }
};

TEST(CommandSetInit, TextFormat)
{
    const struct {
        const wchar_t* text;
        EntryMap entries;
    } cases[] = {
        {L"Mode=Fast;Count=3", {{L"count", L"3"}, {L"mode", L"Fast"}}},
        {L"Mode=Fast;Count=3;", {{L"", L""}, {L"count", L"3"}, {L"mode", L"Fast"}}},
        {L"A=1\r\nb = 2", {{L"", L""}, {L"a", L"1"}, {L"b ", L" 2"}}},
        {L"x=1;X=2", {{L"x", L"2"}}},
        {L"Path=a=b;Verbose", {{L"path", L"a=b"}, {L"verbose", L""}}},
        {L"=5", {{L"", L"5"}}},
        {L"", {{L"", L""}}},
        {L"  ;  ", {{L"", L""}}},
        {L"a=1\r", {{L"", L""}, {L"a", L"1"}}},
        {L"a=1\n\nb=2", {{L"", L""}, {L"a", L"1"}, {L"b", L"2"}}},
        {L"a=1;;b=2\r\n", {{L"", L""}, {L"a", L"1"}, {L"b", L"2"}}},
        {L"\t Key\v=\f Value \t", {{L"key\v", L"\f Value"}}},
        {L"\x00C4"
         L"BC=Q\x0130",
         {{L"\x00C4"
           L"bc",
           L"Q\x0130"}}},
        {L"\x0100\x0130\xFF21=1", {{L"\x0100\x0130\xFF21", L"1"}}},
        {L"\x00A0x=1\x00A0", {{L"\x00A0x", L"1\x00A0"}}},
        {L"k=1;=2;K=3;=", {{L"", L""}, {L"k", L"3"}}},
    };
    for (const auto& c : cases) {
        CCommandSet set(c.text);
        EXPECT_EQ(c.entries, set.m_mapEntries) << testing::PrintToString(c.text);
        CCommandSet other;
        other.Init(c.text);
        EXPECT_EQ(c.entries, other.m_mapEntries) << testing::PrintToString(c.text);
    }
}

TEST(CommandSetInit, ReplacesEveryEntry)
{
    CCommandSet set(L"a=1;b=2;c=3");
    // An entry put into the map by the host has to vanish too, so Init must empty the map itself
    // and not just drop the names it parsed earlier.
    set.m_mapEntries[L"host"] = L"entry";
    set.Init(L"B=two");
    EXPECT_EQ((EntryMap{{L"b", L"two"}}), set.m_mapEntries);
}

TEST(CommandSetInit, WideStringStopsAtFirstNulAndStaysUnchanged)
{
    // The explicit length of 11 keeps the NUL and "c=3" in the string; without it the literal
    // would end at the NUL and the test would show nothing.
    std::wstring text(L"a=1;B=2\0c=3", 11);
    const std::wstring before = text;
    CCommandSet constructed(text);
    CCommandSet set(L"old=1");
    set.Init(text);
    EXPECT_EQ(before, text);
    EXPECT_EQ((EntryMap{{L"a", L"1"}, {L"b", L"2"}}), constructed.m_mapEntries);
    EXPECT_EQ((EntryMap{{L"a", L"1"}, {L"b", L"2"}}), set.m_mapEntries);
}

// The text may be one of the table's own values, which Init itself destroys.
TEST(CommandSetInit, TextHeldByTheTableItself)
{
    // With 200 characters the value lies in a heap block of its own, which is freed once the map
    // is emptied. Init therefore has to finish reading, or take a copy, before it clears. The
    // entry k holds "Inner=yyy...", which is itself a valid text.
    const std::wstring tail(200, L'y');
    CCommandSet set((L"k=Inner=" + tail).c_str());
    set.Init(set.m_mapEntries[L"k"].c_str());
    EXPECT_EQ((EntryMap{{L"inner", tail}}), set.m_mapEntries);

    set.Init((L"k=Again=" + tail).c_str());
    // The same again with the string object instead of a pointer; the table was refilled because
    // the first round left no k in it.
    set.Init(set.m_mapEntries[L"k"]);
    EXPECT_EQ((EntryMap{{L"again", tail}}), set.m_mapEntries);
}

TEST(CommandSetInit, NullTextIsTheEmptyText)
{
    // Null gives one entry with an empty name, exactly as "" does, and not an empty map.
    const EntryMap empty{{L"", L""}};
    CCommandSet constructed(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(empty, constructed.m_mapEntries);
    CCommandSet set(L"a=1");
    set.Init(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(empty, set.m_mapEntries);
    EXPECT_EQ(L"", CCommandSet::Trim(static_cast<const wchar_t*>(nullptr)));
}

TEST(CommandSetCopy, CopiesAreIndependent)
{
    CCommandSet original(L"a=1;Long="
                         L"a value too long for the string's own small buffer");
    const EntryMap first = original.m_mapEntries;

    CCommandSet copy(original);
    CCommandSet assigned(L"stale=1;other=2");
    CCommandSet& result = (assigned = original);
    EXPECT_EQ(&assigned, &result);
    EXPECT_EQ(first, copy.m_mapEntries);
    EXPECT_EQ(first, assigned.m_mapEntries);

    original.Init(L"b=2");
    copy.m_mapEntries[L"long"] += L"!";
    EXPECT_EQ(first, assigned.m_mapEntries);
    EXPECT_EQ((EntryMap{{L"b", L"2"}}), original.m_mapEntries);
    assigned = original;
    EXPECT_EQ(first.at(L"long") + L"!", copy.GetValueString(L"LONG", L""));
    EXPECT_EQ(L"2", assigned.GetValueString(L"b", L""));

    CCommandSet& alias = assigned;
    assigned = alias;
    EXPECT_EQ((EntryMap{{L"b", L"2"}}), assigned.m_mapEntries);
}

// Objects, strings and vectors cross the module boundary in both directions:
// the host creates, changes and destroys what the module allocated and the other
// way round.
TEST(CommandSetCopy, HostAndModuleShareTheHeap)
{
    const std::wstring longValue(100, L'v');
    CCommandSet* set = new CCommandSet((L"name=" + longValue).c_str());
    std::wstring value = set->GetValueString(L"name", L"");
    // Growing by 1000 characters makes the host release the buffer that came with the returned
    // string, which works only if both sides use one heap.
    value.append(1000, L'w');
    EXPECT_EQ(longValue + std::wstring(1000, L'w'), value);

    set->m_mapEntries[L"host"] = std::wstring(300, L'h');
    EXPECT_EQ(std::wstring(300, L'H'), set->GetValueStringUpper(L"Host", L""));
    set->Init(L"other=1");

    Pieces pieces = CCommandSet::Split(longValue + L";" + longValue, L";");
    pieces.push_back(std::wstring(500, L'p'));
    // Erasing the first element moves the new string down and destroys one, so strings from both
    // sides are handled in one vector.
    pieces.erase(pieces.begin());
    EXPECT_EQ((Pieces{longValue, std::wstring(500, L'p')}), pieces);

    CCommandSet* copy = new CCommandSet(*set);
    // The copy is queried after the original is gone, so it must own everything it reads.
    delete set;
    EXPECT_EQ(1, copy->GetValueInt(L"other", 0));
    delete copy;
}

TEST(CommandSetSplit, Cases)
{
    // The separators are a set of single characters, except that exactly "\r\n" also takes a \r
    // directly followed by \n as one break. So "a\r\r\n\nb" has three breaks and four pieces,
    // while "\r\n;" or "\n\r" splits at each character. Pieces are trimmed and end at a NUL unless
    // NUL is itself a separator. Empty text gives one empty piece, not an empty list.
    const struct {
        std::wstring text;
        std::wstring separators;
        Pieces pieces;
    } cases[] = {
        {L"a\r\nb", L"\r\n", {L"a", L"b"}},
        {L"a\r\nb", L"\r\n;", {L"a", L"", L"b"}},
        {L"a\r\nb", L"\n\r", {L"a", L"", L"b"}},
        {L"a\n\rb", L"\r\n", {L"a", L"", L"b"}},
        {L"a\r\n", L"\r\n", {L"a", L""}},
        {L"a\r\r\n\nb", L"\r\n", {L"a", L"", L"", L"b"}},
        {L"a\rb\nc", L"\r\n", {L"a", L"b", L"c"}},
        {L" x ; y ", L";", {L"x", L"y"}},
        {L" a;b ", L"", {L"a;b"}},
        {L"", L";", {L""}},
        {L"", L"", {L""}},
        {L";", L";", {L"", L""}},
        {L"a,b;c", L",;", {L"a", L"b", L"c"}},
        {std::wstring(L" a\0b ;c", 7), L";", {L"a", L"c"}},
        {std::wstring(L"a\0b", 3), std::wstring(L"\0", 1), {L"a", L"b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.pieces, CCommandSet::Split(c.text, c.separators))
            << testing::PrintToString(c.text) << " at " << testing::PrintToString(c.separators);
    }
}

TEST(CommandSetTrim, Cases)
{
    // Only the ends are trimmed, so the two blanks inside "a  b" stay. The no-break space and the
    // Unicode spaces U+3000 and U+2028 do not count as white space here.
    const struct {
        std::wstring text;
        std::wstring trimmed;
    } cases[] = {
        {L"", L""},
        {L"x", L"x"},
        {L" \t  \t", L""},
        {L"\t\n\v\f\r x y \r\f\v\n\t", L"x y"},
        {L"\x00A0x\x00A0", L"\x00A0x\x00A0"},
        {L"\x3000x\x2028", L"\x3000x\x2028"},
        {L"  a  b  ", L"a  b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.trimmed, CCommandSet::Trim(c.text.c_str())) << testing::PrintToString(c.text);
        EXPECT_EQ(c.trimmed, CCommandSet::Trim(c.text)) << testing::PrintToString(c.text);
    }
    // The text ends at the NUL, and the blank before it then becomes a trailing one and is
    // trimmed.
    EXPECT_EQ(L"a", CCommandSet::Trim(std::wstring(L" a \0 b", 6)));
}

// White space, name lowering and upper-casing follow the runtime's classification
// under whatever locale is set; characters from 256 up never take part.
void CheckCharacterClasses(bool defaultLocale)
{
    CCommandSet set;
    for (int code = 1; code < 256; ++code) {
        const wchar_t c = static_cast<wchar_t>(code);
        const bool space = std::isspace(code) != 0;
        EXPECT_EQ(space ? L"" : std::wstring(1, c), CCommandSet::Trim(std::wstring(1, c))) << code;
        if (defaultLocale) {
            EXPECT_EQ((code >= 9 && code <= 13) || code == 32, space) << code;
        }

        if (c != L'\r' && c != L'\n' && c != L';' && c != L'=') {
            set.Init((L"Q" + std::wstring(1, c) + L"Q=1").c_str());
            const wchar_t lower = static_cast<wchar_t>(static_cast<unsigned char>(std::tolower(code)));
            EXPECT_EQ((EntryMap{{L"q" + std::wstring(1, lower) + L"q", L"1"}}), set.m_mapEntries) << code;
            if (defaultLocale) {
                EXPECT_EQ(code >= 'A' && code <= 'Z' ? c + 32 : c, lower) << code;
            }
        }

        const wchar_t upper = static_cast<wchar_t>(static_cast<unsigned char>(std::toupper(code)));
        EXPECT_EQ(std::wstring(1, upper), set.GetValueStringUpper(L"missing", std::wstring(1, c).c_str()))
            << code;
        if (defaultLocale) {
            EXPECT_EQ(code >= 'a' && code <= 'z' ? c - 32 : c, upper) << code;
        }
    }
    for (wchar_t c : {L'\x0100', L'\x0130', L'\x0131', L'\x0161', L'\x2028', L'\x3000', L'\xFEFF', L'\xFF41'}) {
        const std::wstring text(1, c);
        EXPECT_EQ(text, CCommandSet::Trim(text)) << int(c);
        set.Init((text + L"=1").c_str());
        EXPECT_EQ(1u, set.m_mapEntries.count(text)) << int(c);
        EXPECT_EQ(text, set.GetValueStringUpper(L"missing", text.c_str())) << int(c);
    }
}

TEST(CommandSetLocale, DefaultLocale)
{
    CheckCharacterClasses(true);
}

TEST(CommandSetLocale, FollowsTheRuntimesLocale)
{
    LocaleRestorer restore;
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, ".1252"));
    CCommandSet set(L"\x00C4"
                    L"BC=\x00E4");
    EXPECT_EQ((EntryMap{{L"\x00E4"
                         L"bc",
                         L"\x00E4"}}),
              set.m_mapEntries);
    EXPECT_EQ(L"\x00E4", set.GetValueString(L"\x00C4"
                                            L"bc",
                                            L""));
    EXPECT_EQ(L"\x00C4", set.GetValueStringUpper(L"\x00E4"
                                                 L"BC",
                                                 L""));
    CheckCharacterClasses(false);
}

}  // namespace
