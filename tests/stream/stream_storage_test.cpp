// Storage policy of CStream: reservation, page commits, moves, shrinking, Reset,
// the limits of 32-bit sizes and many shared areas; and CStreamX's memory block.
#include "quorvex_stream.h"
#include "stream_probe.h"
#include "test_support.h"

#include <cstring>
#include <vector>

using qstream::AppendingStream;
using qstream::ExpectPages;
using qstream::Fill;
using qstream::kPage;
using qstream::Probe;
using qstream::TopAfterGrowth;
using qstream::ULarge;
using qtest::kPoison;

TEST(StreamStorage, PageSizeIsTheOneTheseFiguresAssume)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    ASSERT_EQ(kPage, info.dwPageSize);
}

TEST(StreamStorage, DefaultConstructionReservesNothingUntilTheFirstSetSize)
{
    CStream s;
    EXPECT_EQ(0, s.m_cRef);
    EXPECT_EQ(nullptr, s.m_pBuf);
    EXPECT_EQ(kPage, s.m_dwPageSize);
    EXPECT_EQ(4096u, s.m_dwGrowBy);
    EXPECT_EQ(nullptr, s.m_pUnkOuter);
    ExpectPages(s, 0, 0);

    EXPECT_HR(S_OK, s.SetSize(1ull));
    ASSERT_NE(nullptr, s.m_pBuf);
    ExpectPages(s, 1, 2);
    EXPECT_EQ(0u, s.m_nEndPos);
    EXPECT_EQ(0u, s.m_nCurPos);

    CStream array[3];
    EXPECT_EQ(nullptr, array[2].m_pBuf);

    // A stream without an area goes without asking the system anything.
    SetLastError(0xBEEF);
    {
        CStream empty;
    }
    EXPECT_EQ(0xBEEFu, GetLastError());
}

TEST(StreamStorage, ConstructorReservations)
{
    struct Case {
        DWORD initial, step, expectedStep;
        long reserved;
    } cases[] = {
        {10000, 4096, 4096, 3},
        {8192, 4096, 4096, 3},
        {4096, 4096, 4096, 1},
        {1, 4096, 4096, 1},
        {100, 65536, 65536, 16},
        {100, 1000, 1000, 0},
        {5000, 0, kPage, 2},
        {100, 0, kPage, 1},
        {0, 0, kPage, 0},
        // Reservations of 4 GiB, and of 4 GiB + 8 KiB (8 KiB in 32 bits), are not asked for.
        {0xFFFFFFFF, 4096, 4096, 0},
        {0xFFFFFFFF, 0x3000, 0x3000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << "/" << c.step);
        CStream s(c.initial, c.step);
        EXPECT_EQ(c.expectedStep, s.m_dwGrowBy);
        EXPECT_EQ(c.reserved != 0, s.m_pBuf != nullptr);
        ExpectPages(s, 0, c.reserved);
    }
}

TEST(StreamStorage, StepBelowThePageReservesJustEnoughAndMovesOnEachGrowth)
{
    CStream s(100, 1000);
    ASSERT_EQ(nullptr, s.m_pBuf);
    EXPECT_HR(S_OK, s.SetSize(1ull));
    ExpectPages(s, 1, 1);  // (4096 / 1000 + 1) * 1000 = 5000 bytes: 1 page
    Fill(s, 4096, 0x5A);
    BYTE* first = s.m_pBuf;
    ASSERT_HR(S_OK, s.Write(static_cast<unsigned char>(0x77)));
    ExpectPages(s, 2, 2);  // 9000 bytes: 2 pages
    EXPECT_NE(first, s.m_pBuf);
    EXPECT_TRUE(qstream::IsFree(first));
    EXPECT_EQ(0x5A, s.m_pBuf[4095]);
    EXPECT_EQ(0x77, s.m_pBuf[4096]);
}

TEST(StreamStorage, StepOfZeroSetLaterStillGrows)
{
    CStream s;
    s.m_dwGrowBy = 0;
    Fill(s, 3 * kPage + 1, 1);
    ExpectPages(s, 4, 5);
}

TEST(StreamStorage, SmallerSizeWithTheSamePageCountChangesNothing)
{
    CStream s;
    Fill(s, 3000, 0x11);
    EXPECT_HR(S_OK, s.SetSize(100ull));
    EXPECT_EQ(3000u, s.m_nEndPos);
    ExpectPages(s, 1, 2);
}

TEST(StreamStorage, ShrinkingDecommitsButKeepsTheReservationAndBase)
{
    CStream s(0, 65536);
    Fill(s, 5 * kPage, 0x22);
    BYTE* base = s.m_pBuf;
    ASSERT_HR(S_OK, s.SetSize(static_cast<unsigned __int64>(2 * kPage + 1)));
    ExpectPages(s, 3, 16);
    EXPECT_EQ(2u * kPage + 1, s.m_nEndPos);
    EXPECT_EQ(5u * kPage, s.m_nCurPos);
    EXPECT_EQ(1, s.eos());

    ASSERT_HR(S_OK, s.SetSize(0ull));
    EXPECT_EQ(base, s.m_pBuf);
    ExpectPages(s, 0, 16);
    EXPECT_EQ(0u, s.m_nEndPos);
    EXPECT_EQ(5u * kPage, s.m_nCurPos);

    // Growing again commits fresh pages in place.
    ASSERT_HR(S_OK, s.SetSize(static_cast<unsigned __int64>(kPage)));
    EXPECT_EQ(base, s.m_pBuf);
    EXPECT_EQ(0, s.m_pBuf[0]);
}

TEST(StreamStorage, GrowthInPlaceKeepsEveryCommittedByte)
{
    CStream s(0, 65536);
    Fill(s, 3000, 0xAB);
    s.SetEndPos(100);
    BYTE* base = s.m_pBuf;
    ASSERT_HR(S_OK, s.SetSize(static_cast<unsigned __int64>(10 * kPage)));
    EXPECT_EQ(base, s.m_pBuf);
    EXPECT_EQ(0xAB, s.m_pBuf[2999]);
    EXPECT_EQ(0, s.m_pBuf[3000]);
    EXPECT_EQ(100u, s.m_nEndPos);
}

TEST(StreamStorage, GrowthPastTheReservationMovesOnlyTheData)
{
    CStream s(0, 8192);
    Fill(s, 3000, 0xAB);
    s.SetEndPos(100);
    BYTE* former = s.m_pBuf;
    ExpectPages(s, 1, 2);
    ASSERT_HR(S_OK, s.SetSize(static_cast<unsigned __int64>(3 * kPage)));
    EXPECT_NE(former, s.m_pBuf);
    EXPECT_TRUE(qstream::IsFree(former));
    ExpectPages(s, 3, 4);  // (12288 / 8192 + 1) * 8192 = 16384 bytes
    EXPECT_EQ(0xAB, s.m_pBuf[99]);
    for (DWORD i = 100; i < 3 * kPage; ++i)
        ASSERT_EQ(0, s.m_pBuf[i]) << i;
    EXPECT_EQ(100u, s.m_nEndPos);
    EXPECT_EQ(3000u, s.m_nCurPos);
}

TEST(StreamStorage, ResetKeepingTheMemory)
{
    CStream s;
    Fill(s, 5000, 0x33);
    BYTE* base = s.m_pBuf;
    EXPECT_HR(S_OK, s.Reset(0, 1));
    EXPECT_EQ(0u, s.m_nCurPos);
    EXPECT_EQ(0u, s.m_nEndPos);
    EXPECT_EQ(base, s.m_pBuf);
    ExpectPages(s, 2, 3);
    EXPECT_EQ(0x33, s.m_pBuf[4999]);

    CStream one;
    Fill(one, 10, 1);
    EXPECT_HR(S_OK, one.Reset(10000, 1));
    EXPECT_EQ(3, one.m_nCommittedPages);
    EXPECT_EQ(0u, one.m_nEndPos);
}

TEST(StreamStorage, ResetStartingAfresh)
{
    CStream s(0, 65536);
    Fill(s, 5000, 0x44);
    BYTE* former = s.m_pBuf;
    EXPECT_HR(S_OK, s.Reset(0, 0));
    EXPECT_EQ(nullptr, s.m_pBuf);
    EXPECT_TRUE(qstream::IsFree(former));
    ExpectPages(s, 0, 0);
    EXPECT_EQ(0u, s.m_nEndPos);

    EXPECT_HR(S_OK, s.Reset(5000, 0));
    ASSERT_NE(nullptr, s.m_pBuf);
    ExpectPages(s, 2, 16);
    EXPECT_EQ(0, s.m_pBuf[0]);
}

TEST(StreamStorage, SizesThatCannotBeAddressedAreRefusedAndChangeNothing)
{
    CStream s;
    Fill(s, 10, 0x55);
    BYTE* base = s.m_pBuf;
    const unsigned __int64 sizes[] = {0x100000000ull, 0xFFFFFFFFull, 0x100000000ull - kPage + 1,
                                      0x10000000000ull, ~0ull};
    for (unsigned __int64 size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_HR(STG_E_MEDIUMFULL, s.SetSize(size));
        EXPECT_HR(STG_E_MEDIUMFULL, s.SetSize(ULarge(size)));
        EXPECT_EQ(base, s.m_pBuf);
        ExpectPages(s, 1, 2);
        EXPECT_EQ(10u, s.m_nEndPos);
    }
    s.SetEndPos(0xFFFFFFFFul);
    EXPECT_EQ(10u, s.m_nEndPos);
    ExpectPages(s, 1, 2);
    // On a stream with nothing committed, sizes whose page count would wrap to 0.
    for (unsigned __int64 size : {~0ull, ~0ull - (kPage - 2)}) {
        SCOPED_TRACE(size);
        CStream empty;
        EXPECT_HR(STG_E_MEDIUMFULL, empty.SetSize(size));
        ExpectPages(empty, 0, 0);
    }
    // Writes whose end would pass the last addressable byte.
    ULONG count = kPoison;
    EXPECT_HR(STG_E_MEDIUMFULL, s.Write("abc", 0xFFFFFFFFul, &count));
    EXPECT_EQ(kPoison, count);
    EXPECT_EQ(10u, s.m_nCurPos);
    s.m_nCurPos = 0xFFFFFFFEull;
    EXPECT_HR(STG_E_MEDIUMFULL, s.Write(static_cast<unsigned char>(1)));
    EXPECT_HR(STG_E_MEDIUMFULL, s.Write(L'x'));
    EXPECT_HR(STG_E_MEDIUMFULL, s.Write(static_cast<unsigned long>(1)));
    EXPECT_EQ(0xFFFFFFFEull, s.m_nCurPos);
    // Positions of 2^32 or more (set by hand), whose low half lies inside the
    // committed page, and positions whose end would pass 2^64: refused, nothing
    // stored at the low half, and nothing shrinks.
    for (unsigned __int64 pos : {0x100000000ull, 0x100000000ull + 5, 0x10000000000ull + 1, 0x100000000000000ull,
                                 ~0ull, ~0ull - 1, ~0ull - 2}) {
        SCOPED_TRACE(pos);
        s.m_nCurPos = pos;
        EXPECT_HR(STG_E_MEDIUMFULL, s.Write(static_cast<unsigned char>(1)));
        EXPECT_HR(STG_E_MEDIUMFULL, s.Write(L'x'));
        EXPECT_HR(STG_E_MEDIUMFULL, s.Write(static_cast<unsigned long>(1)));
        EXPECT_HR(STG_E_MEDIUMFULL, s.Write("abc", 3, nullptr));
        EXPECT_EQ(pos, s.m_nCurPos);
        EXPECT_EQ(10u, s.m_nEndPos);
        ExpectPages(s, 1, 2);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(i < 10 ? 0x55 : 0, s.m_pBuf[i]) << i;
        // A seek forward from there, past 2^64 too, lands on the end.
        s.Seek(3, STREAM_SEEK_CUR, nullptr);
        EXPECT_EQ(10u, s.m_nCurPos);
    }
    s.m_nCurPos = 10;
    EXPECT_EQ(10u, s.m_nEndPos);
    ExpectPages(s, 1, 2);
    // Address space for nearly 4 GiB is not there in a 32-bit process.
    EXPECT_HR(STG_E_MEDIUMFULL, s.SetSize(0x100000000ull - kPage));
    ExpectPages(s, 1, 2);
}

TEST(StreamStorage, FailedReservationInTheConstructorStillGrowsLater)
{
    CStream s(0xF0000000ul, 4096);
    EXPECT_EQ(nullptr, s.m_pBuf);
    ExpectPages(s, 0, 0);
    ASSERT_HR(S_OK, s.Write(static_cast<unsigned long>(0x01020304)));
    ASSERT_NE(nullptr, s.m_pBuf);
    ExpectPages(s, 1, 2);
    Fill(s, 3 * kPage, 9);
    ExpectPages(s, 4, 5);
}

// With no address space left, growth inside the reservation still commits, while
// growth that needs a new reservation fails and leaves the stream as it was.
// Results are checked once the address space is back: reporting needs some.
TEST(StreamStorage, GrowthThatFindsNoAddressSpaceChangesNothing)
{
    CStream s;
    Fill(s, 5000, 0x66);
    ASSERT_EQ(3, s.m_nReservedPages);
    BYTE* base = s.m_pBuf;
    static BYTE bytes[5 * kPage];
    HRESULT inPlace, moving, write, typed, reset;
    ULONG written = kPoison;
    const BYTE* afterBase;
    long afterCommitted, afterReserved;
    unsigned __int64 afterSize, afterEnd, afterPos;
    BYTE lastByte;
    qstream::Area area;
    bool freed;
    {
        qtest::AddressSpaceHog hog;
        inPlace = s.SetSize(static_cast<unsigned __int64>(3 * kPage));
        moving = s.SetSize(static_cast<unsigned __int64>(3 * kPage + 1));
        write = s.Write(bytes, sizeof bytes, &written);
        s.m_nCurPos = 3 * kPage;
        typed = s.Write(static_cast<unsigned char>(1));
        s.SetEndPos(3 * kPage + 1);
        afterBase = s.m_pBuf;
        afterCommitted = s.m_nCommittedPages;
        afterReserved = s.m_nReservedPages;
        afterSize = s.m_nSize;
        afterEnd = s.m_nEndPos;
        afterPos = s.m_nCurPos;
        lastByte = base[4999];
        area = Probe(base);

        // Starting afresh gives the area back even when the new one cannot be had.
        reset = s.Reset(100000, 0);
        freed = qstream::IsFree(base);
    }
    EXPECT_HR(S_OK, inPlace);
    EXPECT_HR(STG_E_MEDIUMFULL, moving);
    EXPECT_HR(STG_E_MEDIUMFULL, write);
    EXPECT_EQ(kPoison, written);
    EXPECT_HR(STG_E_MEDIUMFULL, typed);
    EXPECT_EQ(base, afterBase);
    EXPECT_EQ(3, afterCommitted);
    EXPECT_EQ(3u * kPage, afterSize);
    EXPECT_EQ(3, afterReserved);
    EXPECT_EQ(3u * kPage, area.committed);
    EXPECT_EQ(3u * kPage, area.reserved);
    EXPECT_EQ(5000u, afterEnd);
    EXPECT_EQ(3u * kPage, afterPos);
    EXPECT_EQ(0x66, lastByte);
    EXPECT_HR(STG_E_MEDIUMFULL, reset);
    EXPECT_TRUE(freed);
    EXPECT_EQ(nullptr, s.m_pBuf);
    ExpectPages(s, 0, 0);

    EXPECT_HR(S_OK, s.Reset(100000, 0));
    ExpectPages(s, 25, 26);
}

TEST(StreamStorage, DestructionReleasesTheArea)
{
    BYTE* base;
    {
        CStream s(0, 65536);
        Fill(s, 3 * kPage, 1);
        base = s.m_pBuf;
        ASSERT_FALSE(qstream::IsFree(base));
    }
    EXPECT_TRUE(qstream::IsFree(base));
}

// A growing write copies its bytes aside (a new allocation) only when they lie in
// the stream's own area: with no address space left, growth inside the
// reservation still takes bytes from elsewhere, and refuses its own bytes,
// which it could not keep, changing nothing.
TEST(StreamStorage, GrowingWriteCopiesOnlyItsOwnBytesAside)
{
    CStream s(8 * kPage, 4096);
    Fill(s, kPage, 0x21);
    ASSERT_EQ(9, s.m_nReservedPages);
    static BYTE outside[2 * kPage];
    std::memset(outside, 0x42, sizeof outside);
    HRESULT fromOutside, fromItself;
    ULONG written = kPoison, ownWritten = kPoison;
    unsigned __int64 endAfterOutside, endAfterItself;
    {
        qtest::AddressSpaceHog hog;
        fromOutside = s.Write(outside, sizeof outside, &written);
        endAfterOutside = s.m_nEndPos;
        fromItself = s.Write(s.m_pBuf, 2 * kPage, &ownWritten);
        endAfterItself = s.m_nEndPos;
    }
    EXPECT_HR(S_OK, fromOutside);
    EXPECT_EQ(2u * kPage, written);
    EXPECT_EQ(3u * kPage, endAfterOutside);
    EXPECT_HR(STG_E_MEDIUMFULL, fromItself);
    EXPECT_EQ(kPoison, ownWritten);
    EXPECT_EQ(3u * kPage, endAfterItself);
    EXPECT_EQ(3u * kPage, s.m_nCurPos);
    ExpectPages(s, 3, 9);
    for (DWORD i = 0; i < 3 * kPage; ++i)
        ASSERT_EQ(i < kPage ? 0x21 : 0x42, s.m_pBuf[i]) << i;

    // With address space, its own bytes survive the growth that they start, which
    // moves the area.
    BYTE* former = s.m_pBuf;
    s.m_nCurPos = 8 * kPage;
    ASSERT_HR(S_OK, s.Write(s.m_pBuf + kPage, 2 * kPage, &ownWritten));
    EXPECT_EQ(2u * kPage, ownWritten);
    EXPECT_NE(former, s.m_pBuf);
    ASSERT_EQ(10u * kPage, s.m_nEndPos);
    for (DWORD i = 0; i < 10 * kPage; ++i)
        ASSERT_EQ(i < kPage ? 0x21 : i < 3 * kPage || i >= 8 * kPage ? 0x42 : 0, s.m_pBuf[i]) << i;
}

// A source that begins right where the committed pages end is not the
// stream's own: the growth commits those pages in place, and the write takes
// what they then hold, with no copy aside (for which no address space is left).
TEST(StreamStorage, GrowingWriteFromJustPastTheCommittedPages)
{
    CStream s(8 * kPage, 4096);
    Fill(s, kPage, 0x21);
    s.m_nCurPos = kPage - 4;
    HRESULT hr;
    ULONG written = kPoison;
    {
        qtest::AddressSpaceHog hog;
        hr = s.Write(s.m_pBuf + kPage, 8, &written);
    }
    EXPECT_HR(S_OK, hr);
    EXPECT_EQ(8u, written);
    EXPECT_EQ(kPage + 4u, s.m_nEndPos);
    ExpectPages(s, 2, 9);
    for (DWORD i = 0; i < kPage + 4; ++i)
        ASSERT_EQ(i < kPage - 4 ? 0x21 : 0, s.m_pBuf[i]) << i;
}

// CStreamX gives its memory block back when it goes: 64 streams of 1 MiB leave
// nothing committed behind.
TEST(StreamXStorage, DestroyedStreamsLeaveNothingCommitted)
{
    const std::vector<BYTE> bytes(1 << 20, 0x5A);
    const SIZE_T before = qstream::CommittedBytes();
    SIZE_T held;
    {
        CStreamX streams[64];
        for (CStreamX& x : streams)
            ASSERT_HR(S_OK, x.Write(bytes.data(), static_cast<ULONG>(bytes.size())));
        held = qstream::CommittedBytes();
    }
    const SIZE_T after = qstream::CommittedBytes();
    EXPECT_GE(held, before + 64 * bytes.size());
    EXPECT_LT(after, before + 4 * bytes.size()) << "committed before " << before << ", after " << after;
}

// Hundreds of areas, each shared by two copies, alive at once: letting go of
// some areas leaves every other one its users, pages and bytes, and the last
// user of each releases it.
TEST(StreamStorage, HundredsOfSharedAreasAliveAtOnce)
{
    const int kAreas = 400;
    struct Shared {
        CStream* copies[2];
        BYTE* base;
    };
    std::vector<Shared> areas(kAreas);
    for (int i = 0; i < kAreas; ++i) {
        CStream* source = new CStream(0, 4096);
        source->AddRef();
        Fill(*source, kPage + static_cast<ULONG>(i), static_cast<BYTE>(i % 251 + 1));
        for (CStream*& copy : areas[i].copies) {
            copy = new CStream(*source);
            copy->AddRef();
        }
        areas[i].base = source->m_pBuf;
        source->Release();
    }
    auto expectKept = [&](int i, const CStream& user) {
        ASSERT_EQ(areas[i].base, user.m_pBuf) << i;
        ASSERT_EQ(2 * kPage, Probe(user.m_pBuf).committed) << i;
        for (DWORD j = 0; j < kPage + static_cast<DWORD>(i); ++j)
            ASSERT_EQ(static_cast<BYTE>(i % 251 + 1), user.m_pBuf[j]) << i << " " << j;
    };
    // Every third area goes whole, then one copy of each of the others.
    for (int i = 0; i < kAreas; i += 3) {
        for (CStream* copy : areas[i].copies)
            copy->Release();
        ASSERT_TRUE(qstream::IsFree(areas[i].base)) << i;
    }
    for (int i = 0; i < kAreas; ++i) {
        if (i % 3 == 0)
            continue;
        expectKept(i, *areas[i].copies[1]);
        areas[i].copies[0]->Release();
    }
    for (int i = 0; i < kAreas; ++i) {
        if (i % 3 == 0)
            continue;
        expectKept(i, *areas[i].copies[1]);
        areas[i].copies[1]->Release();
        ASSERT_TRUE(qstream::IsFree(areas[i].base)) << i;
    }
}

namespace {

struct LetGo {
    CStream* stream;
    volatile LONG* waiting;
};

// Drops the stream's last reference once the other thread is ready to drop its own.
DWORD WINAPI LetGoTogether(LPVOID p)
{
    LetGo& go = *static_cast<LetGo*>(p);
    InterlockedDecrement(go.waiting);
    while (*go.waiting > 0)
        YieldProcessor();
    go.stream->Release();
    return 0;
}

}  // namespace

// The two copies of an area, let go at the same moment on two threads: the area
// is released once, whichever of them turns out to be its last user.
TEST(StreamStorage, TwoCopiesLetGoOfTheirAreaAtOnceOnTwoThreads)
{
    for (int round = 0; round < 200; ++round) {
        CStream* first = new CStream(0, 4096);
        first->AddRef();
        Fill(*first, 100, 0x77);
        CStream* second = new CStream(*first);
        second->AddRef();
        BYTE* base = first->m_pBuf;
        volatile LONG waiting = 2;
        LetGo goes[2] = {{first, &waiting}, {second, &waiting}};
        HANDLE threads[2];
        for (int t = 0; t < 2; ++t) {
            threads[t] = CreateThread(nullptr, 0, LetGoTogether, &goes[t], 0, nullptr);
            ASSERT_NE(nullptr, threads[t]);
        }
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
        for (HANDLE t : threads)
            CloseHandle(t);
        ASSERT_TRUE(qstream::IsFree(base)) << round;
    }
}

// Copies of one area shrunk to nothing, each in turn: once no user counts a page,
// none stays committed, and the area is still theirs.
TEST(StreamStorage, SharedAreaShrunkToNothingByEveryUserKeepsNoPage)
{
    CStream s;
    Fill(s, 3 * kPage, 0x31);
    CStream copy(s);
    BYTE* base = s.m_pBuf;
    EXPECT_HR(S_OK, s.SetSize(0ull));
    EXPECT_EQ(3u * kPage, Probe(base).committed);
    EXPECT_HR(S_OK, copy.SetSize(0ull));
    EXPECT_EQ(0u, Probe(base).committed);
    EXPECT_FALSE(qstream::IsFree(base));
    EXPECT_EQ(base, copy.m_pBuf);
}

// A typed write that grows stores at the position as the growth left it.
TEST(StreamStorage, TypedWriteStoresWhereTheGrowthLeftThePosition)
{
    AppendingStream s;
    ASSERT_HR(S_OK, s.SetSize(static_cast<unsigned __int64>(kPage)));
    s.m_nEndPos = kPage;
    s.m_nCurPos = kPage - 1;
    ASSERT_HR(S_OK, s.Write(L'\x4142'));
    EXPECT_EQ(kPage + 2u, s.m_nCurPos);
    EXPECT_EQ(kPage + 2u, s.m_nEndPos);
    EXPECT_EQ(0, s.m_pBuf[kPage - 1]);
    EXPECT_EQ(0x42, s.m_pBuf[kPage]);
    EXPECT_EQ(0x41, s.m_pBuf[kPage + 1]);
}

// A range write whose growth leaves the position where its end would wrap past
// 2^64 stores nothing.
TEST(StreamStorage, RangeWriteRefusedWhereItsEndWouldWrap)
{
    TopAfterGrowth s;
    ULONG written = kPoison;
    EXPECT_HR(STG_E_MEDIUMFULL, s.Write("abcd", 4, &written));
    EXPECT_EQ(kPoison, written);
    EXPECT_EQ(~0ull - 1, s.m_nCurPos);
    EXPECT_EQ(0u, s.m_nEndPos);
    ASSERT_NE(nullptr, s.m_pBuf);
    EXPECT_EQ(0, s.m_pBuf[0]);
}

// A range write that grows stores at the position as the growth left it, and is
// refused, with nothing stored, when its bytes no longer fit there.
TEST(StreamStorage, RangeWriteStoresWhereTheGrowthLeftThePosition)
{
    struct Case {
        DWORD size, end, pos, count;
        HRESULT result;
        DWORD after;  // the position, and the end, after the write
    };
    const Case cases[] = {
        {kPage, kPage, kPage - 1, 2, S_OK, kPage + 2},
        {2 * kPage, 2 * kPage - 100, 100, 2 * kPage - 92, STG_E_MEDIUMFULL, 2 * kPage - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        AppendingStream s;
        ASSERT_HR(S_OK, s.SetSize(static_cast<unsigned __int64>(c.size)));
        s.m_nEndPos = c.end;
        s.m_nCurPos = c.pos;
        const std::vector<BYTE> bytes(c.count, 0x5A);
        ULONG written = 0xCCCCCCCC;
        EXPECT_HR(c.result, s.Write(bytes.data(), c.count, &written));
        EXPECT_EQ(c.result == S_OK ? c.count : 0xCCCCCCCC, written);
        EXPECT_EQ(c.after, s.m_nCurPos);
        EXPECT_EQ(c.after, s.m_nEndPos);
        EXPECT_EQ(0, s.m_pBuf[c.end - 1]);
        const DWORD stored = c.result == S_OK ? c.count : 0;
        for (DWORD i = c.end; i < s.m_nSize; ++i)
            ASSERT_EQ(i < c.end + stored ? 0x5A : 0, s.m_pBuf[i]) << i;
    }
}

// A write that ends exactly at the committed size fits: it asks for no growth.
TEST(StreamStorage, WriteEndingAtTheCommittedSizeDoesNotGrow)
{
    qstream::CountingStream s;
    ASSERT_HR(S_OK, s.SetSize(static_cast<unsigned __int64>(kPage)));
    const std::vector<BYTE> bytes(kPage, 0x61);
    for (ULONG count : {static_cast<ULONG>(kPage), 1ul}) {
        s.m_nCurPos = kPage - count;
        ASSERT_HR(S_OK, s.Write(bytes.data(), count, nullptr));
        EXPECT_EQ(1, s.setSizes) << count;
    }
    EXPECT_EQ(kPage, s.m_nEndPos);
    ExpectPages(s, 1, 2);
}
