// Copies of CStream share their source's area: bytes written through one are read
// through the other, the area is released once by its last user, a shrink keeps
// the pages another copy still counts, and growth past the reservation moves only
// the object that grows.
#include "quorvex_stream.h"
#include "stream_probe.h"
#include "host_support.h"
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <new>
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

    // Every field comes from the source, also a page size that the host set (two
    // system pages): the target then counts its pages as the source does.
    CStream coarse;
    coarse.m_dwPageSize = 2 * kPage;
    CStream plain;
    plain = coarse;
    EXPECT_EQ(2 * kPage, plain.m_dwPageSize);
    ASSERT_HR(S_OK, plain.SetSize(1ull));
    EXPECT_EQ(1, plain.m_nCommittedPages);
    EXPECT_EQ(2u * kPage, plain.m_nSize);
    EXPECT_EQ(static_cast<SIZE_T>(2 * kPage), Committed(plain.m_pBuf));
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

// Copies of one source made and dropped on several threads at once: each joins
// the source's area, and the area stays committed for the source throughout.
namespace {

struct Copier {
    const CStream* source;
    int failures = 0;
};

DWORD WINAPI CopyOneSource(LPVOID p)
{
    Copier& copier = *static_cast<Copier*>(p);
    CStream* ring[8] = {};
    for (int i = 0; i < 3000; ++i) {
        CStream*& slot = ring[i % 8];
        Drop(slot);
        slot = Held(new CStream(*copier.source));
        if (slot->GetBuf() != copier.source->m_pBuf || slot->GetBuf()[kPage - 1] != 0x3C)
            ++copier.failures;
    }
    for (CStream*& left : ring)
        Drop(left);
    return 0;
}

}  // namespace

TEST(StreamCopy, ThreadsCopyingOneSource)
{
    CStream* source = Held(new CStream(0, 65536));
    Fill(*source, kPage, 0x3C);
    BYTE* area = source->m_pBuf;
    Copier copiers[4];
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i) {
        copiers[i].source = source;
        threads[i] = CreateThread(nullptr, 0, CopyOneSource, &copiers[i], CREATE_SUSPENDED, nullptr);
        ASSERT_NE(nullptr, threads[i]);
    }
    for (HANDLE t : threads)
        ResumeThread(t);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (int i = 0; i < 4; ++i) {
        CloseHandle(threads[i]);
        EXPECT_EQ(0, copiers[i].failures) << "thread " << i;
    }
    ASSERT_EQ(static_cast<SIZE_T>(kPage), Committed(area));
    EXPECT_EQ(0x3C, source->GetBuf()[0]);
    Drop(source);
    EXPECT_TRUE(IsFree(area));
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

// Copies of one area used on different threads at once: each thread grows,
// shrinks, resets and writes its copy, and copies and assigns it to objects of its
// own. Every page that an object counts is committed whenever its thread looks,
// and once all are gone the area is free.
namespace {

struct Sharer {
    CStream* stream;  // this thread's copy of the shared area
    unsigned seed;
    long uncommitted;  // pages an object counted that the system did not hold committed
};

// The pages that `s` counts and the system does not hold committed; the others take a write.
long UncommittedPages(CStream& s, BYTE value)
{
    long missing = 0;
    for (long p = 0; p < s.m_nCommittedPages; ++p) {
        BYTE* page = s.GetBuf() + static_cast<SIZE_T>(p) * kPage;
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery(page, &info, sizeof info) || info.State != MEM_COMMIT)
            ++missing;
        else
            page[value] = value;
    }
    return missing;
}

DWORD WINAPI UseSharer(LPVOID p)
{
    Sharer& sharer = *static_cast<Sharer*>(p);
    std::mt19937 rng(sharer.seed);
    CStream& mine = *sharer.stream;
    std::vector<CStream*> copies;
    for (int i = 0; i < 300; ++i) {
        switch (rng() % 12) {
        case 0:
            mine.Reset(rng() % (8 * kPage), 1);
            break;
        case 1:
            if (rng() % 4 == 0)
                mine.Reset(rng() % (8 * kPage), 0);
            break;
        case 2:
            copies.push_back(Held(new CStream(mine)));
            break;
        case 3:
            if (!copies.empty())
                mine = *copies.back();
            break;
        case 4:
            if (!copies.empty())
                *copies.back() = mine;
            break;
        case 5:
            if (!copies.empty()) {
                Drop(copies.back());
                copies.pop_back();
            }
            break;
        case 6:
            mine.m_nCurPos = rng() % (mine.m_nSize + 1);
            for (int k = 0; k < 100; ++k)
                mine.Write(static_cast<unsigned char>(k));
            break;
        default:
            // Most often: the growth and shrinks that the other copies must weigh.
            mine.SetSize(static_cast<unsigned __int64>(rng() % (20 * kPage)));  // 16 pages reserved
            break;
        }
        const BYTE value = static_cast<BYTE>(i);
        sharer.uncommitted += UncommittedPages(mine, value);
        for (CStream* copy : copies)
            sharer.uncommitted += UncommittedPages(*copy, value);
    }
    for (CStream*& copy : copies)
        Drop(copy);
    return 0;
}

}  // namespace

TEST(StreamCopy, CopiesOfOneAreaOnDifferentThreads)
{
    const int kThreads = 4;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        CStream* streams[kThreads] = {Held(new CStream(0, 65536))};
        ASSERT_HR(S_OK, streams[0]->SetSize(static_cast<unsigned __int64>(8 * kPage)));
        BYTE* area = streams[0]->m_pBuf;
        Sharer sharers[kThreads];
        HANDLE threads[kThreads];
        for (int i = 0; i < kThreads; ++i) {
            if (i)
                streams[i] = Held(new CStream(*streams[0]));
            sharers[i] = Sharer{streams[i], static_cast<unsigned>(round * kThreads + i), 0};
            threads[i] = CreateThread(nullptr, 0, UseSharer, &sharers[i], CREATE_SUSPENDED, nullptr);
            ASSERT_NE(nullptr, threads[i]);
        }
        for (HANDLE t : threads)
            ResumeThread(t);
        WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
        for (int k = 0; k < kThreads; ++k) {
            CloseHandle(threads[k]);
            EXPECT_EQ(0L, sharers[k].uncommitted) << "thread " << k;
            Drop(streams[k]);
        }
        EXPECT_TRUE(IsFree(area));
    }
}

// A copy that shrinks on one thread while the last other user of its area lets go
// on another: the copy sees its area shared and waits for the table's lock, which
// the other holds; once it has the lock, the area is no longer listed (the table is
// empty, or lists other areas), and the copy decommits every page, which only it counts.
namespace {

// The copy lives alone in a guarded page. The first touch of the page, by the thread
// that lets go while it holds the table's lock, lets the shrinking thread start and
// gives it time to see the table in use and to wait for the lock.
struct Rendezvous {
    BYTE* page;
    HANDLE go;     // the shrinking thread may start
    HANDLE ready;  // it is about to shrink
    CStream* copy;
    HRESULT hr;
};

Rendezvous* g_rendezvous = nullptr;

LONG CALLBACK OnGuardedPage(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD& r = *info->ExceptionRecord;
    Rendezvous* w = g_rendezvous;
    if (!w || r.ExceptionCode != STATUS_GUARD_PAGE_VIOLATION || r.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const BYTE* at = reinterpret_cast<const BYTE*>(r.ExceptionInformation[1]);
    if (at < w->page || at >= w->page + kPage)
        return EXCEPTION_CONTINUE_SEARCH;
    SetEvent(w->go);
    WaitForSingleObject(w->ready, INFINITE);
    Sleep(100);
    return EXCEPTION_CONTINUE_EXECUTION;  // the guard is gone: the access is made again
}

DWORD WINAPI ShrinkOnceLetGo(LPVOID p)
{
    Rendezvous& w = *static_cast<Rendezvous*>(p);
    WaitForSingleObject(w.go, INFINITE);
    SetEvent(w.ready);
    w.hr = w.copy->SetSize(0ull);
    return 0;
}

}  // namespace

TEST(StreamCopy, ShrinkWaitingForTheLockWhileTheLastOtherUserLetsGo)
{
    for (bool othersListed : {false, true}) {
        SCOPED_TRACE(othersListed ? "other areas listed" : "no other area listed");
        CStream keeper(0, 65536);
        Fill(keeper, 1, 0x41);
        CStream* keeperCopy = othersListed ? Held(new CStream(keeper)) : nullptr;
        CStream* source = Held(new CStream(0, 65536));
        Fill(*source, kPage, 0x31);
        BYTE* base = source->m_pBuf;
        BYTE* page = static_cast<BYTE*>(VirtualAlloc(nullptr, kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(nullptr, page);
        CStream* copy = new (page) CStream(*source);
        Fill(*copy, 3 * kPage, 0x32);  // the copy counts 4 pages, its source 1

        Rendezvous w = {page, CreateEventW(nullptr, TRUE, FALSE, nullptr),
                        CreateEventW(nullptr, TRUE, FALSE, nullptr), copy, E_UNEXPECTED};
        g_rendezvous = &w;
        void* handler = AddVectoredExceptionHandler(1, OnGuardedPage);
        HANDLE thread = CreateThread(nullptr, 0, ShrinkOnceLetGo, &w, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        DWORD old = 0;
        ASSERT_TRUE(VirtualProtect(page, kPage, PAGE_READWRITE | PAGE_GUARD, &old));
        Drop(source);  // weighs the copy's count under the lock: the page's first touch
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(w.go, 0)) << "the copy's page was not touched";
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        RemoveVectoredExceptionHandler(handler);
        g_rendezvous = nullptr;
        CloseHandle(w.go);
        CloseHandle(w.ready);

        EXPECT_HR(S_OK, w.hr);
        ExpectPages(*copy, 0, 16);
        copy->CStream::~CStream();
        EXPECT_TRUE(IsFree(base));
        VirtualFree(page, 0, MEM_RELEASE);
        Drop(keeperCopy);
    }
}

// Hundreds of shared areas alive at once, some of their users let go in an order
// that mixes them: every area keeps committed exactly the pages its remaining users
// count, with their bytes, and an area whose users are all gone is free.
// The table of shared areas grows past its first block while part of that block
// is free (seven areas, one of them with three users, then an area of up to 17
// users joins), and keeps every user: every copy shares its source's area, and
// every area is released at the end. It lists each user once: the seventh area's
// third user, left alone in its area when the others go and then copied, shares
// that area with its copy until both are gone.
TEST(StreamCopy, TableGrownWithAFreePlaceHoldsAllItsUsers)
{
    std::vector<CStream*> sources, copies;
    for (int i = 0; i < 7; ++i) {
        sources.push_back(Held(new CStream(0, 65536)));
        Fill(*sources.back(), kPage, static_cast<BYTE>(i));
        copies.push_back(Held(new CStream(*sources.back())));
    }
    copies.push_back(Held(new CStream(*sources.back())));  // the seventh area's third user
    CStream* fresh = Held(new CStream(0, 65536));
    Fill(*fresh, kPage, 0x77);
    for (int i = 0; i < 16; ++i)  // an area of up to 17 users
        copies.push_back(Held(new CStream(*fresh)));
    for (size_t i = 8; i < copies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fresh->m_pBuf, copies[i]->m_pBuf);
        EXPECT_EQ(0x77, copies[i]->GetBuf()[kPage - 1]);
    }
    std::vector<BYTE*> areas;
    for (CStream* source : sources)
        areas.push_back(source->m_pBuf);
    areas.push_back(fresh->m_pBuf);
    Drop(sources[6]);
    Drop(copies[6]);
    CStream* again = Held(new CStream(*copies[7]));
    Drop(copies[7]);
    ASSERT_FALSE(IsFree(areas[6]));
    EXPECT_EQ(kPage, Committed(areas[6]));
    EXPECT_EQ(6, again->GetBuf()[kPage - 1]);
    Drop(again);
    EXPECT_TRUE(IsFree(areas[6]));
    for (CStream*& copy : copies)
        Drop(copy);
    for (CStream*& source : sources)
        Drop(source);
    Drop(fresh);
    for (size_t i = 0; i < areas.size(); ++i)
        EXPECT_TRUE(IsFree(areas[i])) << i;
}

TEST(StreamCopy, HundredsOfSharedAreasAliveAtOnce)
{
    const int kAreas = 400;
    std::vector<CStream*> sources(kAreas), copies(kAreas);
    std::vector<BYTE*> areas(kAreas);
    for (int i = 0; i < kAreas; ++i) {
        sources[i] = Held(new CStream(0, 65536));
        Fill(*sources[i], 2 * kPage, static_cast<BYTE>(i));
        areas[i] = sources[i]->m_pBuf;
        copies[i] = Held(new CStream(*sources[i]));
        Fill(*copies[i], kPage, static_cast<BYTE>(i + 1));  // the copy counts a third page
    }
    for (int i = 0; i < kAreas; ++i) {
        if (i % 3 == 0)
            Drop(sources[i]);
        if (i % 5 == 0)
            Drop(copies[i]);
    }
    for (int i = 0; i < kAreas; ++i) {
        SCOPED_TRACE(i);
        if (!sources[i] && !copies[i]) {
            EXPECT_TRUE(IsFree(areas[i]));
            continue;
        }
        const SIZE_T pages = copies[i] ? 3 : 2;
        ASSERT_EQ(pages * kPage, Committed(areas[i]));
        EXPECT_EQ(std::vector<BYTE>(2 * kPage, static_cast<BYTE>(i)),
                  std::vector<BYTE>(areas[i], areas[i] + 2 * kPage));
        if (copies[i]) {
            EXPECT_EQ(std::vector<BYTE>(kPage, static_cast<BYTE>(i + 1)),
                      std::vector<BYTE>(areas[i] + 2 * kPage, areas[i] + 3 * kPage));
        }
    }
    for (int i = 0; i < kAreas; ++i) {
        Drop(sources[i]);
        Drop(copies[i]);
        EXPECT_TRUE(IsFree(areas[i])) << i;
    }
}

namespace {

// Copies of `count` streams and assignments between them, the first `before`
// copies made while there was memory and the others once the heap and the address
// space are exhausted. Ends the process: 10 when a copy or an assignment changed
// anything but succeeded, or threw and changed anything; else 1 when one threw
// std::bad_alloc, 0 when none did.
[[noreturn]] void CopyWhileMemoryRunsOut(size_t before, size_t count)
{
    const size_t kSources = 100;
    std::vector<CStream*> sources;
    for (size_t i = 0; i < kSources; ++i) {
        sources.push_back(Held(new CStream(0, 65536)));
        sources.back()->Write(static_cast<unsigned char>(i));
    }
    alignas(CStream) static unsigned char storage[kSources][sizeof(CStream)];
    std::vector<CStream*> copies(kSources);
    for (size_t i = 0; i < before; ++i)
        copies[i] = new (storage[i]) CStream(*sources[i]);
    std::vector<void*> blocks;
    blocks.reserve(1 << 20);
    int changed = 0;
    int thrown = 0;
    {
        qtest::AddressSpaceHog hog;
        for (size_t size = 65536; size >= 8; size /= 2) {
            while (blocks.size() < blocks.capacity()) {
                void* block = std::malloc(size);
                if (!block)
                    break;
                blocks.push_back(block);
            }
        }
        for (size_t i = before; i < count; ++i) {
            try {
                copies[i] = new (storage[i]) CStream(*sources[i]);
                changed += copies[i]->m_pBuf != sources[i]->m_pBuf;
            } catch (const std::bad_alloc&) {
                ++thrown;
            }
        }
        for (size_t round = 1; round <= 4; ++round) {
            for (size_t i = 0; i < kSources; ++i) {
                if (!copies[i])
                    continue;
                CStream& target = *copies[i];
                const CStream& source = *sources[(i + round) % count];
                const BYTE* base = target.m_pBuf;
                const long pages = target.m_nCommittedPages;
                try {
                    target = source;
                    changed += target.m_pBuf != source.m_pBuf;
                } catch (const std::bad_alloc&) {
                    ++thrown;
                    changed += target.m_pBuf != base || target.m_nCommittedPages != pages;
                }
            }
        }
    }
    for (void* block : blocks)
        std::free(block);
    // Every area still holds its byte, whoever uses it.
    for (size_t i = 0; i < kSources; ++i)
        changed += sources[i]->GetBuf()[0] != static_cast<BYTE>(i);
    for (CStream* copy : copies) {
        if (copy)
            copy->CStream::~CStream();
    }
    for (CStream*& source : sources)
        Drop(source);
    std::exit(changed ? 10 : thrown ? 1 : 0);
}

}  // namespace

// Each case takes all the memory of a process of its own, once without and once
// with Wine's heap checker. The first shared areas need no allocation; once copies were made, a copy that cannot grow
// the table leaves the memory that the std::bad_alloc it throws needs (a thread's
// first exception allocates), and the host catches it.
TEST(StreamCopy, CopiesAndAssignmentsWhenMemoryRunsOut)
{
    for (const wchar_t* debug : {L"-all", L"warn+heap"}) {
        SetEnvironmentVariableW(L"WINEDEBUG", debug);
        EXPECT_EXIT(CopyWhileMemoryRunsOut(0, 6), testing::ExitedWithCode(0), "") << "6 copies, none before";
        EXPECT_EXIT(CopyWhileMemoryRunsOut(40, 100), testing::ExitedWithCode(1), "") << "100 copies, 40 before";
    }
    SetEnvironmentVariableW(L"WINEDEBUG", L"-all");
}
