// Every allocation of the string operations failed in turn: std::bad_alloc
// reaches the caller, and a string that existed before holds no buffer.
#include "host_string.h"

#include "fault_sweep.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace {

using qtest::Fault;
using qtest::FaultRun;

const std::wstring kLong(600, L'w');  // needs a buffer of 1024
const std::wstring kFull(511, L'f');  // fills a buffer of 512 to its last slot

void ExpectNoBuffer(HostString& s)
{
    EXPECT_EQ(nullptr, s.m_pszBuffer);
    EXPECT_EQ(0, s.m_nCapacity);
    EXPECT_EQ(0, s.GetLength());
}

struct Change {
    const char* name;
    const wchar_t* before;  // the string's text before the operation; null: no buffer
    std::function<void(HostString& s, HostString& other)> op;  // other holds kLong
    std::wstring after;     // the text that success gives
    int capacity;           // the capacity that success gives
};

TEST(StringFaults, FailedAllocationsLeaveNoBuffer)
{
    const Change changes[] = {
        {"assignment of a longer text", L"old", [](HostString& s, HostString&) { s = kLong.c_str(); }, kLong,
         1024},
        {"assignment of a longer string", L"old", [](HostString& s, HostString& other) { s = other; }, kLong,
         1024},
        {"assignment of its own text filling the buffer", kFull.c_str(),
         [](HostString& s, HostString&) { s = static_cast<const wchar_t*>(s); }, kFull, 512},
        {"assignment to a string without a buffer", nullptr, [](HostString& s, HostString&) { s = L"abc"; },
         L"abc", 512},
        {"Format beyond the buffer", L"old",
         [](HostString& s, HostString&) { s.Format(L"%s-%d", kLong.c_str(), 42); }, kLong + L"-42", 1024},
        {"Format of its own text beyond the buffer", kFull.c_str(),
         [](HostString& s, HostString&) {
             s.Format(L"%s%s", static_cast<const wchar_t*>(s), static_cast<const wchar_t*>(s));
         },
         kFull + kFull, 1024},
        {"Format of its own text, long, in a buffer that stays", kLong.c_str(),
         [](HostString& s, HostString&) {
             s.Format(L"%.300s|%s", static_cast<const wchar_t*>(s), static_cast<const wchar_t*>(s));
         },
         kLong.substr(0, 300) + L"|" + kLong, 1024},
        {"FormatValue on a string without a buffer", nullptr,
         [](HostString& s, HostString&) { s.FormatValue(-3.14159, 4, 3); }, L"-3.14", 512},
        {"AssignCopy of raw characters", L"old",
         [](HostString& s, HostString&) { s.AssignCopy(520, kLong.c_str()); }, std::wstring(520, L'w'), 1024},
    };
    qtest::SweepTable(Faults(Fault::Heap), changes, [](const Change& change, FaultRun& run) {
        HostString s;
        if (change.before)
            s = change.before;
        HostString other(kLong.c_str());
        const bool threw = run.Try([&] { change.op(s, other); });
        EXPECT_EQ(run.Failed(), threw);
        if (run.Failed()) {
            ExpectNoBuffer(s);
        } else {
            EXPECT_EQ(change.after, s.Text());
            EXPECT_EQ(change.capacity, s.m_nCapacity);
        }
        EXPECT_EQ(kLong, other.Text());
    });
}

// The runtime failing to measure or to write a formatted text (after measuring it)
// leaves a buffer with an empty text, whatever the string held, and allocates
// nothing that stays; a text it could not measure it is not asked to write
// (with no room, which the runtime may take as an invalid argument).
TEST(StringFaults, FormatThatTheRuntimeCannotMeasureOrWriteLeavesAnEmptyText)
{
    struct Case {
        const char* name;
        const wchar_t* before;  // null: no buffer
        const wchar_t* argument;
        int capacity;           // the capacity that success gives
    };
    const Case cases[] = {
        {"Format on a string without a buffer", nullptr, L"ab", 512},
        {"Format within the buffer", L"old", L"ab", 512},
        {"Format beyond the buffer", L"old", kLong.c_str(), 1024},
        {"Format within a large buffer", kLong.c_str(), L"ab", 1024},
    };
    qtest::SweepTable(Fault::MeasureFormat | Fault::WriteFormat, cases, [](const Case& c, FaultRun& run) {
        HostString s;
        if (c.before)
            s = c.before;
        EXPECT_FALSE(run.Try([&] { s.Format(L"%s-%d", c.argument, 42); }));
        ASSERT_NE(nullptr, s.m_pszBuffer);
        if (run.Failed()) {
            EXPECT_EQ(L"", s.Text());
            EXPECT_GT(s.m_nCapacity, 0);
            EXPECT_EQ(0, s.m_nCapacity % 512);
            if (run.FailedKind() == Fault::MeasureFormat) {
                EXPECT_EQ(1u, run.Points()) << "the runtime was called again after the failed measure";
            }
        } else {
            EXPECT_EQ(std::wstring(c.argument) + L"-42", s.Text());
            EXPECT_EQ(c.capacity, s.m_nCapacity);
        }
        EXPECT_EQ(static_cast<int>(s.Text().size()), s.GetLength());
    });
}

TEST(StringFaults, AllocBeforeWriteThatReplacesTheBufferLeavesNoneOnFailure)
{
    qtest::SweepFaults("AllocBeforeWrite", Faults(Fault::Heap), [](FaultRun& run) {
        HostString s(L"old");
        const bool threw = run.Try([&] { s.AllocBeforeWrite(2000); });
        EXPECT_EQ(run.Failed(), threw);
        if (run.Failed()) {
            ExpectNoBuffer(s);
        } else {
            EXPECT_NE(nullptr, s.m_pszBuffer);
            EXPECT_EQ(2048, s.m_nCapacity);
        }
    });
}

TEST(StringFaults, FailedConstructionsPassTheFailureOn)
{
    struct Construction {
        const char* name;
        std::function<HostString*(void* storage, const HostString& source)> make;
    };
    const Construction constructions[] = {
        {"construction from a text",
         [](void* storage, const HostString&) { return new (storage) HostString(kLong.c_str()); }},
        {"construction from a null text",
         [](void* storage, const HostString&) { return new (storage) HostString(nullptr); }},
        {"copy construction",
         [](void* storage, const HostString& source) { return new (storage) HostString(source); }},
    };
    qtest::SweepTable(Faults(Fault::Heap), constructions, [](const Construction& construction, FaultRun& run) {
        HostString source(kLong.c_str());
        // Built in place, so that the only allocations are the string's own.
        alignas(HostString) unsigned char storage[sizeof(HostString)];
        HostString* made = nullptr;
        const bool threw = run.Try([&] { made = construction.make(storage, source); });
        EXPECT_EQ(run.Failed(), threw);
        EXPECT_EQ(run.Failed(), made == nullptr);
        if (made) {
            EXPECT_NE(nullptr, made->m_pszBuffer);
            made->~HostString();
        }
        EXPECT_EQ(kLong, source.Text());
    });
}

}  // namespace
