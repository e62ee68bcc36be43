// Copies of CStream share their source's area: bytes written through one are read
// through the other, the area is released once by its last user, a shrink keeps
// the pages another copy still counts, and growth past the reservation moves only
// the object that grows.
#include "quorvex_stream.h"
#include "stream_probe.h"
#include "test_support.h"

#include <cstring>
#include <random>
#include <vector>

using qstream::ExpectPages;
using qstream::Fill;
using qstream::IsFree;
using qstream::kPage;
using qstream::Probe;

namespace {

SIZE_T Committed(const void* base)
{
    return Probe(base).committed;
}

// A stream on the heap with its creator's reference.
CStream* Held(CStream* s)
{
    s->AddRef();
    return s;
}

// Drops the reference, which frees the object.
void Drop(CStream*& s)
{
    if (s)
        s->Release();
    s = nullptr;
}

}  // namespace

TEST(StreamCopy, CopiesReadAndWriteTheSameBytes)
{
    CStream source(0, 65536);
    Fill(source, 5000, 0x61);
    source.SetEndPos(3000);
    source.m_nCurPos = 1234;
    CStream copy(source);
    EXPECT_EQ(0, copy.m_cRef);
    EXPECT_EQ(source.m_pBuf, copy.m_pBuf);
    EXPECT_EQ(source.m_nCurPos, copy.m_nCurPos);
    EXPECT_EQ(source.m_nEndPos, copy.m_nEndPos);
    EXPECT_EQ(source.m_dwGrowBy, copy.m_dwGrowBy);
    EXPECT_EQ(source.m_dwPageSize, copy.m_dwPageSize);
    EXPECT_EQ(source.m_pUnkOuter, copy.m_pUnkOuter);
    ExpectPages(copy, 2, 16);

    copy.SeekToBegin();
    ASSERT_HR(S_OK, copy.Write("abc", 3, nullptr));
    source.SeekToBegin();
    BYTE got[3] = {};
    ASSERT_HR(S_OK, source.Read(got, 3, nullptr));
    EXPECT_EQ(0, std::memcmp("abc", got, 3));
    ASSERT_HR(S_OK, source.Write(static_cast<unsigned char>(0x7A)));
    copy.m_nCurPos = 3;
    EXPECT_EQ(0x7A, copy.GetByte(true));

    // Positions and ends are each object's own.
    EXPECT_EQ(4u, source.GetCurPos());
    EXPECT_EQ(3000u, source.GetEndPos());

    // Growth in place through one commits pages that the other reads once it counts them.
    source.SetEndPos(5 * kPage);
    source.GetBuf()[5 * kPage - 1] = 0x5E;
    copy.SetEndPos(5 * kPage);
    EXPECT_EQ(source.GetBuf(), copy.GetBuf());
    EXPECT_EQ(0x5E, copy.GetBuf()[5 * kPage - 1]);
    EXPECT_EQ(5u * kPage, Committed(source.m_pBuf));
}

TEST(StreamCopy, EachDestructionOrderReleasesTheAreaOnce)
{
    for (bool sourceFirst : {true, false}) {
        SCOPED_TRACE(sourceFirst ? "source first" : "copy first");
        CStream* source = new CStream(0, 65536);
        source->AddRef();
        Fill(*source, 3 * kPage, 0x11);
        BYTE* area = source->m_pBuf;
        CStream* copy = new CStream(*source);
        copy->AddRef();
        CStream* first = sourceFirst ? source : copy;
        CStream* second = sourceFirst ? copy : source;
        EXPECT_EQ(0u, first->Release());
        EXPECT_FALSE(IsFree(area));
        EXPECT_EQ(3u * kPage, Committed(area));
        EXPECT_EQ(0x11, second->GetBuf()[3 * kPage - 1]);
        ASSERT_HR(S_OK, second->Write(static_cast<unsigned char>(2)));
        EXPECT_EQ(0u, second->Release());
        EXPECT_TRUE(IsFree(area));

        // The address may now be reserved afresh by a stream that was never copied.
        CStream fresh(0, 65536);
        Fill(fresh, 10, 3);
        BYTE* again = fresh.m_pBuf;
        fresh.Reset(0, 0);
        EXPECT_TRUE(IsFree(again));
    }
}

TEST(StreamCopy, CopyOfACopyAndEveryOrderOfLettingGo)
{
    // Three users of one area, destroyed in each of the six orders.
    int order[] = {0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        CStream* s[3] = {};
        s[0] = Held(new CStream(0, 65536));
        Fill(*s[0], 2 * kPage, 0x21);
        s[1] = Held(new CStream(*s[0]));
        s[2] = Held(new CStream(*s[1]));
        BYTE* area = s[0]->m_pBuf;
        EXPECT_EQ(area, s[2]->m_pBuf);
        s[2]->SeekToBegin();
        s[2]->Write(static_cast<unsigned char>(0x22));
        EXPECT_EQ(0x22, s[0]->GetBuf()[0]);
        for (int k = 0; k < 3; ++k) {
            Drop(s[order[k]]);
            EXPECT_EQ(k == 2, IsFree(area)) << k;
        }
    } while (std::next_permutation(order, order + 3));
}

TEST(StreamCopy, ResettingAfreshLetsGoOfTheSharedArea)
{
    CStream a;
    Fill(a, 100, 0x31);
    CStream b(a);
    BYTE* area = a.m_pBuf;
    ASSERT_HR(S_OK, a.Reset(0, 0));
    EXPECT_EQ(nullptr, a.m_pBuf);
    EXPECT_FALSE(IsFree(area));
    EXPECT_EQ(0x31, b.GetBuf()[99]);
    ExpectPages(b, 1, 2);
    ASSERT_HR(S_OK, b.Reset(0, 0));
    EXPECT_TRUE(IsFree(area));
}

TEST(StreamCopy, AssignmentSharesTheSourceAreaAndKeepsTheTargetsCount)
{
    CStream source(0, 8192);
    Fill(source, 100, 0x71);
    CStream* target = new CStream(0, 65536);
    target->AddRef();
    target->AddRef();
    Fill(*target, 9000, 0x72);
    BYTE* former = target->m_pBuf;

    // The target was its former area's last user: the area goes.
    EXPECT_EQ(target, &(*target = source));
    EXPECT_TRUE(IsFree(former));
    EXPECT_EQ(source.m_pBuf, target->m_pBuf);
    EXPECT_EQ(2, target->m_cRef);
    ExpectPages(*target, 1, 2);
    EXPECT_EQ(100u, target->m_nEndPos);
    target->SeekToBegin();
    ASSERT_HR(S_OK, target->Write(static_cast<unsigned char>(0x73)));
    EXPECT_EQ(0x73, source.GetBuf()[0]);

    // A former area that another copy still uses stays with that copy.
    CStream other(0, 65536);
    Fill(other, 10, 0x74);
    CStream keeper(other);
    BYTE* kept = other.m_pBuf;
    other = source;
    EXPECT_FALSE(IsFree(kept));
    EXPECT_EQ(0x74, keeper.GetBuf()[9]);
    ExpectPages(keeper, 1, 16);

    // Assigning a stream without area leaves the target without one.
    CStream empty;
    *target = empty;
    EXPECT_EQ(nullptr, target->m_pBuf);
    EXPECT_FALSE(IsFree(source.m_pBuf));
    EXPECT_EQ(1u, target->Release());
    EXPECT_EQ(0u, target->Release());
    EXPECT_FALSE(IsFree(source.m_pBuf));
}

TEST(StreamCopy, AssignmentBetweenObjectsThatShareAndSelfAssignment)
{
    CStream a(0, 65536);
    Fill(a, 5 * kPage, 0x41);
    CStream b(a);
    BYTE* area = a.m_pBuf;
    ASSERT_HR(S_OK, b.SetSize(static_cast<unsigned __int64>(kPage)));
    EXPECT_EQ(5u * kPage, Committed(area));  // a still counts five pages

    // b takes a's fields again: the same area, a's pages and end.
    b = a;
    EXPECT_EQ(area, b.m_pBuf);
    ExpectPages(b, 5, 16);
    EXPECT_EQ(5u * kPage, b.m_nEndPos);

    // a takes b's after b shrank: the pages that neither counts now go.
    ASSERT_HR(S_OK, b.SetSize(static_cast<unsigned __int64>(2 * kPage)));
    a = b;
    ExpectPages(a, 2, 16);
    ExpectPages(b, 2, 16);

    CStream& alias = a;
    a = alias;
    EXPECT_EQ(area, a.m_pBuf);
    ExpectPages(a, 2, 16);
    EXPECT_EQ(0x41, a.GetBuf()[2 * kPage - 1]);

    // Every user gone: released once.
    {
        CStream c(b);
        c = a;
    }
    EXPECT_FALSE(IsFree(area));
    a.Reset(0, 0);
    EXPECT_FALSE(IsFree(area));
    b.Reset(0, 0);
    EXPECT_TRUE(IsFree(area));
}

// A shrink through one copy keeps the pages the other still counts, so that the
// other's writes find them; they are decommitted when that other lets go.
TEST(StreamCopy, ShrinkThroughOneThenWriteThroughTheOther)
{
    CStream a(0, 65536);
    Fill(a, 5 * kPage, 0x51);
    CStream b(a);
    BYTE* area = a.m_pBuf;
    ASSERT_HR(S_OK, a.SetSize(0ull));
    EXPECT_EQ(0, a.m_nCommittedPages);
    EXPECT_EQ(0u, a.m_nEndPos);
    EXPECT_EQ(area, a.m_pBuf);
    EXPECT_EQ(5u * kPage, Committed(area));

    b.m_nCurPos = 5 * kPage - 1;
    ASSERT_HR(S_OK, b.Write(static_cast<unsigned char>(0x52)));
    EXPECT_EQ(0x51, b.GetBuf()[4 * kPage]);
    EXPECT_EQ(0x52, b.GetBuf()[5 * kPage - 1]);

    // b shrinks below what it counted: pages that neither counts go.
    ASSERT_HR(S_OK, a.SetSize(static_cast<unsigned __int64>(kPage)));
    ASSERT_HR(S_OK, b.SetSize(static_cast<unsigned __int64>(3 * kPage)));
    EXPECT_EQ(3u * kPage, Committed(area));

    // The last other user lets go: the survivor's count is all that stays committed.
    b.Reset(0, 0);
    EXPECT_FALSE(IsFree(area));
    ExpectPages(a, 1, 16);
    ASSERT_HR(S_OK, a.SetSize(static_cast<unsigned __int64>(2 * kPage)));
    EXPECT_EQ(0, a.GetBuf()[kPage]);  // committed afresh: zero
}

TEST(StreamCopy, GrowthPastTheReservationMovesOnlyTheGrowingObject)
{
    CStream a(0, 8192);
    Fill(a, 3000, 0x61);
    CStream b(a);
    BYTE* area = a.m_pBuf;
    b.SeekToBegin();
    b.Write("shared", 6, nullptr);

    std::vector<BYTE> more(3 * kPage, 0x62);
    ASSERT_HR(S_OK, a.Write(more.data(), static_cast<ULONG>(more.size()), nullptr));
    EXPECT_NE(area, a.m_pBuf);
    EXPECT_EQ(0, std::memcmp("shared", a.GetBuf(), 6));
    EXPECT_EQ(0x61, a.GetBuf()[2999]);
    EXPECT_EQ(0x62, a.GetBuf()[3000]);
    ExpectPages(a, 4, 6);

    // b keeps its area, its bytes and its pages, and is now its only user.
    EXPECT_EQ(area, b.m_pBuf);
    ExpectPages(b, 1, 2);
    EXPECT_EQ(3000u, b.GetEndPos());
    EXPECT_EQ(0x61, b.GetBuf()[2999]);
    b.GetBuf()[0] = 'S';
    EXPECT_EQ('s', a.GetBuf()[0]);

    // Copies of the moved object share its new area.
    CStream c(a);
    EXPECT_EQ(a.m_pBuf, c.m_pBuf);
    BYTE* moved = a.m_pBuf;
    a.Reset(0, 0);
    EXPECT_FALSE(IsFree(moved));
    c.Reset(0, 0);
    EXPECT_TRUE(IsFree(moved));
    b.Reset(0, 0);
    EXPECT_TRUE(IsFree(area));
}

TEST(StreamCopy, CopyOfAStreamWithoutAreaHasNone)
{
    CStream empty(0, 65536);
    CStream copy(empty);
    EXPECT_EQ(nullptr, copy.m_pBuf);
    EXPECT_EQ(65536u, copy.m_dwGrowBy);
    ASSERT_HR(S_OK, copy.Write(static_cast<unsigned char>(1)));
    ExpectPages(copy, 1, 16);
    EXPECT_EQ(nullptr, empty.m_pBuf);
}

// Threads that copy, assign and drop streams of their own at the same time: each
// object keeps its bytes, and once all are gone every area they used is free.
namespace {

struct Churn {
    unsigned seed;
    std::vector<BYTE*> areas;
    int failures = 0;
};

DWORD WINAPI CopyChurn(LPVOID p)
{
    Churn& churn = *static_cast<Churn*>(p);
    std::mt19937 rng(churn.seed);
    const BYTE mark = static_cast<BYTE>(churn.seed);
    const std::vector<BYTE> bytes(3 * kPage, mark);
    for (int round = 0; round < 300; ++round) {
        CStream* s[3] = {};
        s[0] = Held(new CStream(0, 8192));
        const ULONG count = 1 + rng() % (3 * kPage);
        if (FAILED(s[0]->Write(bytes.data(), count, nullptr)))
            ++churn.failures;
        churn.areas.push_back(s[0]->m_pBuf);
        s[1] = Held(new CStream(*s[0]));
        s[2] = Held(new CStream(0, 4096));
        *s[2] = *s[1];
        if (rng() % 2) {
            s[1]->Write(bytes.data(), count, nullptr);  // may move s[1] alone
            churn.areas.push_back(s[1]->m_pBuf);
        }
        Drop(s[rng() % 3]);
        for (CStream*& left : s) {
            if (left && left->GetBuf()[0] != mark)
                ++churn.failures;
            Drop(left);
        }
    }
    return 0;
}

}  // namespace

TEST(StreamCopy, ThreadsCopyingStreamsOfTheirOwn)
{
    Churn churns[6];
    HANDLE threads[6];
    for (int i = 0; i < 6; ++i) {
        churns[i].seed = 101u + static_cast<unsigned>(i);
        churns[i].areas.reserve(600);
        threads[i] = CreateThread(nullptr, 0, CopyChurn, &churns[i], CREATE_SUSPENDED, nullptr);
    }
    // Every thread's stack is in place before any area is made, so no address
    // that a stream used can be a stack at the end.
    for (HANDLE t : threads)
        ResumeThread(t);
    WaitForMultipleObjects(6, threads, TRUE, INFINITE);
    for (HANDLE t : threads)
        CloseHandle(t);
    for (const Churn& churn : churns) {
        EXPECT_EQ(0, churn.failures);
        for (BYTE* area : churn.areas) {
            MEMORY_BASIC_INFORMATION info = {};
            VirtualQuery(area, &info, sizeof info);
            ASSERT_TRUE(IsFree(area)) << static_cast<void*>(area) << " base " << info.AllocationBase
                                      << " protect " << info.AllocationProtect << " state " << info.State
                                      << " size " << info.RegionSize;
        }
    }
}

// While one thread assigns to a copy of an area, a copy on another thread that
// shrinks must weigh the target's new count, never the count it had for its former
// area: the pages no copy counts then go, and none stays committed for nobody.
namespace {

struct Shrinker {
    CStream* stream;
    volatile LONG running;
    int overCommitted;
};

DWORD WINAPI GrowAndShrink(LPVOID p)
{
    Shrinker& s = *static_cast<Shrinker*>(p);
    while (s.running) {
        s.stream->SetSize(static_cast<unsigned __int64>(5 * kPage));
        s.stream->SetSize(0ull);
        // The source and the target count 2 pages and this copy none.
        if (Committed(s.stream->m_pBuf) > 2 * kPage)
            ++s.overCommitted;
    }
    return 0;
}

}  // namespace

TEST(StreamCopy, AssignmentOnOneThreadWhileACopyShrinksOnAnother)
{
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        CStream source(0, 65536);
        ASSERT_HR(S_OK, source.SetSize(static_cast<unsigned __int64>(2 * kPage)));
        CStream copy(source);
        CStream target(0, 65536);
        Fill(target, 64 * kPage, 0x81);
        Shrinker shrinker = {&copy, 1, 0};
        HANDLE thread = CreateThread(nullptr, 0, GrowAndShrink, &shrinker, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        Sleep(1);
        target = source;
        InterlockedExchange(&shrinker.running, 0);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ(0, shrinker.overCommitted);
        ASSERT_HR(S_OK, copy.SetSize(0ull));
        EXPECT_EQ(2u * kPage, Committed(source.m_pBuf));
    }
}
