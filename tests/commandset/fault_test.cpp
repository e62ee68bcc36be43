// Every allocation of the command-set operations failed in turn, and the real
// heap run out by an address-space squeeze: std::bad_alloc reaches the caller,
// a failed Init or assignment leaves the table exactly as it was, and nothing is
// left allocated.
#include "quorvex/commandset.hpp"
#include "quorvex_commandset.h"

#include "fault_sweep.h"
#include "entry_map.h"
#include "test_support.h"

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

using qtest::EntryMap;
using qtest::Fault;
using qtest::FaultRun;

const qtest::FaultSet kHeap = Faults(Fault::Heap);

// A text of `count` entries with names and values too long for a string's own
// room, mixed case, padding, a blank piece, an entry without '=' and a repeated
// name; `entries` receives the table it gives.
std::wstring ManyEntries(int count, EntryMap& entries)
{
    std::wstring text;
    for (int i = 0; i < count; ++i) {
        const std::wstring n = std::to_wstring(i);
        text += L"  Parameter_Name_" + n + L"=value of entry number " + n + (i % 3 ? L" ;" : L"\r\n");
        entries[L"parameter_name_" + n] = L"value of entry number " + n;
    }
    text += L";Flag_Without_Value;PARAMETER_NAME_5=replaced value of entry five";
    entries[L""] = L"";
    entries[L"flag_without_value"] = L"";
    entries[L"parameter_name_5"] = L"replaced value of entry five";
    return text;
}

// One entry whose name has thousands of characters.
std::wstring LongName(EntryMap& entries)
{
    const std::wstring name(5000, L'N');
    entries[std::wstring(5000, L'n')] = L"long-named value";
    return name + L"=long-named value";
}

// The table that the target holds before each operation.
const EntryMap kOld = {{L"old_entry_number_one", L"the first old value"},
                       {L"old_entry_number_two", L"the second old value"}};

CCommandSet WithOld()
{
    CCommandSet set;
    set.m_mapEntries = kOld;
    return set;
}

// An operation that replaces the table: on failure the old one stays, on success `after` holds.
struct Replacement {
    const char* name;
    std::function<void(CCommandSet& target)> op;
    const EntryMap* after;
};

TEST(CommandSetFaults, FailedInitOrAssignmentLeavesTheOldTable)
{
    EntryMap many;
    const std::wstring manyText = ManyEntries(40, many);
    EntryMap longNamed;
    const std::wstring longText = LongName(longNamed);
    CCommandSet source;
    source.m_mapEntries = many;
    std::wstring manyCopy = manyText;
    std::wstring longCopy = longText;
    const EntryMap fromOwnValue = {{L"a", L"1"}, {L"bb_long_name_here", L"value two"}};

    const Replacement replacements[] = {
        {"Init of many entries", [&](CCommandSet& t) { t.Init(manyText.c_str()); }, &many},
        {"Init of many entries, std::wstring form", [&](CCommandSet& t) { t.Init(manyCopy); }, &many},
        {"Init of one very long name", [&](CCommandSet& t) { t.Init(longText.c_str()); }, &longNamed},
        {"Init of one very long name, std::wstring form", [&](CCommandSet& t) { t.Init(longCopy); },
         &longNamed},
        {"Init of one of the table's own values",
         [&](CCommandSet& t) { t.Init(t.m_mapEntries.at(L"old_entry_number_two").c_str()); }, &fromOwnValue},
        {"assignment of many entries", [&](CCommandSet& t) { t = source; }, &many},
    };
    qtest::SweepTable(kHeap, replacements, [&](const Replacement& r, FaultRun& run) {
        CCommandSet target = WithOld();
        if (r.after == &fromOwnValue)
            target.m_mapEntries[L"old_entry_number_two"] = L"A=1;bb_LONG_name_here=value two";
        const EntryMap before = target.m_mapEntries;
        const bool threw = run.Try([&] { r.op(target); });
        EXPECT_EQ(run.Failed(), threw);
        if (run.Failed())
            EXPECT_EQ(before, target.m_mapEntries);
        else
            EXPECT_EQ(*r.after, target.m_mapEntries);
        EXPECT_EQ(many, source.m_mapEntries);
        EXPECT_EQ(manyText, manyCopy);
        EXPECT_EQ(longText, longCopy);
    });
}

TEST(CommandSetFaults, FailedConstructionsPassTheFailureOn)
{
    EntryMap many;
    const std::wstring manyText = ManyEntries(40, many);
    std::wstring manyCopy = manyText;
    CCommandSet source;
    source.m_mapEntries = many;

    const struct {
        const char* name;
        std::function<CCommandSet*(void* storage)> make;
    } constructions[] = {
        {"construction from a text", [&](void* p) { return new (p) CCommandSet(manyText.c_str()); }},
        {"construction from a std::wstring", [&](void* p) { return new (p) CCommandSet(manyCopy); }},
        {"copy construction", [&](void* p) { return new (p) CCommandSet(source); }},
    };
    qtest::SweepTable(kHeap, constructions, [&](const auto& c, FaultRun& run) {
        // Built in place, so that the only allocations are the table's own.
        alignas(CCommandSet) unsigned char storage[sizeof(CCommandSet)];
        CCommandSet* made = nullptr;
        const bool threw = run.Try([&] { made = c.make(storage); });
        EXPECT_EQ(run.Failed(), threw);
        EXPECT_EQ(run.Failed(), made == nullptr);
        if (made) {
            EXPECT_EQ(many, made->m_mapEntries);
            made->~CCommandSet();
        }
        EXPECT_EQ(many, source.m_mapEntries);
    });
}

TEST(CommandSetFaults, FailedSplitsAndQueriesChangeNothing)
{
    EntryMap many;
    CCommandSet set(ManyEntries(40, many).c_str());
    const std::wstring text = L" first piece of the text ;second piece of the text;; last piece of the text ";
    const std::wstring separators = L";";
    const std::vector<std::wstring> pieces = {L"first piece of the text", L"second piece of the text", L"",
                                              L"last piece of the text"};
    const std::wstring padded = L"   a text with white space around it   ";

    // Each query returns its result as text, so that one check covers them all.
    const struct {
        const char* name;
        std::function<std::wstring()> query;
        std::wstring expected;
    } queries[] = {
        {"GetValueString", [&] { return set.GetValueString(L"Parameter_Name_17", L"default value"); },
         L"value of entry number 17"},
        {"GetValueString of a missing name",
         [&] { return set.GetValueString(L"missing_parameter_name", L"the default value text"); },
         L"the default value text"},
        {"GetValueStringUpper", [&] { return set.GetValueStringUpper(L"PARAMETER_NAME_5", L"default value"); },
         L"REPLACED VALUE OF ENTRY FIVE"},
        {"GetValueInt", [&] { return std::to_wstring(set.GetValueInt(L"Parameter_Name_3", -1)); }, L"0"},
        {"GetValueFloat", [&] { return std::to_wstring(set.GetValueFloat(L"Parameter_Name_3", 2.5f)); },
         std::to_wstring(0.0f)},
        {"quorvex::value", [&] { return quorvex::value(set, L"Parameter_Name_17").value_or(L"(none)"); },
         L"value of entry number 17"},
        {"quorvex::value of an empty value",
         [&] { return quorvex::value(set, L"Flag_Without_Value").value_or(L"(none)") + L"|"; }, L"|"},
        {"quorvex::value of a missing name",
         [&] { return quorvex::value(set, L"missing_parameter_name").value_or(L"(none)"); }, L"(none)"},
        {"Trim of a text pointer", [&] { return CCommandSet::Trim(padded.c_str()); },
         L"a text with white space around it"},
        {"Trim of a std::wstring", [&] { return CCommandSet::Trim(padded); },
         L"a text with white space around it"},
        {"Split",
         [&] {
             std::wstring joined;
             for (const std::wstring& piece : CCommandSet::Split(text, separators))
                 joined += piece + L"|";
             return joined;
         },
         pieces[0] + L"|" + pieces[1] + L"|" + pieces[2] + L"|" + pieces[3] + L"|"},
    };
    qtest::SweepTable(kHeap, queries, [&](const auto& q, FaultRun& run) {
        std::wstring result = L"poison";
        const bool threw = run.Try([&] { result = q.query(); });
        EXPECT_EQ(run.Failed(), threw);
        if (run.Failed())
            EXPECT_EQ(L"poison", result);
        else
            EXPECT_EQ(q.expected, result);
        EXPECT_EQ(many, set.m_mapEntries);
    });
}

// Runs `action` with only `window` bytes of address space left free; true when
// it ran out of memory.
template <class Action>
bool RunsOutOfMemory(SIZE_T window, Action action)
{
    qtest::AddressSpaceHog hog(window);
    try {
        action();
    } catch (const std::bad_alloc&) {
        return true;
    }
    return false;
}

// Address-space windows from none to more than any case below needs, finer
// where the large pieces of one entry run out one after another.
const SIZE_T kWindows[] = {0,        1u << 20,  2u << 20,  3u << 20,  4u << 20,  5u << 20, 6u << 20,
                           8u << 20, 12u << 20, 16u << 20, 24u << 20, 32u << 20, 48u << 20};

// However little memory is left, Init either stores the whole new table or
// leaves the old one exactly as it was: the text is never the point of failure
// alone, since the name, the value and the entries of each piece are made
// after it has been cut.
TEST(CommandSetInit, OutOfMemoryLeavesTheOldTableOrTheNewOne)
{
    const std::wstring big(1u << 20, L'N');
    std::wstring many;
    for (int i = 0; i < 100000; ++i)
        many += L"k" + std::to_wstring(i) + L"=v;";
    const struct {
        const char* what;
        std::wstring text;
    } cases[] = {
        {"one large name", big},
        {"a small name and a large value", L"k=" + big},
        {"two entries with large values", L"a=" + big + L";b=" + big},
        {"a large name and a large value", big + L"=" + big},
        {"many small entries", many},
    };
    for (const auto& c : cases) {
        const EntryMap expected = CCommandSet(c.text.c_str()).m_mapEntries;
        bool failed = false;
        bool succeeded = false;
        for (SIZE_T window : kWindows) {
            CCommandSet set(L"Keep=1;Also=2;=3");
            const EntryMap before = set.m_mapEntries;
            if (RunsOutOfMemory(window, [&] { set.Init(c.text.c_str()); })) {
                failed = true;
                ASSERT_EQ(before, set.m_mapEntries) << c.what << ", window " << window;
            } else {
                succeeded = true;
                ASSERT_EQ(expected, set.m_mapEntries) << c.what << ", window " << window;
            }
        }
        EXPECT_TRUE(failed) << c.what;
        EXPECT_TRUE(succeeded) << c.what;
    }
}

// Assignment copies the whole table before it gives up the old one.
TEST(CommandSetCopy, OutOfMemoryLeavesTheOldTableOrTheCopy)
{
    const std::wstring big(1u << 20, L'v');
    const CCommandSet source((L"a=1;b=" + big + L";c=" + big + L";d=4").c_str());
    bool failed = false;
    bool succeeded = false;
    for (SIZE_T window : kWindows) {
        CCommandSet target(L"Keep=1;Also=2");
        const EntryMap before = target.m_mapEntries;
        if (RunsOutOfMemory(window, [&] { target = source; })) {
            failed = true;
            ASSERT_EQ(before, target.m_mapEntries) << "window " << window;
        } else {
            succeeded = true;
            ASSERT_EQ(source.m_mapEntries, target.m_mapEntries) << "window " << window;
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(succeeded);
}

}  // namespace
