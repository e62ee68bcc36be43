// CCommandSet against plain standard-library code doing the same work: cutting a
// command-set text into an ordered map, and looking values up by name.
#include "harness.h"
#include "quorvex_commandset.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

typedef std::map<std::wstring, std::wstring> EntryMap;

// An entry averages about 10.6 characters, or 21 bytes with 2-byte wchar_t, so 50,000 of them come
// to roughly 1 MiB.
const unsigned kEntriesPerMiB = 50000;

// Entry i is named 'K' and five hex digits of a permutation of i, so names are
// unique, unordered and in mixed case; every eighth entry ends in CR LF.
std::wstring MakeText(unsigned entries)
{
    std::wstring text;
    // Slightly above the average entry length, so that appending seldom or never has to
    // reallocate.
    text.reserve(entries * 11u);
    wchar_t entry[32];
    for (unsigned i = 0; i < entries; ++i) {
        // The multiplier is odd, so distinct i below 2^20 give distinct ids; the largest text uses
        // 800,000. Unsigned wrap-around leaves the low 20 bits correct.
        unsigned id = (i * 0x9E3B1u) & 0xFFFFFu;
        std::swprintf(entry, 32, L"K%05X=%u%ls", id, i % 200u, i % 8u == 7u ? L"\r\n" : L";");
        text += entry;
    }
    return text;
}

bool IsSpace(wchar_t c)
{
    // std::isspace takes only values that fit an unsigned char, so the range test must come first.
    return c < 256 && std::isspace(c);
}

void Lower(std::wstring& name)
{
    for (wchar_t& c : name) {
        if (c < 256)
            c = static_cast<unsigned char>(std::tolower(c));
    }
}

// The straightforward way: find each separator, trim, cut at '=', lower, insert.
EntryMap PeerParse(const std::wstring& text)
{
    EntryMap entries;
    size_t start = 0;
    for (;;) {
        // The text between CR and LF is an empty piece, and so is what follows a final separator.
        // Both are stored under the empty name, and the library's table has to match that.
        size_t separator = text.find_first_of(L"\r\n;", start);
        size_t end = separator == std::wstring::npos ? text.size() : separator;
        size_t begin = start;
        while (begin < end && IsSpace(text[begin]))
            ++begin;
        while (end > begin && IsSpace(text[end - 1]))
            --end;
        // The search is not limited to this piece, so it may find a later '=' or npos; the clamp
        // turns both into "no value". In "a;b=1" the first piece ends at 1 and equals is 3, so it
        // becomes 1: name "a", empty value.
        size_t equals = text.find(L'=', begin);
        if (equals > end)
            equals = end;
        std::wstring name = text.substr(begin, equals - begin);
        Lower(name);
        // A repeated name overwrites the earlier value.
        entries[name] = equals < end ? text.substr(equals + 1, end - equals - 1) : std::wstring();
        if (separator == std::wstring::npos)
            break;
        start = separator + 1;
    }
    return entries;
}

int PeerGetValueInt(const EntryMap& entries, const wchar_t* name, int defaultValue)
{
    std::wstring key(name);
    Lower(key);
    // find leaves the const map unchanged, where operator[] would insert. A name that is present
    // but has no number gives 0 from _wtoi, not the default.
    EntryMap::const_iterator it = entries.find(key);
    return it == entries.end() ? defaultValue : _wtoi(it->second.c_str());
}

double MiB(const std::wstring& text)
{
    return static_cast<double>(text.size() * sizeof(wchar_t)) / (1 << 20);
}

void InitRows()
{
    qbench::Table table("CCommandSet::Init: text to ordered table (construct, fill, destroy)");
    std::string perMiB = "ms per MiB, library / peer:";
    for (unsigned scale : {1u, 4u, 16u}) {
        const std::wstring text = MakeText(kEntriesPerMiB * scale);
        // Times are only worth comparing if both sides build the same table, so this check comes
        // before any timing.
        if (CCommandSet(text.c_str()).m_mapEntries != PeerParse(text)) {
            std::printf("  the peer's table differs from the library's\n");
            std::exit(1);
        }
        const int repetitions = scale == 16u ? 3 : 5;
        double library = qbench::Median(
            [&] {
                CCommandSet set(text.c_str());
                qbench::Consume(set.m_mapEntries.size());
            },
            repetitions);
        double peer = qbench::Median(
            [&] {
                EntryMap entries = PeerParse(text);
                qbench::Consume(entries.size());
            },
            repetitions);
        char label[64];
        std::snprintf(label, sizeof label, "Init, %.1f MiB, %u entries", MiB(text), kEntriesPerMiB * scale);
        table.Row(label, library, "find_first_of + std::map", peer, 1.5);
        char figure[48];
        // Dividing by the size makes the three scales comparable: 0.2 s for 4 MiB prints as 50.0,
        // and a figure that rises with scale shows worse than linear growth.
        std::snprintf(figure, sizeof figure, "  %u MiB %.1f / %.1f;", scale, library * 1e3 / MiB(text),
                      peer * 1e3 / MiB(text));
        perMiB += figure;
    }
    table.Note(perMiB);
}

void LookupRows()
{
    qbench::Table table("CCommandSet::GetValueInt: 1,000,000 lookups in a 50,000-entry table");
    const std::wstring text = MakeText(kEntriesPerMiB);
    CCommandSet set(text.c_str());
    const EntryMap entries = PeerParse(text);

    // 1,000 names in mixed case, every fourth one missing.
    std::vector<std::wstring> names;
    wchar_t name[16];
    for (unsigned i = 0; i < 1000; ++i) {
        // i * 37 is at most 36,963, below the 50,000 entries, so this id belongs to a name in the
        // table.
        unsigned id = ((i * 37u) * 0x9E3B1u) & 0xFFFFFu;
        // Flipping bit 19 gives the id of the entry 524,288 places further on, because the
        // multiplier is odd. For i = 3 that is entry 111 + 524,288, far past the table's end, so
        // the name is surely missing.
        std::swprintf(name, 16, i % 2u ? L"K%05X" : L"k%05x", i % 4u == 3u ? id ^ 0x80000u : id);
        names.push_back(name);
    }
    const int lookups = 1000000;
    long long librarySum = 0;
    long long peerSum = 0;
    double library = qbench::Median([&] {
        long long sum = 0;
        for (int i = 0; i < lookups; ++i)
            sum += set.GetValueInt(names[static_cast<size_t>(i) % names.size()].c_str(), -1);
        // Storing the sum keeps the lookups from being optimised away and leaves the last run's
        // result for the comparison below.
        librarySum = sum;
    });
    double peer = qbench::Median([&] {
        long long sum = 0;
        for (int i = 0; i < lookups; ++i)
            sum += PeerGetValueInt(entries, names[static_cast<size_t>(i) % names.size()].c_str(), -1);
        peerSum = sum;
    });
    if (librarySum != peerSum) {
        std::printf("  the peer's lookups differ from the library's\n");
        std::exit(1);
    }
    table.Row("GetValueInt x 1,000,000", library, "copy, lower, map::find", peer, 1.2);
}

}  // namespace

int main()
{
    InitRows();
    LookupRows();
    return 0;
}
