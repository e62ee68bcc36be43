// Reading, writing and positioning a CStream, and calls through the interface
// table that a derived class overrides.
#include "quorvex_stream.h"
#include "exported_stream.h"
#include "stream_probe.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

using qstream::CountingStream;
using qstream::kPage;
using qstream::Large;
using qstream::SizeLog;
using qstream::TopAfterGrowth;
using qstream::ULarge;
using qtest::kPoison;

namespace {

// A stream holding the bytes 0, 1, 2, ... count - 1, positioned at 0.
void Numbered(CStream& s, ULONG count)
{
    std::vector<BYTE> bytes(count);
    for (ULONG i = 0; i < count; ++i)
        bytes[i] = static_cast<BYTE>(i);
    ASSERT_HR(S_OK, s.Write(bytes.data(), count, nullptr));
    s.SeekToBegin();
}

}  // namespace

TEST(StreamAccess, NewStream)
{
    CStream s;
    EXPECT_EQ(1, s.eos());
    EXPECT_EQ(0u, s.GetEndPos());
    EXPECT_EQ(0u, s.GetSize());
    EXPECT_EQ(0u, s.GetCurPos());
    EXPECT_EQ(nullptr, s.GetBuf());
    EXPECT_THROW(s.GetByte(false), int);
    try {
        s.GetByte(true);
    } catch (int e) {
        EXPECT_EQ(-1, e);
    }
    EXPECT_EQ(0u, s.m_nCurPos);
}

TEST(StreamAccess, TypedWritesStoreLowestByteFirst)
{
    CStream s;
    ASSERT_HR(S_OK, s.Write(static_cast<unsigned char>(0x9A)));
    EXPECT_EQ(kPage, s.GetSize());
    EXPECT_EQ(1u, s.GetEndPos());
    EXPECT_EQ(1u, s.GetCurPos());
    ASSERT_HR(S_OK, s.Write(static_cast<unsigned long>(0x11223344)));
    ASSERT_HR(S_OK, s.Write(L'A'));
    ASSERT_HR(S_OK, s.Write(0x05060708u));
    const BYTE expected[] = {0x9A, 0x44, 0x33, 0x22, 0x11, 0x41, 0x00, 0x08, 0x07, 0x06, 0x05};
    ASSERT_EQ(sizeof expected, s.GetEndPos());
    EXPECT_EQ(0, std::memcmp(expected, s.GetBuf(), sizeof expected));

    s.SeekToBegin();
    unsigned char b = 0;
    unsigned long dw = 0;
    wchar_t ch = 0;
    unsigned long n = 0;
    EXPECT_HR(S_OK, s.Read(&b));
    EXPECT_HR(S_OK, s.Read(&dw));
    EXPECT_HR(S_OK, s.Read(&ch));
    EXPECT_HR(S_OK, s.Read(&n));
    EXPECT_EQ(0x9A, b);
    EXPECT_EQ(0x11223344ul, dw);
    EXPECT_EQ(L'A', ch);
    EXPECT_EQ(0x05060708ul, n);
    EXPECT_EQ(1, s.eos());
}

TEST(StreamAccess, ReadsCopyWhatIsLeftAndTouchOnlyWhatTheyCopied)
{
    CStream s;
    Numbered(s, 10);
    s.m_nCurPos = 6;
    BYTE buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    ULONG count = kPoison;
    EXPECT_HR(S_OK, s.Read(buffer, 10, &count));
    EXPECT_EQ(4u, count);
    EXPECT_EQ(6, buffer[0]);
    EXPECT_EQ(9, buffer[3]);
    EXPECT_EQ(0xEE, buffer[4]);
    EXPECT_EQ(10u, s.m_nCurPos);

    count = kPoison;
    EXPECT_HR(S_FALSE, s.Read(buffer, 10, &count));
    EXPECT_EQ(0u, count);

    s.m_nCurPos = 2;
    count = kPoison;
    EXPECT_HR(S_FALSE, s.Read(buffer, 0, &count));
    EXPECT_EQ(0u, count);
    EXPECT_HR(S_OK, s.Read(buffer, 3, nullptr));
    EXPECT_EQ(5u, s.m_nCurPos);

    count = kPoison;
    EXPECT_HR(STG_E_INVALIDPOINTER, s.Read(nullptr, 3, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(5u, s.m_nCurPos);
}

TEST(StreamAccess, TypedReadsAtTheEnd)
{
    CStream s;
    Numbered(s, 7);
    s.m_nCurPos = 4;
    unsigned long dw = 0xCCCCCCCC;
    EXPECT_HR(S_OK, s.Read(&dw));  // 3 bytes left: only the first three are filled
    EXPECT_EQ(0xCC060504ul, dw);
    unsigned char b = 0xCC;
    wchar_t ch = 0xCCCC;
    dw = 0xCCCCCCCC;
    EXPECT_HR(S_FALSE, s.Read(&b));
    EXPECT_HR(S_FALSE, s.Read(&ch));
    EXPECT_HR(S_FALSE, s.Read(&dw));
    EXPECT_EQ(0xCC, b);
    EXPECT_EQ(0xCCCC, ch);
    EXPECT_EQ(0xCCCCCCCCul, dw);
    EXPECT_HR(STG_E_INVALIDPOINTER, s.Read(static_cast<unsigned char*>(nullptr)));
    EXPECT_HR(STG_E_INVALIDPOINTER, s.Read(static_cast<wchar_t*>(nullptr)));
    EXPECT_HR(STG_E_INVALIDPOINTER, s.Read(static_cast<unsigned long*>(nullptr)));
}

TEST(StreamAccess, WriteResultsAndCountPlace)
{
    CStream s;
    ULONG count = kPoison;
    EXPECT_HR(STG_E_INVALIDPOINTER, s.Write(nullptr, 5, &count));
    EXPECT_EQ(kPoison, count);
    EXPECT_EQ(nullptr, s.m_pBuf);

    std::vector<BYTE> bytes(10000, 0x3C);
    EXPECT_HR(S_OK, s.Write(bytes.data(), 10000, &count));
    EXPECT_EQ(10000u, count);
    EXPECT_EQ(3u * kPage, s.GetSize());
    EXPECT_EQ(10000u, s.GetEndPos());
    EXPECT_EQ(10000u, s.GetCurPos());

    // Overwriting inside the data leaves the end alone.
    s.m_nCurPos = 10;
    EXPECT_HR(S_OK, s.Write("xy", 2, &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(12u, s.GetCurPos());
    EXPECT_EQ(10000u, s.GetEndPos());
    EXPECT_EQ('x', s.GetBuf()[10]);
}

TEST(StreamAccess, Seeks)
{
    CStream s;
    Numbered(s, 50);
    struct Case {
        __int64 start, move;
        DWORD origin;
        unsigned __int64 expected;
    } cases[] = {
        {10, 20, STREAM_SEEK_SET, 20},
        {10, -1, STREAM_SEEK_SET, 50},
        {10, 51, STREAM_SEEK_SET, 50},
        {10, 50, STREAM_SEEK_SET, 50},
        {10, 5, STREAM_SEEK_CUR, 15},
        {10, -10, STREAM_SEEK_CUR, 0},
        {10, -11, STREAM_SEEK_CUR, 0},
        {10, 41, STREAM_SEEK_CUR, 50},
        {10, 0x7FFFFFFFFFFFFFFFll, STREAM_SEEK_CUR, 50},
        {10, -0x7FFFFFFFFFFFFFFFll - 1, STREAM_SEEK_CUR, 0},
        {10, 100, STREAM_SEEK_END, 50},
        {10, -1, STREAM_SEEK_END, 49},
        {10, -55, STREAM_SEEK_END, 0},
        {10, 0, STREAM_SEEK_END, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move << " from " << c.origin);
        s.m_nCurPos = static_cast<unsigned __int64>(c.start);
        ULARGE_INTEGER place = ULarge(kPoison);
        EXPECT_HR(S_OK, s.Seek(Large(c.move), c.origin, &place));
        EXPECT_EQ(c.expected, place.QuadPart);
        EXPECT_EQ(c.expected, s.m_nCurPos);

        if (c.move >= -0x80000000ll && c.move <= 0x7FFFFFFFll) {
            s.m_nCurPos = static_cast<unsigned __int64>(c.start);
            unsigned __int64 member = kPoison;
            s.Seek(static_cast<long>(c.move), c.origin, &member);
            EXPECT_EQ(c.expected, member);
            EXPECT_EQ(c.expected, s.m_nCurPos);
        }
    }

    s.m_nCurPos = 7;
    ULARGE_INTEGER place = ULarge(kPoison);
    EXPECT_HR(STG_E_INVALIDFUNCTION, s.Seek(Large(1), 3, &place));
    EXPECT_EQ(kPoison, place.QuadPart);
    EXPECT_EQ(7u, s.m_nCurPos);
    unsigned __int64 member = kPoison;
    s.Seek(1, 3, &member);
    EXPECT_EQ(0u, member);
    EXPECT_EQ(7u, s.m_nCurPos);
    s.Seek(2, STREAM_SEEK_CUR, nullptr);
    EXPECT_EQ(9u, s.m_nCurPos);
    EXPECT_HR(S_OK, s.Seek(Large(3), STREAM_SEEK_CUR, nullptr));
    EXPECT_EQ(12u, s.m_nCurPos);
    s.SeekToEnd();
    EXPECT_EQ(50u, s.m_nCurPos);
    s.SeekToBegin();
    EXPECT_EQ(0u, s.m_nCurPos);
}

TEST(StreamAccess, GetByte)
{
    CStream s;
    Numbered(s, 3);
    s.m_nCurPos = 2;
    EXPECT_EQ(2, s.GetByte(false));
    EXPECT_EQ(2, s.GetByte(false));
    EXPECT_EQ(2u, s.m_nCurPos);
    EXPECT_EQ(2, s.GetByte(true));
    EXPECT_EQ(3u, s.m_nCurPos);
    EXPECT_THROW(s.GetByte(true), int);
    EXPECT_EQ(3u, s.m_nCurPos);
}

TEST(StreamAccess, SetEndPos)
{
    CStream s;
    Numbered(s, 10);
    s.SetEndPos(4095);
    EXPECT_EQ(4095u, s.GetEndPos());
    EXPECT_EQ(1, s.m_nCommittedPages);
    s.SetEndPos(4096);
    EXPECT_EQ(4096u, s.GetEndPos());
    EXPECT_EQ(2, s.m_nCommittedPages);
    s.SetEndPos(3 * kPage + 1);
    EXPECT_EQ(4, s.m_nCommittedPages);
    EXPECT_EQ(3u * kPage + 1, s.GetEndPos());
    EXPECT_EQ(9, s.GetBuf()[9]);  // lowering and raising the end clears nothing

    s.m_nCurPos = 100;
    s.SetEndPos(5);
    EXPECT_EQ(4, s.m_nCommittedPages);
    EXPECT_EQ(100u, s.GetCurPos());
    EXPECT_EQ(1, s.eos());
    BYTE buffer[4];
    EXPECT_HR(S_FALSE, s.Read(buffer, 4, nullptr));
    EXPECT_HR(S_OK, s.Write("abc", 3, nullptr));
    EXPECT_EQ(103u, s.GetEndPos());

    s.SetEndPos(5);
    EXPECT_HR(S_OK, s.Seek(Large(0), STREAM_SEEK_CUR, nullptr));
    EXPECT_EQ(5u, s.GetCurPos());

    // A write of nothing beyond the end still moves the end up to the position.
    s.m_nCurPos = 40;
    EXPECT_HR(S_OK, s.Write("", 0, nullptr));
    EXPECT_EQ(40u, s.GetEndPos());

    CStream empty;
    empty.SetEndPos(0);
    EXPECT_EQ(kPage, empty.GetSize());
    EXPECT_EQ(0u, empty.GetEndPos());
}

// SetEndPos asks for the new end, or one byte more when the end equals the
// committed size, and asks nothing below the committed size.
TEST(StreamAccess, SetEndPosAsksSetSizeForTheEnd)
{
    const struct {
        unsigned long committed;  // bytes committed first
        unsigned long end;
        std::vector<unsigned __int64> asked;
    } cases[] = {
        {0, 0, {1}},
        {0, 10, {10}},
        {kPage, kPage, {kPage + 1}},
        {kPage, kPage + 1, {kPage + 1}},
        {2 * kPage, 2 * kPage, {2 * kPage + 1}},
        {kPage, kPage - 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        SizeLog s;
        if (c.committed) {
            ASSERT_HR(S_OK, s.SetSize(static_cast<unsigned __int64>(c.committed)));
        }
        s.sizes.clear();
        s.SetEndPos(c.end);
        EXPECT_EQ(c.asked, s.sizes);
        EXPECT_EQ(c.end, s.GetEndPos());
    }
}

TEST(StreamAccess, WriteBeyondACommittedSizeThatShrankBelowThePosition)
{
    CStream s(0, 65536);
    Numbered(s, 3 * kPage);
    s.m_nCurPos = 3 * kPage;
    ASSERT_HR(S_OK, s.SetSize(10ull));
    EXPECT_EQ(kPage, s.GetSize());
    EXPECT_EQ(10u, s.GetEndPos());
    EXPECT_HR(S_OK, s.Write(static_cast<unsigned char>(0xF1)));
    EXPECT_EQ(3u * kPage + 1, s.GetEndPos());
    EXPECT_EQ(4, s.m_nCommittedPages);
    EXPECT_EQ(0xF1, s.GetBuf()[3 * kPage]);
}

// The bytes to write may come from the stream's own area, which the growth of the
// same write moves and releases.
TEST(StreamAccess, WritesFromTheStreamsOwnBytes)
{
    CStream s;
    Numbered(s, 2 * kPage);
    ASSERT_EQ(3, s.m_nReservedPages);
    s.SeekToEnd();
    BYTE* former = s.GetBuf();
    ULONG count = kPoison;
    ASSERT_HR(S_OK, s.Write(s.GetBuf(), 2 * kPage, &count));
    EXPECT_EQ(2u * kPage, count);
    EXPECT_NE(former, s.GetBuf());
    ASSERT_EQ(4u * kPage, s.GetEndPos());
    for (DWORD i = 0; i < 4 * kPage; ++i)
        ASSERT_EQ(static_cast<BYTE>(i), s.GetBuf()[i]) << i;

    // Overlapping ranges inside the committed pages: shift the data down by one.
    s.SeekToBegin();
    ASSERT_HR(S_OK, s.Write(s.GetBuf() + 1, 300, nullptr));
    for (DWORD i = 0; i < 300; ++i)
        ASSERT_EQ(static_cast<BYTE>(i + 1), s.GetBuf()[i]) << i;
}
// Short copies (up to 16 bytes go without the runtime) between overlapping ranges
// of the stream's own bytes, in both directions, against memmove.
TEST(StreamAccess, ShortWritesAndReadsOverlappingTheirOwnBytes)
{
    for (ULONG count = 1; count <= 20; ++count) {
        for (int shift : {-9, -3, -1, 1, 2, 7, 16}) {
            SCOPED_TRACE(testing::Message() << count << " bytes, shift " << shift);
            CStream s;
            Numbered(s, 64);
            BYTE expected[64];
            for (int i = 0; i < 64; ++i)
                expected[i] = static_cast<BYTE>(i);
            const ULONG from = 24;
            const ULONG to = static_cast<ULONG>(24 + shift);
            std::memmove(expected + to, expected + from, count);
            s.m_nCurPos = to;
            ASSERT_HR(S_OK, s.Write(s.GetBuf() + from, count, nullptr));
            ASSERT_EQ(0, std::memcmp(expected, s.GetBuf(), 64));

            std::memmove(expected + from, expected + to, count);
            s.m_nCurPos = to;
            ULONG read = kPoison;
            ASSERT_HR(S_OK, s.Read(s.GetBuf() + from, count, &read));
            EXPECT_EQ(count, read);
            ASSERT_EQ(0, std::memcmp(expected, s.GetBuf(), 64));
        }
    }
}

// Short and longer copies touch no byte outside their source and target: each
// runs from the first byte of a page that follows a page no one may read, or
// up to the last byte of a page that such a page follows.
TEST(StreamAccess, CopiesTouchOnlyTheirOwnBytes)
{
    BYTE* pages =
        static_cast<BYTE*>(VirtualAlloc(nullptr, 3 * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(nullptr, pages);
    DWORD former;
    ASSERT_TRUE(VirtualProtect(pages, kPage, PAGE_NOACCESS, &former));
    ASSERT_TRUE(VirtualProtect(pages + 2 * kPage, kPage, PAGE_NOACCESS, &former));
    BYTE* const first = pages + kPage;
    for (DWORD i = 0; i < kPage; ++i)
        first[i] = static_cast<BYTE>(i * 7);
    for (ULONG count = 1; count <= 40; ++count) {
        for (BYTE* at : {first, first + kPage - count}) {
            SCOPED_TRACE(testing::Message()
                         << count << " bytes at " << (at == first ? "the start" : "the end"));
            CStream s;
            ASSERT_HR(S_OK, s.Write(at, count, nullptr));
            ASSERT_EQ(0, std::memcmp(at, s.GetBuf(), count));
            std::memset(at, 0xEE, count);
            s.SeekToBegin();
            ULONG read = kPoison;
            ASSERT_HR(S_OK, s.Read(at, count, &read));
            EXPECT_EQ(count, read);
            ASSERT_EQ(0, std::memcmp(at, s.GetBuf(), count));
        }
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

// On a plain stream the typed members do what the interface Read and Write of
// their width do, inline and in the module's copies alike, in every state where
// the inline copy could go wrong: at the end of the pages, with fewer bytes left
// than the width, with the position beyond the end, with upper halves set.
TEST(StreamAccess, TypedMembersDoWhatTheInterfaceCallsDo)
{
    const qtest::ExportedStream exported;
    ASSERT_TRUE(exported.Found());
    const unsigned __int64 kHigh = 0x100000000ull;
    struct State {
        unsigned __int64 pos, end;
    } states[] = {{0, 0},         {0, 100}, {kPage - 4, kPage}, {kPage - 3, kPage}, {kPage - 1, kPage},
                  {kPage, kPage}, {10, 5},  {kPage - 2, 7},     {3, kHigh + 3},     {kHigh + 1, kHigh + 5},
                  {kHigh, 6}};
    enum Member {
        kByte,
        kChar,
        kWord,
        kUInt,
        kReadByte,
        kReadChar,
        kReadWord,
        kMembers
    };
    enum Path {
        kInline,
        kExported
    };
    for (const State& state : states) {
        for (int member = 0; member < kMembers; ++member) {
            for (Path path : {kInline, kExported}) {
                SCOPED_TRACE(testing::Message()
                             << "position " << state.pos << ", end " << state.end << ", member " << member
                             << (path == kInline ? ", inline" : ", exported"));
                CStream typed, reference;
                for (CStream* s : {&typed, &reference}) {
                    Numbered(*s, kPage);
                    s->m_nCurPos = state.pos;
                    s->m_nEndPos = state.end;
                }
                const DWORD value = 0xA1B2C3D4;
                const ULONG widths[] = {1, 2, 4, 4, 1, 2, 4};
                const ULONG width = widths[member];
                BYTE want[4], got[4];
                std::memset(want, 0xEE, sizeof want);
                std::memset(got, 0xEE, sizeof got);
                HRESULT expected, actual;
                if (member <= kUInt) {
                    expected = reference.Write(&value, width, nullptr);
                    const bool x = path == kExported;
                    switch (member) {
                    case kByte:
                        actual = x ? exported.writeByte(&typed, static_cast<unsigned char>(value))
                                   : typed.Write(static_cast<unsigned char>(value));
                        break;
                    case kChar:
                        actual = x ? exported.writeChar(&typed, static_cast<wchar_t>(value))
                                   : typed.Write(static_cast<wchar_t>(value));
                        break;
                    case kWord:
                        actual = x ? exported.writeWord(&typed, static_cast<unsigned long>(value))
                                   : typed.Write(static_cast<unsigned long>(value));
                        break;
                    default:
                        actual = x ? exported.writeUInt(&typed, static_cast<unsigned int>(value))
                                   : typed.Write(static_cast<unsigned int>(value));
                        break;
                    }
                } else {
                    expected = reference.Read(want, width, nullptr);
                    const bool x = path == kExported;
                    if (member == kReadByte) {
                        actual = x ? exported.readByte(&typed, got) : typed.Read(got);
                    } else if (member == kReadChar) {
                        wchar_t ch;
                        std::memcpy(&ch, got, sizeof ch);
                        actual = x ? exported.readChar(&typed, &ch) : typed.Read(&ch);
                        std::memcpy(got, &ch, sizeof ch);
                    } else {
                        unsigned long dw;
                        std::memcpy(&dw, got, sizeof dw);
                        actual = x ? exported.readWord(&typed, &dw) : typed.Read(&dw);
                        std::memcpy(got, &dw, sizeof dw);
                    }
                }
                ASSERT_HR(expected, actual);
                EXPECT_EQ(0, std::memcmp(want, got, sizeof want));
                EXPECT_EQ(reference.m_nCurPos, typed.m_nCurPos);
                EXPECT_EQ(reference.m_nEndPos, typed.m_nEndPos);
                ASSERT_EQ(reference.m_nSize, typed.m_nSize);
                EXPECT_EQ(0,
                          std::memcmp(reference.GetBuf(), typed.GetBuf(), static_cast<size_t>(typed.m_nSize)));
            }
        }
    }
}

// The fast paths store the position and the end a half at a time: accesses from
// just below 16 MiB, whose new position differs from the old in its top byte too,
// leave every byte of both right, inline and in the module's copies alike.
TEST(StreamAccess, TypedMembersAcross16MiB)
{
    const qtest::ExportedStream exported;
    ASSERT_TRUE(exported.Found());
    typedef long (*Access)(const qtest::ExportedStream&, CStream&, bool exported);
    struct Member {
        ULONG width;
        bool writes;
        Access access;
    } members[] = {
        {1, true,
         [](const qtest::ExportedStream& x, CStream& s, bool e) {
             return e ? x.writeByte(&s, 0x5A) : s.Write(static_cast<unsigned char>(0x5A));
         }},
        {2, true,
         [](const qtest::ExportedStream& x, CStream& s, bool e) {
             return e ? x.writeChar(&s, L'Z') : s.Write(L'Z');
         }},
        {4, true,
         [](const qtest::ExportedStream& x, CStream& s, bool e) {
             return e ? x.writeWord(&s, 5ul) : s.Write(5ul);
         }},
        {4, true,
         [](const qtest::ExportedStream& x, CStream& s, bool e) {
             return e ? x.writeUInt(&s, 5u) : s.Write(5u);
         }},
        {1, false,
         [](const qtest::ExportedStream& x, CStream& s, bool e) {
             unsigned char b;
             return e ? x.readByte(&s, &b) : s.Read(&b);
         }},
        {2, false,
         [](const qtest::ExportedStream& x, CStream& s, bool e) {
             wchar_t ch;
             return e ? x.readChar(&s, &ch) : s.Read(&ch);
         }},
        {4, false,
         [](const qtest::ExportedStream& x, CStream& s, bool e) {
             unsigned long dw;
             return e ? x.readWord(&s, &dw) : s.Read(&dw);
         }},
        {1, false,
         [](const qtest::ExportedStream& x, CStream& s, bool e) {
             e ? x.getByte(&s, true) : s.GetByte(true);
             return static_cast<long>(S_OK);
         }},
    };
    const unsigned __int64 k16M = 0x1000000;
    CStream s;
    ASSERT_HR(S_OK, s.SetSize(k16M + kPage));
    for (const Member& m : members) {
        for (bool e : {false, true}) {
            SCOPED_TRACE(testing::Message() << &m - members << (e ? ", exported" : ", inline"));
            s.m_nCurPos = k16M - 1;
            s.m_nEndPos = m.writes ? k16M - 1 : k16M + 8;
            ASSERT_HR(S_OK, m.access(exported, s, e));
            EXPECT_EQ(k16M - 1 + m.width, s.m_nCurPos);
            EXPECT_EQ(m.writes ? k16M - 1 + m.width : k16M + 8, s.m_nEndPos);
        }
    }
}

// A null target of a typed read is refused by every copy, as by Read.
TEST(StreamAccess, TypedReadsRefuseANullTarget)
{
    const qtest::ExportedStream exported;
    ASSERT_TRUE(exported.Found());
    CStream s;
    Numbered(s, 8);
    EXPECT_HR(STG_E_INVALIDPOINTER, s.Read(static_cast<unsigned char*>(nullptr)));
    EXPECT_HR(STG_E_INVALIDPOINTER, s.Read(static_cast<wchar_t*>(nullptr)));
    EXPECT_HR(STG_E_INVALIDPOINTER, s.Read(static_cast<unsigned long*>(nullptr)));
    EXPECT_HR(STG_E_INVALIDPOINTER, exported.readByte(&s, nullptr));
    EXPECT_HR(STG_E_INVALIDPOINTER, exported.readChar(&s, nullptr));
    EXPECT_HR(STG_E_INVALIDPOINTER, exported.readWord(&s, nullptr));
    EXPECT_EQ(0u, s.m_nCurPos);
}

// Every internal use of Read, Write, Seek and SetSize reaches a derived class.
TEST(StreamOverride, InternalCallsGoThroughTheInterfaceTable)
{
    CountingStream s;
    ASSERT_HR(S_OK, s.Write(static_cast<unsigned long>(1)));
    ASSERT_HR(S_OK, s.Write(2u));
    EXPECT_EQ(2, s.writes);
    EXPECT_EQ(1, s.setSizes);  // the first write grew the stream, the second fitted

    for (DWORD i = 0; i < kPage; ++i)
        ASSERT_HR(S_OK, s.Write(static_cast<unsigned char>(i)));
    EXPECT_EQ(2, s.setSizes);  // one growth for the second page, none per byte
    for (DWORD i = 0; i < kPage; ++i)
        ASSERT_HR(S_OK, s.Write(static_cast<wchar_t>(i)));
    EXPECT_EQ(4, s.setSizes);
    EXPECT_EQ(2, s.writes);

    s.SeekToBegin();
    unsigned char b;
    wchar_t ch;
    unsigned long dw;
    s.Read(&b);
    s.Read(&ch);
    s.Read(&dw);
    EXPECT_EQ(3, s.reads);

    s.Seek(1, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(1, s.seeks);

    s.SetSize(5 * kPage + 0ull);
    EXPECT_EQ(5, s.setSizes);
    s.SetEndPos(5 * kPage);
    EXPECT_EQ(6, s.setSizes);
    s.Reset(0, 1);
    EXPECT_EQ(6, s.setSizes);  // nothing to commit
    s.Reset(0x100000, 1);
    EXPECT_EQ(7, s.setSizes);
    s.Reset(0, 0);
    EXPECT_EQ(8, s.setSizes);

    IStream* com = &s;
    std::vector<BYTE> bytes(3 * kPage);
    ASSERT_HR(S_OK, com->Write(bytes.data(), 3 * kPage, nullptr));
    EXPECT_EQ(9, s.setSizes);
}

TEST(StreamOverride, RefusedGrowthWritesNothing)
{
    CountingStream s;
    ASSERT_HR(S_OK, s.Write(static_cast<unsigned char>(1)));
    s.m_nCurPos = kPage;
    s.refuseSetSize = E_OUTOFMEMORY;
    ULONG count = kPoison;
    EXPECT_HR(E_OUTOFMEMORY, s.Write("abc", 3, &count));
    EXPECT_EQ(kPoison, count);
    EXPECT_HR(E_OUTOFMEMORY, s.Write(static_cast<unsigned char>(2)));
    EXPECT_HR(E_OUTOFMEMORY, s.Write(L'x'));
    EXPECT_HR(E_OUTOFMEMORY, s.Write(static_cast<unsigned long>(3)));
    EXPECT_EQ(kPage, s.m_nCurPos);
    EXPECT_EQ(1u, s.m_nEndPos);
    s.SetEndPos(2 * kPage);
    EXPECT_EQ(1u, s.m_nEndPos);

    // A SetSize that reports success without growing is not trusted.
    s.refuseSetSize = S_OK;
    s.ignoreSetSize = true;
    EXPECT_HR(STG_E_MEDIUMFULL, s.Write("abc", 3, &count));
    EXPECT_HR(STG_E_MEDIUMFULL, s.Write(static_cast<unsigned char>(2)));
    s.SetEndPos(2 * kPage);
    EXPECT_EQ(1u, s.m_nEndPos);
    EXPECT_EQ(kPage, s.GetSize());
}

// The module's own copies of the members that hosts compile inline grow through
// the interface table too.
TEST(StreamOverride, ExportedTypedWritesGrowThroughTheInterfaceTable)
{
    const qtest::ExportedStream exported;
    ASSERT_TRUE(exported.Found());
    CountingStream s;
    for (DWORD i = 0; i < kPage + 1; ++i)
        ASSERT_HR(S_OK, exported.writeByte(&s, static_cast<unsigned char>(i)));
    EXPECT_EQ(2, s.setSizes);
    ASSERT_HR(S_OK, exported.writeChar(&s, L'\x4142'));
    EXPECT_EQ(2, s.setSizes);
    EXPECT_EQ(0x42, s.GetBuf()[kPage + 1]);
    s.SeekToBegin();
    EXPECT_EQ(0, exported.getByte(&s, true));
    EXPECT_EQ(1, exported.getByte(&s, false));
    EXPECT_EQ(1u, s.GetCurPos());
    s.m_nCurPos = 2 * kPage;
    s.refuseSetSize = E_OUTOFMEMORY;
    EXPECT_HR(E_OUTOFMEMORY, exported.writeByte(&s, 1));
    EXPECT_HR(E_OUTOFMEMORY, exported.writeChar(&s, L'x'));
    EXPECT_EQ(4, s.setSizes);
    EXPECT_EQ(kPage + 3ull, s.m_nEndPos);
    s.SeekToEnd();
    EXPECT_THROW(exported.getByte(&s, true), int);
    EXPECT_EQ(0, s.writes);
}

// The typed reads and the 4-byte writes of the module's copies reach a derived
// class's Read and Write on every call, also where the inline ones of a plain
// stream would copy the bytes themselves.
TEST(StreamOverride, ExportedTypedReadsAndWordWritesCallTheInterfaceTable)
{
    const qtest::ExportedStream exported;
    ASSERT_TRUE(exported.Found());
    CountingStream s;
    ASSERT_HR(S_OK, exported.writeWord(&s, 0x11223344ul));
    ASSERT_HR(S_OK, exported.writeUInt(&s, 0x55667788u));
    EXPECT_EQ(2, s.writes);
    EXPECT_EQ(1, s.setSizes);
    s.SeekToBegin();
    unsigned char b = 0;
    wchar_t ch = 0;
    unsigned long dw = 0;
    ASSERT_HR(S_OK, exported.readByte(&s, &b));
    ASSERT_HR(S_OK, exported.readChar(&s, &ch));
    ASSERT_HR(S_OK, exported.readWord(&s, &dw));
    EXPECT_EQ(3, s.reads);
    EXPECT_EQ(0x44, b);
    EXPECT_EQ(0x2233, ch);
    EXPECT_EQ(0x66778811ul, dw);
    EXPECT_HR(S_OK, exported.readByte(&s, &b));  // the last byte
    EXPECT_HR(S_FALSE, exported.readWord(&s, &dw));
    EXPECT_EQ(5, s.reads);
}

// The private members that the typed writes share, called through their exported
// copies: Put stores and grows through the interface SetSize, GrowFor reports
// what that SetSize did.
TEST(StreamOverride, ExportedPutAndGrowFor)
{
    const qtest::ExportedStream exported;
    ASSERT_TRUE(exported.Found());
    CountingStream s;
    ASSERT_HR(S_OK, exported.put(&s, 0x6261, 2));
    EXPECT_EQ(1, s.setSizes);
    EXPECT_EQ(2u, s.m_nCurPos);
    EXPECT_EQ(2u, s.m_nEndPos);
    EXPECT_EQ(0, std::memcmp("ab", s.GetBuf(), 2));
    s.m_nCurPos = kPage - 1;
    ASSERT_HR(S_OK, exported.put(&s, 0x12345678, 1));  // the low byte, into the last of the page
    EXPECT_EQ(1, s.setSizes);
    EXPECT_EQ(kPage + 0ull, s.m_nEndPos);
    EXPECT_EQ(0x78, s.GetBuf()[kPage - 1]);
    ASSERT_HR(S_OK, exported.put(&s, 0x6463, 2));
    EXPECT_EQ(2, s.setSizes);
    EXPECT_EQ(2 * kPage, s.GetSize());
    EXPECT_EQ(kPage + 2ull, s.m_nEndPos);
    EXPECT_EQ(0, std::memcmp("cd", s.GetBuf() + kPage, 2));

    struct Case {
        unsigned __int64 pos;
        ULONG cb;
        HRESULT refuse;
        bool ignore;
        HRESULT expected;
        int setSizes;  // calls that reach SetSize
    } cases[] = {
        {2 * kPage, 1, S_OK, false, S_OK, 1},                   // grows to 3 pages
        {3 * kPage, 1, S_OK, false, S_OK, 1},                   // and to 4
        {~0ull, 2, S_OK, false, STG_E_MEDIUMFULL, 0},           // the end would pass 2^64
        {0x100000000ull, 1, S_OK, false, STG_E_MEDIUMFULL, 1},  // past the 32-bit storage
        {5 * kPage, 1, E_OUTOFMEMORY, false, E_OUTOFMEMORY, 1},
        {5 * kPage, 1, S_OK, true, STG_E_MEDIUMFULL, 1},  // success without room is not trusted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "GrowFor(" << c.pos << ", " << c.cb << ")");
        s.refuseSetSize = c.refuse;
        s.ignoreSetSize = c.ignore;
        const int before = s.setSizes;
        const unsigned __int64 pos = s.m_nCurPos, end = s.m_nEndPos;
        EXPECT_HR(c.expected, exported.growFor(&s, c.pos, c.cb));
        EXPECT_EQ(c.setSizes, s.setSizes - before);
        EXPECT_EQ(pos, s.m_nCurPos);
        EXPECT_EQ(end, s.m_nEndPos);
    }
    EXPECT_EQ(4 * kPage, s.GetSize());
}

// The module's copies at their limits: an exception of SetSize becomes
// STG_E_MEDIUMFULL in GrowFor and Put, a value that no longer fits where the
// growth left the position is refused, and GetByte throws at a position of
// 2^32 and more whatever its low half.
TEST(StreamOverride, ExportedCopiesAtTheirLimits)
{
    const qtest::ExportedStream exported;
    ASSERT_TRUE(exported.Found());
    CountingStream throwing;
    throwing.throwInSetSize = true;
    EXPECT_HR(STG_E_MEDIUMFULL, exported.growFor(&throwing, 0, 1));
    EXPECT_HR(STG_E_MEDIUMFULL, exported.put(&throwing, 1, 1));
    EXPECT_EQ(2, throwing.setSizes);
    EXPECT_EQ(0u, throwing.m_nEndPos);
    EXPECT_EQ(0u, throwing.m_nCurPos);

    TopAfterGrowth top;
    EXPECT_HR(STG_E_MEDIUMFULL, exported.put(&top, 0x6261, 2));
    EXPECT_EQ(~0ull - 1, top.m_nCurPos);
    EXPECT_EQ(0u, top.m_nEndPos);

    CStream s;
    ASSERT_HR(S_OK, s.Write("abc", 3, nullptr));
    s.m_nCurPos = 0x100000000ull;
    EXPECT_THROW(exported.getByte(&s, false), int);
    EXPECT_EQ(0x100000000ull, s.m_nCurPos);
}

TEST(StreamOverride, ExceptionsOfAnOverrideDoNotLeaveTheComWrite)
{
    CountingStream s;
    s.throwInSetSize = true;
    IStream* com = &s;
    ULONG count = kPoison;
    EXPECT_HR(STG_E_MEDIUMFULL, com->Write("abc", 3, &count));
    EXPECT_EQ(kPoison, count);
    EXPECT_EQ(0u, s.m_nEndPos);

    // An override that grew before it threw: the room is there, but the write
    // still stores nothing.
    CountingStream grown;
    grown.growFirst = true;
    grown.setSizeThrows = [] { throw 7; };
    com = &grown;
    EXPECT_HR(STG_E_MEDIUMFULL, com->Write("abc", 3, &count));
    EXPECT_EQ(kPoison, count);
    EXPECT_EQ(1, grown.m_nCommittedPages);
    EXPECT_EQ(0u, grown.m_nCurPos);
    EXPECT_EQ(0u, grown.m_nEndPos);
    EXPECT_EQ(0, grown.GetBuf()[0]);
}

namespace {

// An error of the host's own, which no standard class describes.
struct HostError {
    int code;
};

}  // namespace

// No exception leaves a typed member, inline or the module's copy: where the
// SetSize, Write or Read of a derived class throws (std::bad_alloc, or the
// host's own class), a write gives STG_E_MEDIUMFULL having stored and moved
// nothing, and a read gives E_FAIL with its target as it was.
TEST(StreamOverride, TypedMembersTurnExceptionsOfAnOverrideIntoFailures)
{
    const qtest::ExportedStream exported;
    ASSERT_TRUE(exported.Found());
    struct Typed {
        const char* name;
        std::function<long(CStream& s, void* target)> call;  // a read reads into the target
        bool write;
        bool viaWrite;  // a write that goes through the interface Write
    };
    const Typed typed[] = {
        {"Write(unsigned char)", [](CStream& s, void*) { return s.Write(static_cast<unsigned char>(0xAB)); },
         true, false},
        {"Write(wchar_t)", [](CStream& s, void*) { return s.Write(L'\xABCD'); }, true, false},
        {"Write(unsigned long)", [](CStream& s, void*) { return s.Write(0xABCDEF01ul); }, true, true},
        {"Write(unsigned int)", [](CStream& s, void*) { return s.Write(0xABCDEF01u); }, true, true},
        {"exported Write(unsigned char)", [&](CStream& s, void*) { return exported.writeByte(&s, 0xAB); }, true,
         false},
        {"exported Write(wchar_t)", [&](CStream& s, void*) { return exported.writeChar(&s, L'\xABCD'); }, true,
         false},
        {"exported Write(unsigned long)",
         [&](CStream& s, void*) { return exported.writeWord(&s, 0xABCDEF01ul); }, true, true},
        {"exported Write(unsigned int)", [&](CStream& s, void*) { return exported.writeUInt(&s, 0xABCDEF01u); },
         true, true},
        {"Read(unsigned char*)", [](CStream& s, void* t) { return s.Read(static_cast<unsigned char*>(t)); },
         false, false},
        {"Read(wchar_t*)", [](CStream& s, void* t) { return s.Read(static_cast<wchar_t*>(t)); }, false, false},
        {"Read(unsigned long*)", [](CStream& s, void* t) { return s.Read(static_cast<unsigned long*>(t)); },
         false, false},
        {"exported Read(unsigned char*)",
         [&](CStream& s, void* t) { return exported.readByte(&s, static_cast<unsigned char*>(t)); }, false,
         false},
        {"exported Read(wchar_t*)",
         [&](CStream& s, void* t) { return exported.readChar(&s, static_cast<wchar_t*>(t)); }, false, false},
        {"exported Read(unsigned long*)",
         [&](CStream& s, void* t) { return exported.readWord(&s, static_cast<unsigned long*>(t)); }, false,
         false},
    };
    struct Thrown {
        const char* name;
        std::function<void()> raise;
    };
    const Thrown thrown[] = {
        {"std::bad_alloc", [] { throw std::bad_alloc(); }},
        {"the host's own class", [] { throw HostError{42}; }},
    };
    for (const Typed& t : typed) {
        for (const Thrown& e : thrown) {
            // Each operation that the member calls through the table throws in turn,
            // and SetSize also after it grew.
            for (int where = -1; where < 3; ++where) {
                SCOPED_TRACE(testing::Message() << t.name << ", " << e.name << " from "
                                                << (where == -1  ? "SetSize after growing"
                                                    : where == 0 ? "SetSize"
                                                    : where == 1 ? "Write"
                                                                 : "Read"));
                const int op = where < 0 ? 0 : where;  // 0 SetSize, 1 Write, 2 Read
                CountingStream s;
                s.growFirst = where == -1;
                Numbered(s, kPage);  // one page, full: a write at the end grows
                const std::vector<BYTE> before(s.GetBuf(), s.GetBuf() + kPage);
                s.m_nCurPos = t.write ? kPage : 1;
                (op == 0 ? s.setSizeThrows : op == 1 ? s.writeThrows : s.readThrows) = e.raise;
                const int setSizes = s.setSizes, writes = s.writes, reads = s.reads;
                BYTE target[4];
                std::memset(target, 0x5A, sizeof target);
                long hr = S_OK;
                EXPECT_NO_THROW(hr = t.call(s, target));
                // Whether the member called the operation that threw.
                const bool reached = op == 0   ? s.setSizes != setSizes
                                     : op == 1 ? s.writes != writes
                                               : s.reads != reads;
                EXPECT_EQ(op == 0 ? t.write : op == 1 ? t.viaWrite : !t.write, reached);
                if (reached) {
                    EXPECT_HR(t.write ? STG_E_MEDIUMFULL : E_FAIL, hr);
                } else {
                    EXPECT_HR(S_OK, hr);
                    continue;
                }
                EXPECT_TRUE(std::all_of(target, target + sizeof target, [](BYTE b) { return b == 0x5A; }));
                EXPECT_EQ(t.write ? kPage : 1u, s.m_nCurPos);
                EXPECT_EQ(kPage + 0ull, s.m_nEndPos);
                EXPECT_TRUE(std::equal(before.begin(), before.end(), s.GetBuf()));
                EXPECT_EQ(where == -1 ? 2 * kPage : kPage, s.GetSize());
                if (s.GetSize() > kPage) {
                    EXPECT_EQ(0, s.GetBuf()[kPage]);
                }
            }
        }
    }
}
