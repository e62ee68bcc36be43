// The parser against a small reference written straight from the format rules
// (default locale), over random texts from a fixed seed.
#include "quorvex_commandset.h"
#include "entry_map.h"
#include "test_support.h"

#include <cwctype>
#include <random>
#include <string>
#include <vector>

namespace {

using qtest::EntryMap;
typedef std::vector<std::wstring> Pieces;

// Only the ASCII blanks count: a no-break space (0xA0) or an ideographic space (0x3000) stays part
// of the text.
bool IsBlank(wchar_t c)
{
    return (c >= 9 && c <= 13) || c == 32;
}

std::wstring ReferenceTrim(std::wstring text)
{
    // The text ends at its first null character. Without one, find gives npos and substr keeps
    // everything.
    text = text.substr(0, text.find(L'\0'));
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    return text.substr(first);
}

// Each separator ends a piece and the rest forms the last one, so an empty text gives one empty
// piece. CR LF counts as a single break only if the separators are exactly "\r\n": "a\r\nb" then
// gives "a" and "b", but with "\n\r" an empty piece comes between them.
Pieces ReferenceSplit(const std::wstring& text, const std::wstring& separators)
{
    const bool crLfIsOne = separators == L"\r\n";
    Pieces pieces;
    std::wstring piece;
    for (size_t i = 0; i < text.size(); ++i) {
        if (separators.find(text[i]) == std::wstring::npos) {
            piece += text[i];
            continue;
        }
        pieces.push_back(ReferenceTrim(piece));
        piece.clear();
        if (crLfIsOne && text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            ++i;
    }
    pieces.push_back(ReferenceTrim(piece));
    return pieces;
}

// Only A to Z are folded, so a letter such as 0xC4 keeps its case in the stored name.
std::wstring ReferenceLower(std::wstring name)
{
    for (wchar_t& c : name) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c + 32);
    }
    return name;
}

EntryMap ReferenceParse(const std::wstring& text)
{
    EntryMap entries;
    std::wstring piece;
    // Trimming comes before the cut at the first '=', so blanks next to that sign survive: " Ab =
    // 1 " is stored as name "ab " with value " 1". A piece without '=' gets an empty value, an
    // empty piece gets an empty name, and a repeated name keeps its last value.
    auto store = [&] {
        const std::wstring trimmed = ReferenceTrim(piece);
        const size_t equals = trimmed.find(L'=');
        const std::wstring name = trimmed.substr(0, equals);
        entries[ReferenceLower(name)] = equals == std::wstring::npos ? L"" : trimmed.substr(equals + 1);
        piece.clear();
    };
    for (wchar_t c : text) {
        if (c == L'\r' || c == L'\n' || c == L';')
            store();
        else
            piece += c;
    }
    store();
    return entries;
}

// Decimal reading as the integer query does it, for numbers that fit in an int;
// false for longer digit runs. The conversion skips leading white space by the
// runtime's wide classification, which also knows blanks beyond 255.
bool ReferenceInt(const std::wstring& value, int& result)
{
    size_t i = 0;
    while (i < value.size() && std::iswspace(value[i]))
        ++i;
    const bool negative = i < value.size() && value[i] == L'-';
    if (i < value.size() && (value[i] == L'-' || value[i] == L'+'))
        ++i;
    int number = 0;
    // Nine digits reach at most 999999999, which fits in an int; a tenth digit, leading zeros
    // included, gives up. Reading stops at the first other character, so "-12x" gives -12 and a
    // value without digits gives 0.
    for (int digits = 0; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i, ++digits) {
        if (digits == 9)
            return false;
        number = number * 10 + (value[i] - L'0');
    }
    result = negative ? -number : number;
    return true;
}

// Random text over characters that matter to the format, and a few that must not.
class TextSource {
public:
    explicit TextSource(unsigned seed) : m_random(seed) {}

    std::wstring Text(const std::wstring& alphabet, size_t maxLength)
    {
        std::wstring text(Below(maxLength + 1), L' ');
        for (wchar_t& c : text)
            c = alphabet[Below(alphabet.size())];
        return text;
    }
    // The bound must be at least 1, as 0 would wrap round to the largest size_t. Every call
    // advances the generator, so adding or reordering draws changes all later texts.
    size_t Below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(m_random); }

private:
    std::mt19937 m_random;
};

// A character listed twice is drawn twice as often, which makes separators and blanks more
// frequent.
const std::wstring kEntryAlphabet = L"aAbBzZ09-+,.e=;;\r\n\n  \t\v\f\x00A0\x00C4\x00E4\x0100\x0130\x3000";

TEST(CommandSetModel, InitAndLookupsMatchTheReference)
{
    TextSource source(20240611);
    CCommandSet set;
    for (int round = 0; round < 3000; ++round) {
        const std::wstring text = source.Text(kEntryAlphabet, 40);
        const EntryMap expected = ReferenceParse(text);
        // One set serves all rounds, filled in turn by assignment and by Init, so an entry left
        // over from an earlier round would show in the comparison.
        if (round % 2)
            set.Init(text.c_str());
        else
            set = CCommandSet(text.c_str());
        ASSERT_EQ(expected, set.m_mapEntries) << "text " << testing::PrintToString(text);

        for (const auto& entry : expected) {
            std::wstring name = entry.first;
            for (wchar_t& c : name) {
                if (c >= L'a' && c <= L'z' && source.Below(2))
                    c = static_cast<wchar_t>(c - 32);
            }
            ASSERT_EQ(entry.second, set.GetValueString(name.c_str(), L"?")) << testing::PrintToString(name);
            int number = 0;
            if (ReferenceInt(entry.second, number)) {
                // An entry that exists but holds no number must read as 0, not as the default of
                // -99.
                ASSERT_EQ(number, set.GetValueInt(name.c_str(), -99)) << testing::PrintToString(entry.second);
            }
        }
        const std::wstring missing = source.Text(kEntryAlphabet, 6);
        // The name is looked up untrimmed: " a" counts as missing even when the table holds "a".
        if (!expected.count(ReferenceLower(missing))) {
            ASSERT_EQ(L"?", set.GetValueString(missing.c_str(), L"?")) << testing::PrintToString(missing);
        }
    }
}

TEST(CommandSetModel, SplitMatchesTheReference)
{
    TextSource source(77);
    // The explicit lengths keep the null characters, at which construction from a plain pointer
    // would stop.
    const std::wstring alphabet(L"ab;,\r\n\r\n \t\x00A0\0", 13);
    const std::wstring separatorAlphabet(L"\r\n;,a\0", 6);
    for (int round = 0; round < 3000; ++round) {
        const std::wstring text = source.Text(alphabet, 30);
        // Every third round uses exactly "\r\n", the one set with the paired rule, which random
        // draws would seldom give. The random set may be empty, and then the whole text is one
        // piece.
        const std::wstring separators = round % 3 ? source.Text(separatorAlphabet, 3) : L"\r\n";
        ASSERT_EQ(ReferenceSplit(text, separators), CCommandSet::Split(text, separators))
            << testing::PrintToString(text) << " at " << testing::PrintToString(separators);
    }
}

}  // namespace
