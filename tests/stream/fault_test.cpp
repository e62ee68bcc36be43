// Every reservation, commit, release and allocation of the stream operations
// failed in turn. A failing growth gives its code and changes nothing: position,
// end, sizes, counts and every committed byte stay; no page that an object
// counts is ever decommitted or released; copies keep their shared area.
#include "quorvex_stream.h"

#include "fault_sweep.h"
#include "stream_probe.h"
#include "test_support.h"

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

using qstream::kPage;
using qstream::Probe;
using qtest::Fault;
using qtest::FaultRun;

namespace {

const qtest::FaultSet kStorage = Fault::Heap | Fault::Reserve | Fault::Commit | Fault::VirtualFree;

BYTE Pattern(size_t i)
{
    return static_cast<BYTE>(i * 7 + 3);
}

std::vector<BYTE> Patterned(size_t from, size_t to)
{
    std::vector<BYTE> bytes;
    for (size_t i = from; i < to; ++i)
        bytes.push_back(Pattern(i));
    return bytes;
}

std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes the pattern's bytes `from` to `to` at the position.
void Write(CStream& s, size_t from, size_t to)
{
    const std::vector<BYTE> bytes = Patterned(from, to);
    ASSERT_HR(S_OK, s.Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr));
}

// The pattern in the first `count` bytes, written as 3000 bytes and the rest: with
// a step of 4096 the first growth reserves two pages, which the rest then fills
// in place, so data past 8192 bytes moves the area; with 65536 it reserves sixteen.
void Fill(CStream& s, size_t count)
{
    const size_t first = count < 3000 ? count : 3000;
    if (first)
        Write(s, 0, first);
    if (count > first)
        Write(s, first, count);
}

// Every field of a stream and every byte it counts as committed.
struct State {
    explicit State(const CStream& s)
        : ref(s.m_cRef), base(s.m_pBuf), pos(s.m_nCurPos), end(s.m_nEndPos), size(s.m_nSize),
          page(s.m_dwPageSize), step(s.m_dwGrowBy), committed(s.m_nCommittedPages), outer(s.m_pUnkOuter),
          reserved(s.m_nReservedPages)
    {
        if (s.m_pBuf)
            bytes.assign(s.m_pBuf, s.m_pBuf + static_cast<SIZE_T>(s.m_nSize));
    }
    bool operator==(const State& o) const
    {
        return ref == o.ref && base == o.base && pos == o.pos && end == o.end && size == o.size &&
               page == o.page && step == o.step && committed == o.committed && outer == o.outer &&
               reserved == o.reserved && bytes == o.bytes;
    }

    LONG ref;
    const BYTE* base;
    unsigned __int64 pos, end, size;
    DWORD page, step;
    long committed;
    IUnknown* outer;
    long reserved;
    std::vector<BYTE> bytes;
};

// The system agrees with what the object counts: its committed pages are
// committed and its reservation is whole.
void ExpectCovered(const CStream& s, const char* which)
{
    if (!s.m_pBuf) {
        EXPECT_EQ(0u, s.m_nSize) << which;
        EXPECT_EQ(0, s.m_nCommittedPages) << which;
        return;
    }
    const qstream::Area area = Probe(s.m_pBuf);
    EXPECT_FALSE(area.free) << which;
    EXPECT_GE(area.committed, static_cast<SIZE_T>(s.m_nSize)) << which;
    EXPECT_EQ(static_cast<SIZE_T>(s.m_nReservedPages) * kPage, area.reserved) << which;
    EXPECT_EQ(static_cast<unsigned __int64>(s.m_nCommittedPages) * kPage, s.m_nSize) << which;
}

// What a failed operation leaves.
enum class Left {
    Unchanged,  // every field and byte as before
    Emptied,    // position and end 0, everything else as before
    NoArea,     // no area: sizes, counts, position and end 0
};

void ExpectLeft(Left left, const State& before, const CStream& s)
{
    State expected = before;
    if (left != Left::Unchanged) {
        expected.pos = 0;
        expected.end = 0;
    }
    if (left == Left::NoArea) {
        expected.base = nullptr;
        expected.size = 0;
        expected.committed = 0;
        expected.reserved = 0;
        expected.bytes.clear();
    }
    EXPECT_TRUE(expected == State(s)) << "the failed operation changed the stream";
}

// One operation on one stream: the stream's step, initial size and contents
// before, the operation, and what success and failure give.
struct Growth {
    const char* name;
    DWORD step;
    DWORD initial;
    size_t filled;  // pattern bytes written before
    std::function<HRESULT(CStream&)> op;
    HRESULT refused;         // the code of a failed reservation or commit
    bool freeFails;          // a refused VirtualFree is the operation's failure (E_FAIL)
    Left left;               // what a failure leaves
    std::vector<BYTE> data;  // the bytes up to the end after success
    unsigned __int64 pos;    // the position after success
};

void RunGrowth(const Growth& g, FaultRun& run)
{
    CStream s(g.initial, g.step);
    Fill(s, g.filled);
    const State before(s);
    HRESULT hr = E_UNEXPECTED;
    EXPECT_FALSE(run.Try([&] { hr = g.op(s); }));
    const bool failed = run.Failed() && (run.FailedKind() != Fault::VirtualFree || g.freeFails);
    if (failed) {
        EXPECT_HR(run.FailedKind() == Fault::VirtualFree ? E_FAIL : g.refused, hr);
        ExpectLeft(g.left, before, s);
    } else {
        EXPECT_HR(S_OK, hr);
        EXPECT_EQ(g.data.size(), s.m_nEndPos);
        EXPECT_EQ(g.pos, s.m_nCurPos);
        ASSERT_NE(nullptr, s.m_pBuf);
        EXPECT_EQ(0, std::memcmp(g.data.data(), s.m_pBuf, g.data.size()));
    }
    ExpectCovered(s, "the stream");
}

HRESULT WriteBytes(CStream& s, const std::vector<BYTE>& bytes)
{
    return s.Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
}

TEST(StreamFaults, FailedGrowthChangesNothing)
{
    const std::vector<BYTE> more = Patterned(3000, 12000);
    const std::vector<BYTE> inside = Patterned(5000, 15000);
    const std::vector<BYTE> first = Patterned(0, 100);
    const std::vector<BYTE> zeros(20000 - 3000, 0);
    const Growth growths[] = {
        {"Write committing inside the reservation", 65536, 0, 5000,
         [&](CStream& s) { return WriteBytes(s, inside); }, STG_E_MEDIUMFULL, false, Left::Unchanged,
         Patterned(0, 15000), 15000},
        {"Write moving to a new reservation", 4096, 0, 3000, [&](CStream& s) { return WriteBytes(s, more); },
         STG_E_MEDIUMFULL, false, Left::Unchanged, Patterned(0, 12000), 12000},
        {"Write of the stream's own bytes moving it", 4096, 0, 7000,
         [](CStream& s) { return s.Write(s.GetBuf(), 7000, nullptr); }, STG_E_MEDIUMFULL, false,
         Left::Unchanged, Patterned(0, 7000) + Patterned(0, 7000), 14000},
        {"first Write of a stream without an area", 4096, 0, 0,
         [&](CStream& s) { return WriteBytes(s, first); }, STG_E_MEDIUMFULL, false, Left::Unchanged, first,
         100},
        {"first Write into the constructor's reservation", 4096, 10000, 0,
         [&](CStream& s) { return WriteBytes(s, first); }, STG_E_MEDIUMFULL, false, Left::Unchanged, first,
         100},
        {"byte Write committing a page", 65536, 0, 4096,
         [](CStream& s) { return s.Write(static_cast<unsigned char>(Pattern(4096))); }, STG_E_MEDIUMFULL, false,
         Left::Unchanged, Patterned(0, 4097), 4097},
        {"character Write moving the area", 4096, 0, 8191,
         [](CStream& s) { return s.Write(static_cast<wchar_t>(Pattern(8191) | Pattern(8192) << 8)); },
         STG_E_MEDIUMFULL, false, Left::Unchanged, Patterned(0, 8193), 8193},
        {"32-bit Write moving the area", 4096, 0, 8190,
         [](CStream& s) {
             return s.Write(static_cast<unsigned long>(Pattern(8190) | Pattern(8191) << 8 |
                                                       Pattern(8192) << 16 |
                                                       static_cast<unsigned long>(Pattern(8193)) << 24));
         },
         STG_E_MEDIUMFULL, false, Left::Unchanged, Patterned(0, 8194), 8194},
        {"SetSize growing inside the reservation", 65536, 0, 5000,
         [](CStream& s) { return s.SetSize(static_cast<unsigned __int64>(40000)); }, STG_E_MEDIUMFULL, false,
         Left::Unchanged, Patterned(0, 5000), 5000},
        {"SetSize growing past the reservation", 4096, 0, 5000,
         [](CStream& s) { return s.SetSize(static_cast<unsigned __int64>(50000)); }, STG_E_MEDIUMFULL, false,
         Left::Unchanged, Patterned(0, 5000), 5000},
        {"SetSize shrinking", 4096, 0, 8000,
         [](CStream& s) { return s.SetSize(static_cast<unsigned __int64>(100)); }, STG_E_MEDIUMFULL, true,
         Left::Unchanged, Patterned(0, 100), 8000},
        {"SetEndPos past the committed size", 4096, 0, 3000,
         [](CStream& s) {
             s.SetEndPos(20000);
             return s.GetEndPos() == 20000 ? S_OK : STG_E_MEDIUMFULL;
         },
         STG_E_MEDIUMFULL, false, Left::Unchanged, Patterned(0, 3000) + zeros, 3000},
        {"Reset keeping the memory, growing",
         4096,
         0,
         3000,
         [](CStream& s) { return s.Reset(20000, 1); },
         STG_E_MEDIUMFULL,
         false,
         Left::Emptied,
         {},
         0},
        {"Reset afresh",
         4096,
         0,
         3000,
         [](CStream& s) { return s.Reset(20000, 0); },
         STG_E_MEDIUMFULL,
         false,
         Left::NoArea,
         {},
         0},
    };
    qtest::SweepTable(kStorage, growths, RunGrowth);
}

TEST(StreamFaults, ConstructionWhoseReservationFails)
{
    qtest::SweepFaults("construction with an initial size", kStorage, [](FaultRun& run) {
        alignas(CStream) unsigned char storage[sizeof(CStream)];
        CStream* s = nullptr;
        EXPECT_FALSE(run.Try([&] { s = new (storage) CStream(10000, 4096); }));
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(run.Failed(), s->m_pBuf == nullptr);
        EXPECT_EQ(run.Failed() ? 0 : 3, s->m_nReservedPages);
        ExpectCovered(*s, "the stream");
        // It grows afresh later either way.
        Write(*s, 0, 100);
        EXPECT_EQ(100u, s->m_nEndPos);
        s->CStream::~CStream();
    });
}

// Two streams that share one area: `a` with 3000 bytes, `b` its copy.
struct Pair {
    Pair() : a(0, 4096)
    {
        Write(a, 0, 3000);
        b = new (storage) CStream(a);
    }
    ~Pair() { b->CStream::~CStream(); }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    CStream a;
    alignas(CStream) unsigned char storage[sizeof(CStream)];
    CStream* b = nullptr;
};

void ExpectBothCovered(const Pair& p)
{
    ExpectCovered(p.a, "the source");
    ExpectCovered(*p.b, "the copy");
}

// Copies of other streams, kept alive so that the module's table of shared areas
// is full: the next stream that joins it makes it grow. The table's first block
// holds 8 shared areas; 8 pairs fill it.
class TableFiller {
public:
    explicit TableFiller(int pairs = 8)
    {
        for (int i = 0; i < pairs; ++i)
            m_pairs.push_back(new Pair);
    }
    ~TableFiller()
    {
        for (Pair* p : m_pairs)
            delete p;
    }
    TableFiller(const TableFiller&) = delete;
    TableFiller& operator=(const TableFiller&) = delete;

private:
    std::vector<Pair*> m_pairs;
};

// The sweeps over copies that share an area, one named case each.

// A copy that finds room in the table allocates nothing that can fail: a failed
// spare block only leaves the table without one.
void CopyConstruction(FaultRun& run)
{
    CStream a(0, 4096);
    Write(a, 0, 3000);
    const State before(a);
    alignas(CStream) unsigned char storage[sizeof(CStream)];
    CStream* copy = nullptr;
    EXPECT_FALSE(run.Try([&] { copy = new (storage) CStream(a); }));
    EXPECT_TRUE(before == State(a));
    ExpectCovered(a, "the source");
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(a.m_pBuf, copy->m_pBuf);
    copy->CStream::~CStream();
    ExpectCovered(a, "the source after the copy went");
}

// A copy that must grow the table throws std::bad_alloc and changes nothing.
void CopyConstructionGrowingTheTable(FaultRun& run)
{
    const TableFiller filler;
    CStream a(0, 4096);
    Write(a, 0, 3000);
    const State before(a);
    alignas(CStream) unsigned char storage[sizeof(CStream)];
    CStream* copy = nullptr;
    const bool threw = run.Try([&] { copy = new (storage) CStream(a); });
    EXPECT_EQ(run.Failed(), threw);
    EXPECT_EQ(run.Failed(), copy == nullptr);
    EXPECT_TRUE(before == State(a));
    ExpectCovered(a, "the source");
    if (copy) {
        EXPECT_EQ(a.m_pBuf, copy->m_pBuf);
        copy->CStream::~CStream();
        ExpectCovered(a, "the source after the copy went");
    }
}

// With the table's first block full, a copy of a stream that is already listed,
// whose list of users has room, allocates nothing; the copy of a fresh stream that
// follows makes the table grow, and only that copy can fail.
void CopyOfAListedStreamIntoTheLastPlace(FaultRun& run)
{
    const TableFiller filler(7);
    Pair p;                    // the eighth area of the first block
    const CStream third(p.a);  // its list grows to room for 4 users
    CStream fresh(0, 4096);
    Write(fresh, 0, 3000);
    const State before(fresh);
    alignas(CStream) unsigned char listedStorage[sizeof(CStream)];
    alignas(CStream) unsigned char freshStorage[sizeof(CStream)];
    CStream* listedCopy = nullptr;
    CStream* freshCopy = nullptr;
    const bool threw = run.Try([&] {
        listedCopy = new (listedStorage) CStream(p.a);
        freshCopy = new (freshStorage) CStream(fresh);
    });
    EXPECT_EQ(run.Failed(), threw);
    EXPECT_EQ(run.Failed(), freshCopy == nullptr);
    ASSERT_NE(nullptr, listedCopy);
    EXPECT_EQ(p.a.m_pBuf, listedCopy->m_pBuf);
    EXPECT_TRUE(before == State(fresh));
    ExpectCovered(*listedCopy, "the listed stream's copy");
    if (freshCopy) {
        EXPECT_EQ(fresh.m_pBuf, freshCopy->m_pBuf);
        freshCopy->CStream::~CStream();
    }
    listedCopy->CStream::~CStream();
    ExpectBothCovered(p);
    ExpectCovered(fresh, "the fresh stream");
}

void AssignOverAStreamWithItsOwnArea(FaultRun& run, bool tableFull)
{
    std::unique_ptr<TableFiller> filler(tableFull ? new TableFiller : nullptr);
    CStream a(0, 4096);
    Write(a, 0, 3000);
    CStream target(0, 65536);
    Write(target, 0, 9000);
    const State before(target);
    const bool threw = run.Try([&] { target = a; });
    // Only a table that must grow can refuse; letting go of the former area happens
    // after the table has grown: a release the system refuses does not undo the assignment.
    const bool failed = tableFull && run.Failed() && run.FailedKind() != Fault::VirtualFree;
    EXPECT_EQ(failed, threw);
    if (failed) {
        EXPECT_TRUE(before == State(target));
    } else {
        EXPECT_EQ(a.m_pBuf, target.m_pBuf);
    }
    ExpectCovered(a, "the source");
    ExpectCovered(target, "the target");
}

void AssignmentOverAStreamWithItsOwnArea(FaultRun& run)
{
    AssignOverAStreamWithItsOwnArea(run, false);
}

void AssignmentOverAStreamWithItsOwnAreaGrowingTheTable(FaultRun& run)
{
    AssignOverAStreamWithItsOwnArea(run, true);
}

void GrowthOfACopyPastTheSharedReservation(FaultRun& run)
{
    const std::vector<BYTE> more = Patterned(3000, 12000);
    Pair p;
    const State sourceBefore(p.a);
    const State before(*p.b);
    HRESULT hr = E_UNEXPECTED;
    EXPECT_FALSE(run.Try([&] { hr = WriteBytes(*p.b, more); }));
    if (run.Failed() && run.FailedKind() != Fault::VirtualFree) {
        EXPECT_HR(STG_E_MEDIUMFULL, hr);
        EXPECT_TRUE(before == State(*p.b));
    } else {
        EXPECT_HR(S_OK, hr);
        EXPECT_NE(p.a.m_pBuf, p.b->m_pBuf);
        EXPECT_EQ(12000u, p.b->m_nEndPos);
    }
    EXPECT_TRUE(sourceBefore == State(p.a));
    ExpectBothCovered(p);
}

void GrowthOfACopyInsideTheSharedReservation(FaultRun& run)
{
    Pair p;
    const State sourceBefore(p.a);
    const State before(*p.b);
    HRESULT hr = E_UNEXPECTED;
    EXPECT_FALSE(run.Try([&] { hr = p.b->SetSize(static_cast<unsigned __int64>(8000)); }));
    if (run.Failed()) {
        EXPECT_HR(STG_E_MEDIUMFULL, hr);
        EXPECT_TRUE(before == State(*p.b));
    } else {
        EXPECT_HR(S_OK, hr);
        EXPECT_EQ(p.a.m_pBuf, p.b->m_pBuf);
        EXPECT_EQ(2, p.b->m_nCommittedPages);
    }
    EXPECT_TRUE(sourceBefore == State(p.a));
    ExpectBothCovered(p);
}

void ShrinkOfACopyThatCountsMorePagesThanItsSource(FaultRun& run)
{
    Pair p;
    Write(*p.b, 3000, 8000);
    const State sourceBefore(p.a);
    const State before(*p.b);
    HRESULT hr = E_UNEXPECTED;
    EXPECT_FALSE(run.Try([&] { hr = p.b->SetSize(static_cast<unsigned __int64>(100)); }));
    if (run.Failed()) {
        EXPECT_HR(E_FAIL, hr);
        EXPECT_TRUE(before == State(*p.b));
    } else {
        EXPECT_HR(S_OK, hr);
        EXPECT_EQ(1, p.b->m_nCommittedPages);
    }
    EXPECT_TRUE(sourceBefore == State(p.a));
    ExpectBothCovered(p);
}

void AssignmentOfTheSourceToACopyThatCountsMorePages(FaultRun& run)
{
    Pair p;
    Write(*p.b, 3000, 8000);
    const State sourceBefore(p.a);
    EXPECT_FALSE(run.Try([&] { *p.b = p.a; }));
    // A page that no copy counts any more may stay committed; none that one counts may go.
    EXPECT_EQ(p.a.m_pBuf, p.b->m_pBuf);
    EXPECT_EQ(1, p.b->m_nCommittedPages);
    EXPECT_TRUE(sourceBefore == State(p.a));
    ExpectBothCovered(p);
}

void ResetAfreshOfACopy(FaultRun& run)
{
    Pair p;
    const State sourceBefore(p.a);
    HRESULT hr = E_UNEXPECTED;
    EXPECT_FALSE(run.Try([&] { hr = p.b->Reset(20000, 0); }));
    if (run.Failed() && run.FailedKind() != Fault::VirtualFree) {
        EXPECT_HR(STG_E_MEDIUMFULL, hr);
        EXPECT_EQ(nullptr, p.b->m_pBuf);
    } else {
        EXPECT_HR(S_OK, hr);
        EXPECT_NE(p.a.m_pBuf, p.b->m_pBuf);
    }
    EXPECT_TRUE(sourceBefore == State(p.a));
    ExpectBothCovered(p);
}

TEST(StreamFaults, CopiesThatShareAnArea)
{
    const qtest::NamedSweep sweeps[] = {
        {"CopyConstruction", CopyConstruction},
        {"CopyConstructionGrowingTheTable", CopyConstructionGrowingTheTable},
        {"CopyOfAListedStreamIntoTheLastPlace", CopyOfAListedStreamIntoTheLastPlace},
        {"AssignmentOverAStreamWithItsOwnArea", AssignmentOverAStreamWithItsOwnArea},
        {"AssignmentOverAStreamWithItsOwnAreaGrowingTheTable",
         AssignmentOverAStreamWithItsOwnAreaGrowingTheTable},
        {"GrowthOfACopyPastTheSharedReservation", GrowthOfACopyPastTheSharedReservation},
        {"GrowthOfACopyInsideTheSharedReservation", GrowthOfACopyInsideTheSharedReservation},
        {"ShrinkOfACopyThatCountsMorePagesThanItsSource", ShrinkOfACopyThatCountsMorePagesThanItsSource},
        {"AssignmentOfTheSourceToACopyThatCountsMorePages", AssignmentOfTheSourceToACopyThatCountsMorePages},
        {"ResetAfreshOfACopy", ResetAfreshOfACopy},
    };
    qtest::SweepTable(kStorage, sweeps);
}

// An assignment over a copy whose former area another copy keeps, with more and
// more other copies of the keeper and other shared areas alive, so that in some
// of the runs the module's table of shared areas must grow for it: failing or
// not, both areas stay whole for their users.
TEST(StreamFaults, AssignmentOverACopyWithTheTableFull)
{
    bool threwOnce = false;
    for (int others = 0; others <= 16; ++others) {
        SCOPED_TRACE(testing::Message() << others << " other copies, and half as many pairs");
        qtest::SweepFaults("assignment over a copy whose former area another copy keeps", kStorage,
                           [others, &threwOnce](FaultRun& run) {
                               CStream a(0, 4096);
                               Write(a, 0, 3000);
                               const TableFiller filler(others / 2);
                               Pair p;
                               Write(*p.b, 3000, 8000);  // the target counts a page more than its keeper
                               std::vector<CStream*> copies;
                               for (int i = 0; i < others; ++i) {
                                   copies.push_back(new CStream(p.a));
                                   copies.back()->AddRef();
                               }
                               const State before(*p.b);
                               const State keeperBefore(p.a);
                               const bool threw = run.Try([&] { *p.b = a; });
                               threwOnce = threwOnce || threw;
                               const bool failed = run.Failed() && run.FailedKind() != Fault::VirtualFree;
                               EXPECT_EQ(failed, threw);
                               if (failed)
                                   EXPECT_TRUE(before == State(*p.b));
                               else
                                   EXPECT_EQ(a.m_pBuf, p.b->m_pBuf);
                               EXPECT_TRUE(keeperBefore == State(p.a));
                               ExpectCovered(a, "the source");
                               ExpectBothCovered(p);
                               for (CStream* copy : copies)
                                   copy->Release();
                           });
    }
    EXPECT_TRUE(threwOnce) << "no run had to grow the table";
}

// The table's own block holds 8 shared areas of up to 8 owners each: the copies
// that fill it ask the heap for nothing but the spare, which the first one takes.
// A ninth owner of an area, or a copy of a ninth stream, makes the table grow onto
// the heap.
TEST(StreamFaults, TableBlockOfItsOwnHoldsEightAreasOfEightOwners)
{
    struct Slot {
        alignas(CStream) unsigned char bytes[sizeof(CStream)];
    };
    for (bool ninthArea : {false, true}) {
        SCOPED_TRACE(ninthArea ? "a copy of a ninth stream" : "a ninth owner of an area");
        std::vector<Slot> slots(9 + 8 * 7 + 1);
        std::vector<CStream*> streams;
        streams.reserve(slots.size());
        for (int i = 0; i < 9; ++i) {
            streams.push_back(new (slots[streams.size()].bytes) CStream(0, 4096));
            Write(*streams.back(), 0, 3000);
        }
        qtest::FaultInjector injector;
        injector.Open(0, qtest::Faults(Fault::Heap));
        injector.Arm(true);
        for (int i = 0; i < 8; ++i) {
            for (int k = 0; k < 7; ++k)
                streams.push_back(new (slots[streams.size()].bytes) CStream(*streams[i]));
        }
        injector.Arm(false);
        EXPECT_EQ(1u, injector.Tally().points) << "heap calls besides the spare";
        injector.Arm(true);
        streams.push_back(new (slots[streams.size()].bytes) CStream(*streams[ninthArea ? 8 : 0]));
        injector.Arm(false);
        EXPECT_LT(1u, injector.Tally().points) << "the table did not grow onto the heap";
        for (size_t i = 9; i < streams.size(); ++i)
            EXPECT_EQ(streams[i < 9 + 8 * 7 ? (i - 9) / 7
                              : ninthArea   ? 8
                                            : 0]
                          ->m_pBuf,
                      streams[i]->m_pBuf)
                << i;
        for (CStream* s : streams)
            s->CStream::~CStream();
        EXPECT_EQ(0, injector.Close().blocks) << "heap blocks of the table not given back";
    }
}

// Once the map's buckets outgrow the table's larger place they move to the heap
// and leave that place free: the list of an area's ninth owner then takes it,
// and asks the heap for nothing.
TEST(StreamFaults, NinthOwnerTakesTheLargerPlaceTheBucketsLeft)
{
    struct Slot {
        alignas(CStream) unsigned char bytes[sizeof(CStream)];
    };
    const int kAreas = 30;
    std::vector<Slot> slots(2 * kAreas + 7);
    std::vector<CStream*> streams;
    for (int i = 0; i < kAreas; ++i) {
        streams.push_back(new (slots[streams.size()].bytes) CStream(0, 4096));
        Write(*streams.back(), 0, 3000);
    }
    for (int i = 0; i < kAreas; ++i)
        streams.push_back(new (slots[streams.size()].bytes) CStream(*streams[i]));
    for (int i = 0; i < 6; ++i)
        streams.push_back(new (slots[streams.size()].bytes) CStream(*streams[0]));
    qtest::FaultInjector injector;
    injector.Open(0, qtest::Faults(Fault::Heap));
    injector.Arm(true);
    streams.push_back(new (slots[streams.size()].bytes) CStream(*streams[0]));
    injector.Arm(false);
    EXPECT_EQ(0u, injector.Tally().points) << "the ninth owner's list went to the heap";
    EXPECT_EQ(streams[0]->m_pBuf, streams.back()->m_pBuf);
    for (CStream* s : streams)
        s->CStream::~CStream();
    injector.Close();
}

// The table of shared areas takes a spare heap block with its first users. When
// that fails, the copy goes on without it, and the table's first growth onto the
// heap takes one with its first block there: it grows when both can be had, and
// fails with neither kept when the spare cannot. Once the last user goes, every block the table took is given back.
TEST(StreamFaults, TableWhoseSpareFailedGrowsOntoTheHeap)
{
    struct Slot {
        alignas(CStream) unsigned char bytes[sizeof(CStream)];
    };
    const struct {
        unsigned
            failAt;  // the heap call failed in the growth: the new block is the first, the spare the second
        int copies;  // of a fresh stream, with 16 users listed before them
    } cases[] = {
        {0, 60},
        {2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "failing heap call " << c.failAt);
        std::vector<Slot> slots(17 + static_cast<size_t>(c.copies));
        std::vector<CStream*> streams;
        for (int i = 0; i < 8; ++i) {
            streams.push_back(new (slots[streams.size()].bytes) CStream(0, 4096));
            Write(*streams.back(), 0, 3000);
            const CStream& source = *streams.back();
            qtest::FaultInjector injector;
            injector.Open(i == 0 ? 1 : 0, qtest::Faults(Fault::Heap));
            injector.Arm(true);
            streams.push_back(new (slots[streams.size()].bytes) CStream(source));
            injector.Arm(false);
            EXPECT_EQ(i == 0 ? 1u : 0u, injector.Close().failedPoint) << "the first copy takes a block";
            EXPECT_EQ(source.m_pBuf, streams.back()->m_pBuf);
        }
        CStream& fresh = *new (slots[streams.size()].bytes) CStream(0, 4096);
        streams.push_back(&fresh);
        Write(fresh, 0, 3000);
        const State before(fresh);

        qtest::FaultInjector injector;
        injector.Open(c.failAt, qtest::Faults(Fault::Heap));
        bool threw = false;
        injector.Arm(true);
        try {
            for (int i = 0; i < c.copies; ++i)
                streams.push_back(new (slots[streams.size()].bytes) CStream(fresh));
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        injector.Arm(false);
        EXPECT_EQ(c.failAt, injector.Tally().failedPoint);
        EXPECT_EQ(c.failAt != 0, threw);
        EXPECT_EQ(threw ? 17u : 17u + c.copies, streams.size());
        EXPECT_TRUE(before == State(fresh));
        for (size_t i = 17; i < streams.size(); ++i) {
            EXPECT_EQ(fresh.m_pBuf, streams[i]->m_pBuf) << i;
            ExpectCovered(*streams[i], "a copy of the fresh stream");
        }
        for (CStream* s : streams) {
            ExpectCovered(*s, "a stream");
            s->CStream::~CStream();
        }
        EXPECT_EQ(0, injector.Close().blocks) << "heap blocks of the table not given back";
    }
}

TEST(StreamFaults, GlobalMemoryStreamWithoutAStreamOrALock)
{
    qtest::SweepFaults("CStreamX construction", qtest::kAllFaults, [](FaultRun& run) {
        alignas(CStreamX) unsigned char storage[sizeof(CStreamX)];
        CStreamX* s = nullptr;
        EXPECT_FALSE(run.Try([&] { s = new (storage) CStreamX(); }));
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(run.Failed(), s->m_pStream == nullptr);
        const HRESULT expected = run.Failed() ? E_FAIL : S_OK;
        EXPECT_HR(expected, s->Write("abc", 3));
        void* buffer = reinterpret_cast<void*>(0x1234);
        EXPECT_HR(expected, s->GetBuffer(&buffer));
        EXPECT_EQ(run.Failed(), buffer == nullptr);
        if (!run.Failed()) {
            EXPECT_HR(S_OK, s->ReleaseBuffer());
        }
        ULONG size = 77;
        EXPECT_HR(expected, s->GetSize(&size));
        EXPECT_EQ(run.Failed() ? 0u : 3u, size);
        s->CStreamX::~CStreamX();
    });

    qtest::SweepFaults("CStreamX::GetBuffer", qtest::kAllFaults, [](FaultRun& run) {
        CStreamX s;
        ASSERT_HR(S_OK, s.Write("abc", 3));
        void* buffer = reinterpret_cast<void*>(0x1234);
        HRESULT hr = E_UNEXPECTED;
        EXPECT_FALSE(run.Try([&] { hr = s.GetBuffer(&buffer); }));
        if (run.Failed()) {
            EXPECT_TRUE(FAILED(hr)) << qtest::HrText(hr);
            EXPECT_EQ(nullptr, buffer);
        } else {
            EXPECT_HR(S_OK, hr);
            ASSERT_NE(nullptr, buffer);
            EXPECT_EQ(0, std::memcmp(buffer, "abc", 3));
            EXPECT_HR(S_OK, s.ReleaseBuffer());
        }
    });
}

// The page just before a stream's area, readable: committed by another owner, or
// free and committed here (kept in `own`). Null when neither holds.
const BYTE* PageBefore(const CStream& s, std::vector<void*>& own)
{
    const BYTE* page = s.m_pBuf - kPage;
    MEMORY_BASIC_INFORMATION m = {};
    if (!VirtualQuery(page, &m, sizeof m))
        return nullptr;
    if (m.State == MEM_COMMIT) {
        const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                               PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        return (m.Protect & readable) && !(m.Protect & PAGE_GUARD) ? page : nullptr;
    }
    if (m.State != MEM_FREE)
        return nullptr;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    void* granule = s.m_pBuf - info.dwAllocationGranularity;
    void* p = VirtualAlloc(granule, info.dwAllocationGranularity, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p != granule) {
        if (p)
            VirtualFree(p, 0, MEM_RELEASE);
        return nullptr;
    }
    own.push_back(p);
    BYTE* bytes = static_cast<BYTE*>(p) + info.dwAllocationGranularity - kPage;
    for (size_t i = 0; i < kPage; ++i)
        bytes[i] = Pattern(i);
    return bytes;
}

// A growing write whose bytes end exactly where the area begins takes them from
// where they are, with no block to hold them: even with every reservation
// failing it succeeds. One byte further, the bytes are held aside first.
TEST(StreamFaults, WriteFromJustBeforeTheAreaHoldsNothingAside)
{
    struct Slot {
        alignas(CStream) unsigned char bytes[sizeof(CStream)];
    };
    std::vector<Slot> storage(64);
    std::vector<CStream*> streams;
    std::vector<void*> own;
    const BYTE* before = nullptr;
    for (Slot& slot : storage) {
        streams.push_back(new (slot.bytes) CStream(0, 65536));
        Write(*streams.back(), 0, 1);
        before = PageBefore(*streams.back(), own);
        if (before)
            break;
    }
    ASSERT_NE(nullptr, before) << "no stream had readable memory just before its area";
    CStream& s = *streams.back();
    BYTE* base = s.m_pBuf;

    const struct {
        ptrdiff_t from;  // the bytes' first address, from the page before the area
        HRESULT result;
        unsigned failed;  // the reservation that was failed
    } cases[] = {
        {0, S_OK, 0},
        {1, STG_E_MEDIUMFULL, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_HR(S_OK, s.SetSize(static_cast<unsigned __int64>(kPage)));
        s.m_nCurPos = 1;
        s.m_nEndPos = 1;
        const BYTE* source = before + c.from;
        const std::vector<BYTE> bytes(source, source + kPage);
        qtest::FaultInjector injector;
        injector.Open(1, qtest::Faults(Fault::Reserve));
        injector.Arm(true);
        ULONG written = 0;
        const HRESULT hr = s.Write(source, kPage, &written);
        injector.Arm(false);
        const qtest::FaultTally tally = injector.Close();
        EXPECT_HR(c.result, hr);
        EXPECT_EQ(c.failed, tally.failedPoint);
        EXPECT_EQ(base, s.m_pBuf);
        if (c.result == S_OK) {
            EXPECT_EQ(kPage, written);
            EXPECT_EQ(1u + kPage, s.m_nEndPos);
            if (!own.empty()) {
                EXPECT_EQ(0, std::memcmp(bytes.data(), base + 1, kPage));
            }
        } else {
            EXPECT_EQ(1u, s.m_nEndPos);
        }
    }
    for (CStream* p : streams)
        p->CStream::~CStream();
    for (void* p : own)
        VirtualFree(p, 0, MEM_RELEASE);
}

}  // namespace
