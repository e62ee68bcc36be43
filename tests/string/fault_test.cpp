// Every allocation of the string operations failed in turn: std::bad_alloc
// reaches the caller, and a string that existed before holds no buffer, unless
// the operation did not need to replace it. A Format whose result fits the
// buffer allocates nothing unless its format or an argument may read the buffer.
#include "host_string.h"

#include "fault_sweep.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cwchar>
#include <functional>
#include <new>
#include <string>
#include <vector>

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
    std::wstring after;                                        // the text that success gives
    int capacity;                                              // the capacity that success gives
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
        int capacity;  // the capacity that success gives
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

// 1,000 characters that no conversion prints, so that a text written over
// them while they are read shows.
const std::wstring kHeld = [] {
    std::wstring text(1000, L'a');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<wchar_t>(L'A' + i % 26);
    return text;
}();

// Another 1,000 characters, none of them among those.
const std::wstring kOther(1000, L'z');

// The runtime's counted formatter over the same format and arguments, in one
// pass into a buffer of its own; a format it refuses gives the empty text.
std::wstring OnePass(const wchar_t* format, ...)
{
    std::vector<wchar_t> text(8192);
    va_list args;
    va_start(args, format);
    const int n = _vswprintf_c_l(text.data(), text.size(), format, nullptr, args);
    va_end(args);
    return n < 0 ? std::wstring() : std::wstring(text.data(), n);
}

// A call of Format whose arguments include `text`, and the runtime's own result of it.
struct FormatCall {
    const char* name;
    std::function<void(CString& s, const wchar_t* text)> format;
    std::function<std::wstring(const wchar_t* text)> expected;
};

#define FORMAT_CALL(name, ...) \
    FormatCall \
    { \
        name, [](CString& s, const wchar_t* text) { s.Format(__VA_ARGS__); }, \
            [](const wchar_t* text) { return OnePass(__VA_ARGS__); } \
    }

// Conversions whose arguments Format follows, each call with a text after them
// (and one with it before others), so that an argument taken at the wrong
// width would be taken for the text.
const FormatCall kFollowed[] = {
    FORMAT_CALL("the text alone", L"%s", text),
    FORMAT_CALL("flags and widths", L"%-6d|%+d|% d|%#o|%06x|%X|%5u|%s", -42, 42, 42, 8u, 255u, 0xABCu, 7u,
                text),
    FORMAT_CALL("star width and precision", L"%*d|%-*.*f|%.*s|%s", 5, 1, 8, 2, 3.14159, 3, L"xyzw", text),
    FORMAT_CALL("integer sizes", L"%hd|%ld|%I64d|%I32x|%Id|%I64u|%i|%s", 1, 2L, -5000000000LL, 0x1234u, 3,
                6000000000ULL, -7, text),
    FORMAT_CALL("floating point", L"%e|%E|%f|%g|%G|%lf|%.3e|%s", 1.5, 2.5, 3.25, 1e-5, 1e20, 0.125, 12345.678,
                text),
    FORMAT_CALL("characters", L"%c|%C|%lc|%hc|%wc|%hC|%s", L'w', 'n', L'l', 'h', L'v', 'c', text),
    FORMAT_CALL("texts and a pointer", L"%S|%hs|%ls|%ws|%p|%%|%s", "narrow", "h", L"l", L"w",
                reinterpret_cast<void*>(0x1234), text),
    FORMAT_CALL("I before other digits", L"%Id4|%Ix2|%s", 5, 6u, text),
    FORMAT_CALL("widths and precisions of every digit", L"%10d|%2.3f|%4.5x|%6.7e|%8.9d|%s", 1, 2.5, 3u, 4.5, 6,
                text),
    FORMAT_CALL("the text before other arguments", L"%.2s<%s>%d%I64x", L"abc", text, 9, 0x123456789ULL),
    FORMAT_CALL("a narrow view of the text", L"%s|%S", kOther.c_str(), reinterpret_cast<const char*>(text + 1)),
};

// Conversions whose arguments runtimes take in different ways: Format does not
// follow them and makes the text aside, as if they read the buffer. Each comes
// after the text, with zeros after its argument for a runtime that takes more.
const FormatCall kNotFollowed[] = {
    FORMAT_CALL("ll", L"%s|%lld", text, -5LL, 0, 0),
    FORMAT_CALL("L", L"%s|%Lf", text, 2.5, 0, 0),
    FORMAT_CALL("z", L"%s|%zu", text, static_cast<size_t>(7), 0, 0),
    FORMAT_CALL("hh", L"%s|%hhd", text, 1, 0, 0),
    FORMAT_CALL("a", L"%s|%a", text, 1.0, 0, 0),
    FORMAT_CALL("w with an integer", L"%s|%wd", text, 1, 0, 0),
    FORMAT_CALL("I with a character", L"%s|%Ic", text, L'x', 0, 0),
    FORMAT_CALL("I with other digits", L"%s|%I16d", text, 1, 0, 0),
    FORMAT_CALL("I with a 6 alone", L"%s|%I6d", text, 1, 0, 0),
    FORMAT_CALL("I with a 3 alone", L"%s|%I3d", text, 1, 0, 0),
    FORMAT_CALL("I before a percent sign", L"%s|%I%", text, 0, 0),
    FORMAT_CALL("I with a text", L"%s|%I64s", text, L"x", 0, 0),
    FORMAT_CALL("h with a double", L"%s|%hf", text, 1.0, 0, 0),
    FORMAT_CALL("l with a pointer", L"%s|%lp", text, reinterpret_cast<void*>(4), 0, 0),
    FORMAT_CALL("a percent sign with a width", L"%s|%5%", text, 0, 0),
    FORMAT_CALL("a star after the precision", L"%s|%.5*d", text, 3, 1, 0, 0),
    FORMAT_CALL("an unknown type", L"%s|%y", text, 0, 0),
    FORMAT_CALL("a format that ends in its conversion", L"%s|%", text, 0, 0),
};

// A string of capacity 3072 that holds kHeld, with zeros after it.
void HoldText(HostString& s)
{
    s.AllocBeforeWrite(3000);
    std::fill(s.m_pszBuffer, s.m_pszBuffer + s.m_nCapacity, L'\0');
    std::copy(kHeld.begin(), kHeld.end(), s.m_pszBuffer);
}

// What one window of the injector saw of `op` when the first call of `kinds` fails.
struct Watched {
    bool threw;
    qtest::FaultTally tally;
};

Watched Watch(qtest::FaultSet kinds, const std::function<void()>& op)
{
    qtest::FaultInjector injector;
    injector.Open(1, kinds);
    bool threw;
    {
        FaultRun run(injector, 1);
        threw = run.Try(op);
    }
    return {threw, injector.Close()};
}

// Results of about 1,000 characters into a buffer of 3072 whose text no argument
// points into: written in place, with every allocation failing, none made.
TEST(StringFaults, FormatThatFitsTheBufferAllocatesNothing)
{
    const std::wstring outside = kHeld;
    for (const FormatCall& call : kFollowed) {
        SCOPED_TRACE(call.name);
        HostString s;
        HoldText(s);
        const wchar_t* buffer = s;
        const std::wstring expected = call.expected(outside.c_str());
        ASSERT_GE(expected.size(), 1000u);
        const Watched watched = Watch(Faults(Fault::Heap), [&] { call.format(s, outside.c_str()); });
        EXPECT_FALSE(watched.threw);
        EXPECT_EQ(0u, watched.tally.points) << "allocations asked for";
        EXPECT_EQ(expected, s.Text());
        EXPECT_EQ(buffer, static_cast<const wchar_t*>(s));
        EXPECT_EQ(3072, s.m_nCapacity);
    }

    // A text right after the buffer is not in it. (The buffer is made here, inside
    // a larger block, and taken back before the string is destroyed.)
    {
        std::vector<wchar_t> block(3072 + 1001, L'\0');
        std::copy(kHeld.begin(), kHeld.end(), block.begin() + 3072);
        HostString s;
        s.m_pszBuffer = block.data();
        s.m_nCapacity = 3072;
        const wchar_t* after = block.data() + 3072;
        const Watched watched = Watch(Faults(Fault::Heap), [&] { s.Format(L"%s", after); });
        EXPECT_FALSE(watched.threw);
        EXPECT_EQ(0u, watched.tally.points) << "allocations asked for";
        EXPECT_EQ(kHeld, s.Text());
        s.m_pszBuffer = nullptr;
        s.m_nCapacity = 0;
    }

    // A pointer into the buffer that %p prints is not read.
    HostString s;
    HoldText(s);
    const void* inside = s.m_pszBuffer + 10;
    const std::wstring expected = OnePass(L"%s|%p", outside.c_str(), inside);
    const Watched watched = Watch(Faults(Fault::Heap), [&] { s.Format(L"%s|%p", outside.c_str(), inside); });
    EXPECT_FALSE(watched.threw);
    EXPECT_EQ(0u, watched.tally.points) << "allocations asked for";
    EXPECT_EQ(expected, s.Text());
}

// The same calls given the string's own text (and conversions that Format does
// not follow, given either) make the text in a working area: the result is the
// one the text gave when the call began, and when the area cannot be had the
// string is left exactly as it was.
TEST(StringFaults, FormatThatMayReadItsBufferKeepsItWhenTheWorkingAreaFails)
{
    struct Case {
        const FormatCall* call;
        bool own;  // the text argument is the string's own text
    };
    std::vector<Case> cases;
    for (const FormatCall& call : kFollowed)
        cases.push_back({&call, true});
    for (const FormatCall& call : kNotFollowed) {
        cases.push_back({&call, true});
        cases.push_back({&call, false});
    }
    const std::wstring outside = kHeld;
    for (const Case& c : cases) {
        const std::string name = std::string(c.call->name) + (c.own ? ", its own text" : ", another text");
        const unsigned points = qtest::SweepFaults(name.c_str(), Faults(Fault::Heap), [&](FaultRun& run) {
            HostString s;
            HoldText(s);
            const wchar_t* buffer = s;
            const wchar_t* text = c.own ? buffer : outside.c_str();
            const std::wstring expected = c.call->expected(text);
            const bool threw = run.Try([&] { c.call->format(s, text); });
            EXPECT_EQ(run.Failed(), threw);
            if (!run.Failed()) {
                EXPECT_EQ(expected, s.Text());
            } else {
                EXPECT_EQ(kHeld, s.Text());
            }
            EXPECT_EQ(buffer, static_cast<const wchar_t*>(s));
            EXPECT_EQ(3072, s.m_nCapacity);
        });
        EXPECT_GT(points, 0u) << name << ": no working area asked for";
    }
}

// A text made aside goes on the stack while it and its terminator fit in 512
// characters: from the string's own text, 511 characters ask the heap for
// nothing, while 512 ask for a working area, whose failure leaves the string.
TEST(StringFaults, FormatAsideUsesTheStackUpTo511Characters)
{
    for (int length : {511, 512}) {
        SCOPED_TRACE(length);
        HostString s;
        HoldText(s);
        const Watched watched =
            Watch(Faults(Fault::Heap), [&] { s.Format(L"%.*s", length, static_cast<const wchar_t*>(s)); });
        EXPECT_EQ(length == 512, watched.threw);
        EXPECT_EQ(length == 512, watched.tally.points > 0) << "allocations asked for";
        EXPECT_EQ(length == 512 ? kHeld : kHeld.substr(0, 511), s.Text());
    }
}

// The format itself, or a text argument, anywhere in the buffer: the text, or
// after its end where the host wrote something, up to the buffer's last character.
TEST(StringFaults, FormatFromItsOwnBufferKeepsItWhenTheWorkingAreaFails)
{
    struct Case {
        const char* name;
        std::function<void(HostString& s)> format;
        std::wstring after;
    };
    const std::wstring outside = kHeld;
    const Case cases[] = {
        {"the format in the text", [&](HostString& s) { s.Format(s, outside.c_str()); }, L"[" + kHeld + L"]"},
        {"the format after the text", [&](HostString& s) { s.Format(s.m_pszBuffer + 3060, outside.c_str()); },
         L"[" + kHeld + L"]"},
        {"a text at the buffer's last character",
         [&](HostString& s) { s.Format(L"%s%s", outside.c_str(), s.m_pszBuffer + 3071); }, kHeld},
        {"a text argument far into the buffer",
         [&](HostString& s) { s.Format(L"%s|%s", s.m_pszBuffer + 2000, outside.c_str()); }, L">>>|" + kHeld},
    };
    for (const Case& c : cases) {
        qtest::SweepFaults(c.name, Faults(Fault::Heap), [&](FaultRun& run) {
            HostString s;
            s.AllocBeforeWrite(3000);
            std::fill(s.m_pszBuffer, s.m_pszBuffer + s.m_nCapacity, L'\0');
            std::wcscpy(s.m_pszBuffer, L"[%s]");
            std::wcscpy(s.m_pszBuffer + 2000, L">>>");
            std::wcscpy(s.m_pszBuffer + 3060, L"[%s]");
            const std::vector<wchar_t> before(s.m_pszBuffer, s.m_pszBuffer + s.m_nCapacity);
            const wchar_t* buffer = s;
            const bool threw = run.Try([&] { c.format(s); });
            EXPECT_EQ(run.Failed(), threw);
            if (!run.Failed()) {
                EXPECT_EQ(c.after, s.Text());
            } else {
                EXPECT_TRUE(std::equal(before.begin(), before.end(), s.m_pszBuffer)) << "the buffer changed";
            }
            EXPECT_EQ(buffer, static_cast<const wchar_t*>(s));
            EXPECT_EQ(3072, s.m_nCapacity);
        });
    }
}

// A null format gives the empty text and calls no formatter: a buffer stays, a
// string without one gets 512, whose allocation failing leaves it without.
TEST(StringFaults, NullFormatGivesAnEmptyTextWithoutTheRuntime)
{
    HostString held(kLong.c_str());
    const wchar_t* buffer = held;
    Watched watched =
        Watch(Fault::Heap | Fault::MeasureFormat | Fault::WriteFormat, [&] { held.Format(nullptr); });
    EXPECT_FALSE(watched.threw);
    EXPECT_EQ(0u, watched.tally.points);
    EXPECT_EQ(L"", held.Text());
    EXPECT_EQ(buffer, static_cast<const wchar_t*>(held));
    EXPECT_EQ(1024, held.m_nCapacity);

    HostString none;
    watched = Watch(Fault::MeasureFormat | Fault::WriteFormat, [&] { none.Format(nullptr); });
    EXPECT_FALSE(watched.threw);
    EXPECT_EQ(0u, watched.tally.points);
    ASSERT_NE(nullptr, none.m_pszBuffer);
    EXPECT_EQ(L"", none.Text());
    EXPECT_EQ(512, none.m_nCapacity);

    HostString failing;
    watched = Watch(Faults(Fault::Heap), [&] { failing.Format(nullptr); });
    EXPECT_TRUE(watched.threw);
    ExpectNoBuffer(failing);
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
