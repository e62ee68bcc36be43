// The cursors of quorvex/stream.hpp against the members of CStream: random
// operation sequences in which one stream is read and written through cursors and
// its twin through the members, on CStream itself and on a derived class that
// counts the calls it receives; then the limits (2^32, exceptions of overrides,
// what the host may do while a cursor is live, copies that share an area).
#include "quorvex/stream.hpp"
#include "stream_probe.h"
#include "test_support.h"

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using qstream::CountingStream;
using qstream::kPage;
using qtest::kPoison;
using quorvex::stream_reader;
using quorvex::stream_writer;

namespace {

// A value of a width that no member has.
struct Three {
    unsigned char b[3];
};

// What the typed members take and refuse, at compile time.
template <class C, class T, class = void>
struct Writes : std::false_type {
};
template <class C, class T>
struct Writes<C, T, std::void_t<decltype(std::declval<C&>().write(std::declval<const T&>()))>>
    : std::true_type {
};
template <class C, class T, class = void>
struct Reads : std::false_type {
};
template <class C, class T>
struct Reads<C, T, std::void_t<decltype(std::declval<C&>().read(std::declval<T&>()))>> : std::true_type {
};

static_assert(Writes<stream_writer, double>::value && Writes<stream_writer, Three>::value, "values");
static_assert(!Writes<stream_writer, std::vector<int>>::value, "a class that is not trivially copyable");
static_assert(!Writes<stream_writer, int*>::value, "a pointer is not written as a value");
static_assert(Reads<stream_reader, double>::value && Reads<stream_reader, Three>::value, "values");
static_assert(!Reads<stream_reader, const int>::value, "a const target");
static_assert(!Reads<stream_reader, int*>::value, "a pointer is not read as a value");
static_assert(!std::is_copy_constructible_v<stream_writer> && !std::is_move_constructible_v<stream_reader>,
              "one owner of the position");

// A stream holding `count` bytes of a pattern, positioned at 0.
void Pattern(CStream& s, ULONG count, unsigned seed)
{
    std::vector<BYTE> bytes(count);
    for (ULONG i = 0; i < count; ++i)
        bytes[i] = static_cast<BYTE>(i * 31 + seed);
    ASSERT_HR(S_OK, s.Write(bytes.data(), count, nullptr));
    s.SeekToBegin();
}

// The stream's own state equals its twin's: fields, committed bytes, and the calls
// that reached a derived class.
void ExpectTwins(CStream& a, CStream& b)
{
    EXPECT_EQ(b.m_nCurPos, a.m_nCurPos);
    EXPECT_EQ(b.m_nEndPos, a.m_nEndPos);
    ASSERT_EQ(b.m_nSize, a.m_nSize);
    EXPECT_EQ(b.m_nCommittedPages, a.m_nCommittedPages);
    EXPECT_EQ(b.m_nReservedPages, a.m_nReservedPages);
    if (a.m_nSize) {
        ASSERT_EQ(0, std::memcmp(a.GetBuf(), b.GetBuf(), static_cast<size_t>(a.m_nSize)));
    }
}

void ExpectSameCalls(const CountingStream& a, const CountingStream& b)
{
    EXPECT_EQ(b.reads, a.reads);
    EXPECT_EQ(b.writes, a.writes);
    EXPECT_EQ(b.seeks, a.seeks);
    EXPECT_EQ(b.setSizes, a.setSizes);
}

void ExpectSameCalls(const CStream&, const CStream&) {}

// Stream `a` is used through a cursor (a writer, a reader, or none live), its twin
// `b` through the members that do the same; after each step both must agree.
template <class Stream>
class Twins {
public:
    Twins(unsigned seed, DWORD initial, DWORD step) : m_rng(seed), m_a(initial, step), m_b(initial, step) {}

    void Run(int steps)
    {
        for (int i = 0; i < steps && !testing::Test::HasFatalFailure(); ++i) {
            Step();
            SCOPED_TRACE(testing::Message() << m_what << " at step " << i);
            Check();
        }
    }

private:
    unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(m_rng); }

    void Step()
    {
        const unsigned what = Pick(20);
        if (what == 0) {
            m_what = "another cursor";
            m_writer.reset();
            m_reader.reset();
            const unsigned kind = Pick(3);
            if (kind == 0)
                m_writer.emplace(m_a);
            else if (kind == 1)
                m_reader.emplace(m_a);
            m_handedBack = kind == 2;
        } else if (what == 1 && (m_writer || m_reader)) {
            m_what = "commit";
            m_writer ? m_writer->commit() : m_reader->commit();
            ExpectTwins(m_a, m_b);
        } else if (what == 2 && (m_writer || m_reader)) {
            m_what = "finish";
            m_writer ? m_writer->finish() : m_reader->finish();
            m_handedBack = true;
        } else if (what <= 4 && m_handedBack) {
            Touch();
        } else if (m_writer) {
            m_handedBack = false;
            Write();
        } else if (m_reader) {
            m_handedBack = false;
            Read();
        }
    }

    // What the host may do while no cursor owns the position: the same member call on both.
    void Touch()
    {
        const unsigned end = static_cast<unsigned>(m_b.m_nEndPos);
        switch (Pick(5)) {
        case 0: {
            m_what = "Seek";
            const long to = static_cast<long>(Pick(end + 20));
            for (CStream* s : {static_cast<CStream*>(&m_a), static_cast<CStream*>(&m_b)})
                s->Seek(to, STREAM_SEEK_SET, nullptr);
            break;
        }
        case 1: {
            m_what = "SetEndPos";
            const unsigned to = Pick(end + kPage + 1);
            m_a.SetEndPos(to);
            m_b.SetEndPos(to);
            break;
        }
        case 2: {
            m_what = "SetSize";
            const unsigned __int64 to = Pick(kMaxBytes);
            EXPECT_HR(m_b.SetSize(to), m_a.SetSize(to));
            break;
        }
        case 3: {
            m_what = "Reset(keep)";
            const DWORD to = Pick(kMaxBytes);
            EXPECT_HR(m_b.Reset(to, 1), m_a.Reset(to, 1));
            break;
        }
        default: {
            // The position may lie beyond the end: the next cursor must not raise the end by itself.
            m_what = "position beyond the end";
            const unsigned __int64 to = m_b.m_nEndPos + Pick(10);
            if (to < kMaxBytes)
                m_a.m_nCurPos = m_b.m_nCurPos = to;
            break;
        }
        }
    }

    std::vector<BYTE> Bytes(ULONG count)
    {
        std::vector<BYTE> bytes(count + 1);
        for (BYTE& b : bytes)
            b = static_cast<BYTE>(m_rng());
        return bytes;
    }

    void Write()
    {
        const DWORD v = m_rng();
        stream_writer& w = *m_writer;
        switch (Pick(11)) {
        case 0:
            m_what = "write(unsigned char)";
            EXPECT_HR(m_b.Write(static_cast<unsigned char>(v)), w.write(static_cast<unsigned char>(v)));
            break;
        case 1:
            m_what = "write(wchar_t)";
            EXPECT_HR(m_b.Write(static_cast<wchar_t>(v)), w.write(static_cast<wchar_t>(v)));
            break;
        case 2:
            m_what = "write(unsigned long)";
            EXPECT_HR(m_b.Write(static_cast<unsigned long>(v)), w.write(static_cast<unsigned long>(v)));
            break;
        case 3:
            m_what = "write(unsigned int)";
            EXPECT_HR(m_b.Write(static_cast<unsigned int>(v)), w.write(static_cast<unsigned int>(v)));
            break;
        case 4:
            // A 2-byte value of another type is stored as the 2-byte member stores its own.
            m_what = "write(short)";
            EXPECT_HR(m_b.Write(static_cast<wchar_t>(v)), w.write(static_cast<short>(v)));
            break;
        case 5: {
            m_what = "write(double)";
            const double d = v * 0.25;
            EXPECT_HR(m_b.Write(&d, sizeof d, nullptr), w.write(d));
            break;
        }
        case 6: {
            m_what = "write(Three)";
            const Three t = {{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), 7}};
            EXPECT_HR(m_b.Write(&t, sizeof t, nullptr), w.write(t));
            break;
        }
        case 7:
        case 8: {
            m_what = "write(bytes)";
            const ULONG cb = Pick(4) == 0 ? Pick(2 * kPage + 10) : Pick(40);
            if (m_b.m_nCurPos + cb >= kMaxBytes)
                break;
            const std::vector<BYTE> data = Bytes(cb);
            const bool null = Pick(16) == 0;
            ULONG na = kPoison, nb = kPoison;
            EXPECT_HR(m_b.Write(null ? nullptr : data.data(), cb, &nb),
                      w.write(null ? nullptr : data.data(), cb, &na));
            EXPECT_EQ(nb, na);
            break;
        }
        case 9: {
            m_what = "write(string_view)";
            const std::vector<BYTE> data = Bytes(Pick(20));
            const std::string_view text =
                data.size() == 1
                    ? std::string_view()
                    : std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1);
            const char none = 0;
            EXPECT_HR(m_b.Write(text.empty() ? &none : text.data(), static_cast<ULONG>(text.size()), nullptr),
                      w.write(text));
            break;
        }
        default: {
            m_what = "write(wstring_view)";
            std::wstring text(Pick(12), L'\0');
            for (wchar_t& ch : text)
                ch = static_cast<wchar_t>(m_rng());
            EXPECT_HR(m_b.Write(text.c_str(), static_cast<ULONG>(text.size() * 2), nullptr),
                      w.write(std::wstring_view(text)));
            break;
        }
        }
    }

    // The model is the typed member where there is one, else Read of the value's bytes.
    template <class T>
    void ReadValue(bool counted)
    {
        T va, vb;
        std::memset(&va, 0xA5, sizeof va);
        std::memset(&vb, 0xA5, sizeof vb);
        ULONG na = kPoison, nb = kPoison;
        HRESULT expected;
        if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, wchar_t> ||
                      std::is_same_v<T, unsigned long>) {
            expected = counted ? m_b.Read(&vb, sizeof vb, &nb) : m_b.Read(&vb);
        } else {
            expected = m_b.Read(&vb, sizeof vb, counted ? &nb : nullptr);
        }
        EXPECT_HR(expected, counted ? m_reader->read(va, &na) : m_reader->read(va));
        EXPECT_EQ(0, std::memcmp(&va, &vb, sizeof va));
        EXPECT_EQ(nb, na);
    }

    template <class C>
    void ReadText()
    {
        const ULONG count = Pick(8) == 0 ? Pick(3 * kPage) : Pick(30);
        std::basic_string<C> text(3, C('x'));
        ULONG na = kPoison, nb = kPoison;
        std::vector<C> buffer(count + 1);
        const HRESULT expected = m_b.Read(buffer.data(), count * sizeof(C), &nb);
        EXPECT_HR(expected, m_reader->read(text, count, &na));
        EXPECT_EQ(nb, na);
        EXPECT_EQ(std::basic_string<C>(buffer.data(), nb / sizeof(C)), text);
    }

    void Read()
    {
        switch (Pick(12)) {
        case 0:
            m_what = "read(unsigned char)";
            ReadValue<unsigned char>(false);
            break;
        case 1:
            m_what = "read(wchar_t)";
            ReadValue<wchar_t>(false);
            break;
        case 2:
            m_what = "read(unsigned long)";
            ReadValue<unsigned long>(false);
            break;
        case 3:
            m_what = "read(unsigned long, count)";
            ReadValue<unsigned long>(true);
            break;
        case 4:
            m_what = "read(double)";
            ReadValue<double>(Pick(2) == 0);
            break;
        case 5:
            m_what = "read(Three)";
            ReadValue<Three>(Pick(2) == 0);
            break;
        case 6:
        case 7: {
            m_what = "read(bytes)";
            const ULONG cb = Pick(4) == 0 ? Pick(2 * kPage + 10) : Pick(40);
            std::vector<BYTE> ba(cb + 1, 0xEE), bb(cb + 1, 0xEE);
            const bool null = Pick(16) == 0;
            ULONG na = kPoison, nb = kPoison;
            EXPECT_HR(m_b.Read(null ? nullptr : bb.data(), cb, &nb),
                      m_reader->read(null ? nullptr : ba.data(), cb, &na));
            EXPECT_EQ(nb, na);
            EXPECT_EQ(bb, ba);
            break;
        }
        case 8:
            m_what = "read(string)";
            ReadText<char>();
            break;
        case 9:
            m_what = "read(wstring)";
            ReadText<wchar_t>();
            break;
        default: {
            m_what = "get_byte";
            const bool advance = Pick(4) != 0;
            int thrownA = 0, thrownB = 0;
            unsigned ba = 0x1FF, bb = 0x1FF;
            try {
                bb = m_b.GetByte(advance);
            } catch (int e) {
                thrownB = e;
            }
            try {
                ba = m_reader->get_byte(advance);
            } catch (int e) {
                thrownA = e;
            }
            EXPECT_EQ(thrownB, thrownA);
            EXPECT_EQ(bb, ba);
            break;
        }
        }
    }

    void Check()
    {
        if (m_writer && !m_handedBack) {
            EXPECT_EQ(m_b.m_nCurPos, m_writer->position());
            EXPECT_EQ(m_b.m_nEndPos, m_writer->end_position());
        } else if (m_reader && !m_handedBack) {
            EXPECT_EQ(m_b.m_nCurPos, m_reader->position());
            EXPECT_EQ(m_b.m_nEndPos, m_reader->end_position());
        }
        if (m_handedBack) {
            EXPECT_EQ(m_b.m_nCurPos, m_a.m_nCurPos);
            EXPECT_EQ(m_b.m_nEndPos, m_a.m_nEndPos);
        }
        ASSERT_EQ(m_b.m_nSize, m_a.m_nSize);
        EXPECT_EQ(m_b.m_nReservedPages, m_a.m_nReservedPages);
        if (m_a.m_nSize) {
            ASSERT_EQ(0, std::memcmp(m_a.GetBuf(), m_b.GetBuf(), static_cast<size_t>(m_a.m_nSize)));
        }
        ExpectSameCalls(m_a, m_b);
    }

    static const unsigned kMaxBytes = 16 * kPage;
    std::mt19937 m_rng;
    Stream m_a, m_b;
    std::optional<stream_writer> m_writer;
    std::optional<stream_reader> m_reader;
    bool m_handedBack = true;
    const char* m_what = "";
};

}  // namespace

TEST(StreamCursor, RandomSequencesAgainstTheMembers)
{
    struct Setup {
        DWORD initial, step;
    } setups[] = {{0, 4096}, {0, 65536}, {10000, 4096}, {0, 6000}};
    for (unsigned seed : {1u, 2u, 3u, 20270104u}) {
        for (const Setup& s : setups) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << ", initial " << s.initial << ", step " << s.step);
            Twins<CStream>(seed, s.initial, s.step).Run(3000);
            if (HasFatalFailure())
                return;
            Twins<CountingStream>(seed + 100, s.initial, s.step).Run(3000);
            if (HasFatalFailure())
                return;
        }
    }
}

// Every call that the members make to a derived class's Read, Write and SetSize
// comes from the cursors too, and only those: the 1- and 2-byte writes and
// get_byte copy in place as the members do.
TEST(StreamCursor, ADerivedClassReceivesTheCallsItOverrides)
{
    CountingStream s;
    {
        stream_writer w(s);
        for (DWORD i = 0; i < kPage + 1; ++i)
            ASSERT_HR(S_OK, w.write(static_cast<unsigned char>(i)));
        EXPECT_EQ(2, s.setSizes);
        EXPECT_EQ(0, s.writes);
        ASSERT_HR(S_OK, w.write(L'\x4142'));
        ASSERT_HR(S_OK, w.write(0x11223344ul));
        ASSERT_HR(S_OK, w.write(2.5));
        ASSERT_HR(S_OK, w.write("abc", 3));
        ASSERT_HR(S_OK, w.write(std::string_view("de")));
        ASSERT_HR(S_OK, w.write(std::wstring_view(L"f")));
        EXPECT_EQ(5, s.writes);
        // A derived stream's fields are its own at every call: nothing is held back.
        EXPECT_EQ(kPage + 1 + 2 + 4 + 8 + 3 + 2 + 2ull, s.m_nCurPos);
        EXPECT_EQ(s.m_nCurPos, s.m_nEndPos);
    }
    s.SeekToBegin();
    stream_reader r(s);
    EXPECT_EQ(0, r.get_byte());
    EXPECT_EQ(1, r.get_byte(false));
    EXPECT_EQ(0, s.reads);
    unsigned long dw = 0;
    ASSERT_HR(S_OK, r.read(dw));
    EXPECT_EQ(0x04030201ul, dw);
    BYTE bytes[2];
    ASSERT_HR(S_OK, r.read(bytes, 2));
    std::string text;
    ASSERT_HR(S_OK, r.read(text, 3));
    EXPECT_EQ(3, s.reads);
    EXPECT_EQ(1 + 4 + 2 + 3ull, s.m_nCurPos);
}

// The stream's fields hold what the cursor last stored: commit stores them and
// keeps going, finish hands them back, and the next operation takes them again.
TEST(StreamCursor, TheCursorOwnsThePositionUntilItFinishes)
{
    CStream s;
    Pattern(s, 100, 0);
    s.m_nCurPos = 10;
    {
        stream_writer w(s);
        ASSERT_HR(S_OK, w.write(0xAABBCCDDul));
        EXPECT_EQ(10u, s.m_nCurPos);  // not yet stored
        EXPECT_EQ(14u, w.position());
        w.commit();
        EXPECT_EQ(14u, s.m_nCurPos);
        EXPECT_EQ(100u, s.m_nEndPos);
        ASSERT_HR(S_OK, w.write(std::string_view("xy")));
        w.finish();
        EXPECT_EQ(16u, s.m_nCurPos);
        // Handed back: the host moves the stream; the writer goes on from there.
        s.Seek(98, STREAM_SEEK_SET, nullptr);
        EXPECT_EQ(98u, w.position());
        ASSERT_HR(S_OK, w.write(0x01020304ul));  // through the stream's member, then taken again
        EXPECT_EQ(102u, s.m_nEndPos);
        ASSERT_HR(S_OK, w.write(L'z'));
        EXPECT_EQ(104u, w.end_position());
        EXPECT_EQ(102u, s.m_nEndPos);
    }
    EXPECT_EQ(104u, s.m_nCurPos);  // the destructor stored them
    EXPECT_EQ(104u, s.m_nEndPos);
    EXPECT_EQ(0xDD, s.GetBuf()[10]);
    EXPECT_EQ(0x01020304u,
              s.GetBuf()[98] | s.GetBuf()[99] << 8 | s.GetBuf()[100] << 16 | s.GetBuf()[101] << 24u);

    s.m_nCurPos = 3;
    {
        stream_reader r(s);
        EXPECT_EQ(s.GetBuf()[3], r.get_byte());
        EXPECT_EQ(3u, s.m_nCurPos);
        r.commit();
        EXPECT_EQ(4u, s.m_nCurPos);
        r.finish();
        s.SetEndPos(5);
        EXPECT_EQ(s.GetBuf()[4], r.get_byte());
        EXPECT_THROW(r.get_byte(), int);
        EXPECT_EQ(5u, r.position());
        EXPECT_EQ(5u, r.end_position());
    }
    EXPECT_EQ(5u, s.m_nCurPos);
    EXPECT_EQ(5u, s.m_nEndPos);
    // A writer that only took the position stores the end it found, not one raised to a
    // position beyond it.
    s.m_nCurPos = 50;
    {
        stream_writer w(s);
    }
    EXPECT_EQ(50u, s.m_nCurPos);
    EXPECT_EQ(5u, s.m_nEndPos);
    // A write of bytes through the stream's member takes the fields again, as a typed one does.
    {
        stream_writer w(s);
        w.finish();
        ASSERT_HR(S_OK, w.write("ab", 2));
        ASSERT_HR(S_OK, w.write("c", 1));
        EXPECT_EQ(52u, s.m_nCurPos);
        EXPECT_EQ(53u, w.position());
    }
    EXPECT_EQ(53u, s.m_nCurPos);
    EXPECT_EQ(53u, s.m_nEndPos);
    // After finish, each kind of read goes through the stream's member, and the reader then
    // takes the position again.
    s.m_nCurPos = 0;
    {
        stream_reader r(s);
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(kind);
            r.finish();
            const ULONG from = static_cast<ULONG>(r.position());
            unsigned char value = 0;
            std::string text;
            if (kind == 0)
                value = r.get_byte();
            else if (kind == 1)
                ASSERT_HR(S_OK, r.read(value));
            else if (kind == 2)
                ASSERT_HR(S_OK, r.read(&value, 1));
            else
                ASSERT_HR(S_OK, r.read(text, 1));
            EXPECT_EQ(s.GetBuf()[from], kind == 3 ? static_cast<unsigned char>(text.at(0)) : value);
            EXPECT_EQ(from + 1, s.m_nCurPos);
            EXPECT_EQ(s.GetBuf()[from + 1], r.get_byte());
            EXPECT_EQ(from + 1, s.m_nCurPos);
        }
    }

    // A reader owns the position also where the data fill the committed pages.
    s.m_nEndPos = s.m_nSize;
    s.m_nCurPos = s.m_nSize - 2;
    {
        stream_reader r(s);
        EXPECT_EQ(s.GetBuf()[s.m_nSize - 2], r.get_byte());
        EXPECT_EQ(s.m_nSize - 2, s.m_nCurPos);
        r.finish();
        EXPECT_EQ(s.m_nSize - 1, s.m_nCurPos);
    }
    // A value that ends exactly at the end of the data, or of the committed pages, is read
    // or written in place too.
    s.m_nCurPos = s.m_nSize - 4;
    {
        stream_reader r(s);
        unsigned long value = 0;
        ASSERT_HR(S_OK, r.read(value));
        EXPECT_EQ(s.m_nSize - 4, s.m_nCurPos);
        EXPECT_EQ(s.m_nSize, r.position());
    }
    s.m_nCurPos = s.m_nSize - 4;
    {
        stream_writer w(s);
        ASSERT_HR(S_OK, w.write(0x01020304ul));
        EXPECT_EQ(s.m_nSize - 4, s.m_nCurPos);
        EXPECT_EQ(s.m_nSize, w.position());
    }
}

// A copy shares the area but not the position: the bytes that either writes are
// seen through the other, and the copy's shrinking and moving leave the cursor's
// stream its pages.
TEST(StreamCursor, CopiesThatShareTheAreaLeaveTheCursorValid)
{
    CStream a;
    ASSERT_HR(S_OK, a.SetSize(2ull * kPage));
    Pattern(a, 10, 1);
    CStream b(a);
    BYTE* const base = a.GetBuf();
    a.m_nCurPos = 10;
    stream_writer w(a);
    b.SeekToBegin();
    ASSERT_HR(S_OK, b.Write("xyz", 3, nullptr));
    ASSERT_HR(S_OK, b.SetSize(0ull));
    EXPECT_EQ(2 * kPage, qstream::Probe(base).committed);
    std::vector<BYTE> page(kPage, 0x5C);
    ASSERT_HR(S_OK, w.write(page.data(), kPage));
    ASSERT_HR(S_OK, b.Write(std::vector<BYTE>(4 * kPage).data(), 4 * kPage, nullptr));  // b moves away
    EXPECT_NE(base, b.GetBuf());
    ASSERT_HR(S_OK, w.write(static_cast<unsigned char>(0x7E)));
    w.finish();
    EXPECT_EQ(base, a.GetBuf());
    EXPECT_EQ(kPage + 11ull, a.m_nEndPos);
    EXPECT_EQ(0, std::memcmp("xyz", base, 3));
    EXPECT_EQ(0x5C, base[kPage + 9]);
    EXPECT_EQ(0x7E, base[kPage + 10]);
    a.SeekToBegin();
    stream_reader r(a);
    std::string text;
    ASSERT_HR(S_OK, r.read(text, 3));
    EXPECT_EQ("xyz", text);
}

// Positions and ends of 2^32 and more, and growth that would reach 2^32 bytes: each
// cursor operation gives what the member gives, and stores what the member stores.
TEST(StreamCursor, PositionsOf2To32AndMoreAsTheMembersTakeThem)
{
    const unsigned __int64 kHigh = 0x100000000ull;
    struct State {
        unsigned __int64 pos, end;
    } states[] = {{kHigh - 2, kHigh - 2}, {kHigh - kPage, kHigh - kPage},
                  {kHigh - 1, 5},         {kHigh, kHigh},
                  {kHigh + 1, 6},         {3, kHigh + 3},
                  {kHigh + 1, kHigh + 5}, {kPage - 2, kPage}};
    enum {
        kByte,
        kChar,
        kWord,
        kDouble,
        kBytes,
        kText,
        kReadWord,
        kReadDouble,
        kReadBytes,
        kGetByte,
        kOps
    };
    for (const State& state : states) {
        for (int op = 0; op < kOps; ++op) {
            SCOPED_TRACE(testing::Message()
                         << "position " << state.pos << ", end " << state.end << ", op " << op);
            CStream a, b;
            for (CStream* s : {&a, &b}) {
                Pattern(*s, kPage, 3);
                s->m_nCurPos = state.pos;
                s->m_nEndPos = state.end;
            }
            HRESULT expected = S_OK, actual = S_OK;
            unsigned __int64 position, end;
            {
                unsigned long dwA = kPoison, dwB = kPoison;
                double dA = 1.5, dB = 1.5;
                BYTE bytesA[6] = {}, bytesB[6] = {};
                stream_writer w(a);
                std::optional<stream_reader> r;
                if (op >= kReadWord) {
                    w.finish();
                    r.emplace(a);
                }
                switch (op) {
                case kByte:
                    expected = b.Write(static_cast<unsigned char>(9));
                    actual = w.write(static_cast<unsigned char>(9));
                    break;
                case kChar:
                    expected = b.Write(L'9');
                    actual = w.write(L'9');
                    break;
                case kWord:
                    expected = b.Write(9ul);
                    actual = w.write(9ul);
                    break;
                case kDouble:
                    expected = b.Write(&dA, sizeof dA, nullptr);
                    actual = w.write(dA);
                    break;
                case kBytes:
                    expected = b.Write("abcdef", 6, nullptr);
                    actual = w.write("abcdef", 6);
                    break;
                case kText:
                    expected = b.Write("abcdef", 6, nullptr);
                    actual = w.write(std::string_view("abcdef"));
                    break;
                case kReadWord:
                    expected = b.Read(&dwB);
                    actual = r->read(dwA);
                    break;
                case kReadDouble:
                    expected = b.Read(&dB, sizeof dB, nullptr);
                    actual = r->read(dA);
                    break;
                case kReadBytes:
                    expected = b.Read(bytesB, 6, nullptr);
                    actual = r->read(bytesA, 6);
                    break;
                default: {
                    int thrownA = 0, thrownB = 0;
                    try {
                        dwB = b.GetByte(true);
                    } catch (int e) {
                        thrownB = e;
                    }
                    try {
                        dwA = r->get_byte(true);
                    } catch (int e) {
                        thrownA = e;
                    }
                    EXPECT_EQ(thrownB, thrownA);
                    break;
                }
                }
                EXPECT_EQ(dwB, dwA);
                EXPECT_EQ(0, std::memcmp(&dA, &dB, sizeof dA));
                EXPECT_EQ(0, std::memcmp(bytesA, bytesB, sizeof bytesA));
                position = r ? r->position() : w.position();
                end = r ? r->end_position() : w.end_position();
            }
            EXPECT_HR(expected, actual);
            EXPECT_EQ(b.m_nCurPos, position);
            EXPECT_EQ(b.m_nEndPos, end);
            ExpectTwins(a, b);
        }
    }
}

// An exception of a derived class's SetSize or Write leaves no typed write and no
// typed read, as it leaves none of the typed members; it passes out of the byte
// reads and writes, as out of the interface calls they are. The stream's fields
// then hold the state, and the cursor goes on from them.
TEST(StreamCursor, ExceptionsOfADerivedClassAsFromTheMembers)
{
    CountingStream a, b;
    for (CountingStream* s : {&a, &b}) {
        Pattern(*s, kPage, 5);
        s->SeekToEnd();
    }
    stream_writer w(a);
    for (CountingStream* s : {&a, &b})
        s->throwInSetSize = true;
    EXPECT_HR(b.Write(static_cast<unsigned char>(1)), w.write(static_cast<unsigned char>(1)));
    EXPECT_HR(b.Write(L'1'), w.write(L'1'));
    EXPECT_HR(b.Write(1ul), w.write(1ul));
    const double d = 1.5;
    EXPECT_HR(b.Write(&d, sizeof d, nullptr), w.write(d));
    EXPECT_HR(b.Write("abc", 3, nullptr), w.write("abc", 3));
    ExpectTwins(a, b);
    for (CountingStream* s : {&a, &b}) {
        s->throwInSetSize = false;
        s->growFirst = true;
        s->setSizeThrows = [] { throw 8; };
    }
    EXPECT_HR(b.Write(static_cast<unsigned char>(2)), w.write(static_cast<unsigned char>(2)));
    ExpectTwins(a, b);  // grown, and nothing written
    for (CountingStream* s : {&a, &b})
        s->setSizeThrows = nullptr;
    EXPECT_HR(b.Write(static_cast<unsigned char>(3)), w.write(static_cast<unsigned char>(3)));
    EXPECT_HR(b.Write(4ul), w.write(4ul));
    w.finish();
    ExpectTwins(a, b);
    ExpectSameCalls(a, b);

    for (CountingStream* s : {&a, &b}) {
        s->m_nCurPos = 2;
        s->readThrows = [] { throw 9; };
    }
    stream_reader r(a);
    unsigned long dw = kPoison, dwB = kPoison;
    EXPECT_HR(b.Read(&dwB), r.read(dw));
    EXPECT_EQ(dwB, dw);
    BYTE bytes[3];
    EXPECT_THROW(b.Read(bytes, 3, nullptr), int);
    EXPECT_THROW(r.read(bytes, 3), int);
    a.readThrows = b.readThrows = nullptr;
    EXPECT_HR(b.Read(&dwB), r.read(dw));
    EXPECT_EQ(dwB, dw);
    r.finish();
    ExpectTwins(a, b);
}

// Texts and bytes: no terminator and no length, embedded zeros kept, empty views and
// spans write 0 bytes (which moves an end below the position, as Write does), and a
// half character at the end of the data is read and dropped from a wide text.
TEST(StreamCursor, TextsAndBytes)
{
    CStream s;
    {
        stream_writer w(s);
        ASSERT_HR(S_OK, w.write(std::string_view("a\0b", 3)));
        ASSERT_HR(S_OK, w.write(std::wstring(L"\x4142")));
        ASSERT_HR(S_OK, w.write(std::string_view()));
        ASSERT_HR(S_OK, w.write(L""));
        ASSERT_HR(S_OK, w.write("cd"));
        ULONG count = kPoison;
        EXPECT_HR(STG_E_INVALIDPOINTER, w.write(nullptr, 1, &count));
        EXPECT_EQ(kPoison, count);
        ASSERT_HR(S_OK, w.write("e", 1, &count));
        EXPECT_EQ(1u, count);
#if QUORVEX_HAS_SPAN
        const std::byte span[] = {std::byte{0xF0}, std::byte{0xF1}};
        ASSERT_HR(S_OK, w.write(std::span(span)));
        ASSERT_HR(S_OK, w.write(std::span<const unsigned char>()));
#endif
    }
    const BYTE expected[] = {'a', 0, 'b', 0x42, 0x41, 'c', 'd', 'e', 0xF0, 0xF1};
    const ULONG length = QUORVEX_HAS_SPAN ? 10 : 8;
    ASSERT_EQ(length, s.m_nEndPos);
    EXPECT_EQ(0, std::memcmp(expected, s.GetBuf(), length));

    s.SeekToBegin();
    {
        stream_reader r(s);
        std::string text = "old";
        ULONG count = kPoison;
        ASSERT_HR(S_OK, r.read(text, 3, &count));
        EXPECT_EQ(std::string("a\0b", 3), text);
        EXPECT_EQ(3u, count);
        std::wstring wide;
        ASSERT_HR(S_OK, r.read(wide, 1));
        EXPECT_EQ(L"\x4142", wide);
#if QUORVEX_HAS_SPAN
        std::byte got[2] = {};
        ASSERT_HR(S_OK, r.read(std::span(got), &count));
        EXPECT_EQ(2u, count);
        EXPECT_EQ(std::byte{'c'}, got[0]);
        ASSERT_HR(S_OK, r.read(wide, 2, &count));  // 'e' and 0xF0 as one character, 0xF1 dropped
        EXPECT_EQ(3u, count);
        EXPECT_EQ(std::wstring(1, static_cast<wchar_t>(0xF065)), wide);
#else
        ASSERT_HR(S_OK, r.read(wide, 2, &count));  // 'c', 'd' as one character, 'e' dropped
        EXPECT_EQ(3u, count);
        EXPECT_EQ(L"\x6463", wide);
#endif
        EXPECT_HR(S_FALSE, r.read(text, 5, &count));
        EXPECT_EQ("", text);
        EXPECT_EQ(0u, count);
        EXPECT_THROW(r.get_byte(), int);
        EXPECT_EQ(length, r.position());
    }

    // An empty write at a position beyond the end moves the end up to it, as Write does.
    s.m_nCurPos = 20;
    {
        stream_writer w(s);
        ASSERT_HR(S_OK, w.write(std::string_view()));
        EXPECT_EQ(20u, w.end_position());
    }
    EXPECT_EQ(20u, s.m_nEndPos);
}

// Reads that ask for more than the data holds, or for nothing: a count of characters
// whose bytes pass 2^32 reads the rest of the data (not the count's low bits), a
// read with no place for its count reads as one with it, and an empty span reads
// as the member's read of 0 bytes.
TEST(StreamCursor, ReadsOfTheRestAndOfNothing)
{
    CStream s, twin;
    const char data[] = "abcdefghij";
    ASSERT_HR(S_OK, s.Write(data, 10, nullptr));
    ASSERT_HR(S_OK, twin.Write(data, 10, nullptr));
    s.SeekToBegin();
    twin.SeekToBegin();
    stream_reader r(s);
    char two[3] = "xx";
    ASSERT_HR(S_OK, r.read(two, 2));
    EXPECT_STREQ("ab", two);
    EXPECT_EQ(2u, r.position());
    std::wstring wide;
    ULONG count = kPoison;
    ASSERT_HR(S_OK, r.read(wide, 0x80000001u, &count));  // 2 bytes a character: past 2^32
    EXPECT_EQ(8u, count);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data + 2), 4), wide);
    r.finish();
#if QUORVEX_HAS_SPAN
    s.m_nCurPos = 3;
    twin.m_nCurPos = 3;
    stream_reader again(s);
    unsigned char none;
    ULONG expected = kPoison;
    count = kPoison;
    const HRESULT member = twin.Read(&none, 0, &expected);
    EXPECT_HR(member, again.read(std::span<std::byte>(), &count));
    EXPECT_EQ(expected, count);
    EXPECT_EQ(3u, again.position());
#endif
}

// Growth is the stream's own: values written past the committed pages commit
// whole pages through SetSize, and past the reservation move the data, leaving
// the former area to the system, as the members do.
TEST(StreamCursor, GrowthAsTheMembersGrow)
{
    CStream a, b;  // the default step: the data moves at every other page
    int moves = 0;
    {
        stream_writer w(a);
        // The cursor writes first; its former area is free right after the move,
        // before the twin's growth may take the same addresses.
        const auto both = [&](HRESULT (*member)(CStream&, DWORD), HRESULT (*cursor)(stream_writer&, DWORD),
                              DWORD v) {
            BYTE* const before = a.GetBuf();
            const HRESULT actual = cursor(w, v);
            if (before && a.GetBuf() != before) {
                ++moves;
                EXPECT_TRUE(qstream::IsFree(before));
            }
            EXPECT_HR(member(b, v), actual);
        };
        for (DWORD i = 0; i < 5 * kPage; i += 7) {
            both([](CStream& s, DWORD v) { return s.Write(static_cast<unsigned char>(v)); },
                 [](stream_writer& c, DWORD v) { return c.write(static_cast<unsigned char>(v)); }, i);
            both([](CStream& s, DWORD v) { return s.Write(static_cast<wchar_t>(v)); },
                 [](stream_writer& c, DWORD v) { return c.write(static_cast<wchar_t>(v)); }, i);
            both([](CStream& s, DWORD v) { return s.Write(static_cast<unsigned int>(v)); },
                 [](stream_writer& c, DWORD v) { return c.write(static_cast<unsigned int>(v)); }, i);
        }
    }
    ExpectTwins(a, b);
    qstream::ExpectPages(a, b.m_nCommittedPages, b.m_nReservedPages);
    EXPECT_LE(2, moves);
}
