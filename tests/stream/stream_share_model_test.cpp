// Random operation sequences on a few CStream objects that copy and assign each
// other, against a model in which copies share one area: every object's fields,
// which objects share an area, the pages the system holds committed and reserved
// for each area, the bytes of those pages, and that an area is free once its
// last user lets go.
#include "quorvex_stream.h"
#include "stream_rules.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using qstream::kPage;
using qstream::Resize;
using qstream::u64;

namespace {

const int kSlots = 4;
// Limits what a stream is asked to hold. With the largest step of 16 pages, 24 pages reserve (24 /
// 16 + 1) * 16 = 32, far below the size that is refused.
const long kMaxPages = 24;

// Several StreamModels can name one AreaModel by its index. Entries are never removed, so an index
// stays valid after the area dies.
struct AreaModel {
    std::vector<BYTE> bytes;  // reserved size; pages past the committed ones are zero
    long reserved = 0;
    bool live = false;
};

struct StreamModel {
    bool present = false;
    int area = -1;  // index into the areas, -1 for none
    u64 pos = 0, end = 0;
    long committed = 0, reserved = 0;
    DWORD step = kPage;
};

class ShareRunner {
public:
    explicit ShareRunner(unsigned seed) : m_rng(seed) {}

    ~ShareRunner()
    {
        for (CStream*& s : m_streams) {
            if (s)
                s->Release();
        }
    }

    void Run(int operations)
    {
        for (int i = 0; i < operations && !testing::Test::HasFatalFailure(); ++i) {
            // Bases freed by one operation are checked once, right after it, since a later one may
            // reserve the address again.
            m_freed.clear();
            Step();
            SCOPED_TRACE(testing::Message() << m_what << " at " << i);
            Compare();
        }
    }

private:
    u64 Pick(u64 n) { return std::uniform_int_distribution<u64>(0, n - 1)(m_rng); }

    int PickPresent()
    {
        std::vector<int> present;
        for (int i = 0; i < kSlots; ++i) {
            if (m_model[i].present)
                present.push_back(i);
        }
        return present.empty() ? -1 : present[Pick(present.size())];
    }

    // Pages the system keeps committed for an area: the most any user counts.
    long Held(int area) const
    {
        // With users counting 2 and 5 pages the area holds 5; when the user with 5 leaves, it
        // holds 2, and with no user 0.
        long pages = 0;
        for (const StreamModel& m : m_model) {
            if (m.present && m.area == area)
                pages = std::max(pages, m.committed);
        }
        return pages;
    }

    // Decommitted pages read as zero when they are committed again.
    void Settle(int area)
    {
        // Must run after the user's own record has changed, because Held and the search for users
        // read it. When no user is left, the base goes to m_freed and Compare expects the address
        // to be free.
        AreaModel& a = m_areas[area];
        const size_t held = static_cast<size_t>(Held(area)) * kPage;
        std::fill(a.bytes.begin() + static_cast<std::ptrdiff_t>(held), a.bytes.end(), 0);
        bool used = false;
        for (const StreamModel& m : m_model)
            used = used || (m.present && m.area == area);
        if (!used) {
            a.live = false;
            m_freed.push_back(m_bases[area]);
        }
    }

    void LetGo(StreamModel& m)
    {
        const int area = m.area;
        // Cleared first, so that Settle no longer counts this stream as a user.
        m.area = -1;
        if (area >= 0)
            Settle(area);
    }

    // Works on this stream's counts; the other users of the area keep theirs. Growth in place
    // leaves the bytes alone, since pages that another user has committed already hold data: a
    // stream with 1 page that grows to 2 beside a user with 3 sees that user's bytes.
    HRESULT SetSize(StreamModel& m, u64 n)
    {
        const Resize r = qstream::ResizeFor(n, m.committed, m.reserved, m.area >= 0, m.step);
        if (r.kind == Resize::kRefused)
            return STG_E_MEDIUMFULL;
        if (r.kind == Resize::kMove) {
            AreaModel fresh;
            fresh.bytes.assign(static_cast<size_t>(r.reserved) * kPage, 0);
            fresh.reserved = r.reserved;
            fresh.live = true;
            // The data up to the end is copied while the old area is still there, because LetGo
            // may clear it. Other users stay on the old area, so a move ends the sharing for this
            // stream alone.
            if (m.area >= 0)
                std::memcpy(fresh.bytes.data(), m_areas[m.area].bytes.data(), static_cast<size_t>(m.end));
            m_areas.push_back(fresh);
            m_bases.push_back(nullptr);  // learnt from the stream after the call
            LetGo(m);
            m.area = static_cast<int>(m_areas.size()) - 1;
        }
        const bool shrinks = r.kind == Resize::kShrink;
        m.committed = r.pages;
        m.reserved = r.reserved;
        // Pages go just as far as no other user counts them, so Settle needs the new page count in
        // place. The end is lowered only when this stream gives up pages.
        if (shrinks) {
            m.end = std::min(m.end, n);
            Settle(m.area);
        }
        return S_OK;
    }

    void Write(StreamModel& m, const BYTE* data, ULONG cb)
    {
        const u64 newPos = m.pos + cb;
        if (newPos > static_cast<u64>(m.committed) * kPage)
            SetSize(m, newPos);
        // An empty write to a stream without an area has no bytes to point at, and its area index
        // is -1.
        if (cb)
            std::memcpy(m_areas[m.area].bytes.data() + m.pos, data, cb);
        m.pos = newPos;
        m.end = std::max(m.end, newPos);
    }

    void Step()
    {
        // i is an object in use and j any slot, possibly the same. With no object in use, the step
        // makes one.
        const int i = PickPresent();
        const int j = static_cast<int>(Pick(kSlots));
        switch (i < 0 ? 0 : Pick(9)) {
        case 0: {  // a new stream in an empty slot
            if (m_model[j].present)
                return Drop(j);
            const DWORD steps[] = {kPage, 2 * kPage, 16 * kPage};
            StreamModel& m = m_model[j];
            m = StreamModel();
            m.present = true;
            m.step = steps[Pick(3)];
            m_streams[j] = new CStream(0, m.step);
            // A new object counts 0 references; this one makes Drop's Release return 0 and free
            // it.
            m_streams[j]->AddRef();
            m_what = "new";
            return;
        }
        case 1: {  // a copy into another slot
            if (j == i)
                return;
            if (m_model[j].present)
                Drop(j);
            // The copy takes over the area index with the counts, so from here Held sees one more
            // user. The slot was emptied first, because overwriting its record would lose its
            // area.
            m_model[j] = m_model[i];
            m_streams[j] = new CStream(*m_streams[i]);
            m_streams[j]->AddRef();
            m_what = "copy";
            return;
        }
        case 2: {  // assignment, also between objects that share and to itself
            if (!m_model[j].present)
                return;
            // Assigning an object to itself must change nothing, so the model is left alone and
            // the stream is still called.
            if (j != i) {
                // The target's former area may go, or keep fewer pages if it is the same.
                const int former = m_model[j].area;
                // Replaced before Settle, which must see the target's new area and count. If two
                // objects share an area with 2 and 5 pages, giving the one with 5 the count 2
                // leaves 2 held.
                m_model[j] = m_model[i];
                if (former >= 0)
                    Settle(former);
            }
            *m_streams[j] = *m_streams[i];
            m_what = "assignment";
            return;
        }
        case 3:
            return Drop(i);
        case 4:
        case 5: {
            StreamModel& m = m_model[i];
            const ULONG cb = static_cast<ULONG>(Pick(4) == 0 ? Pick(3 * kPage) : Pick(64));
            if (m.pos + cb > static_cast<u64>(kMaxPages) * kPage)
                return;
            std::vector<BYTE> data(cb + 1);
            for (BYTE& b : data)
                b = static_cast<BYTE>(m_rng());
            Write(m, data.data(), cb);
            ASSERT_HR(S_OK, m_streams[i]->Write(data.data(), cb, nullptr));
            Learn(i);
            m_what = "Write";
            return;
        }
        case 6: {
            const u64 n = Pick(static_cast<u64>(kMaxPages) * kPage);
            SetSize(m_model[i], n);
            ASSERT_HR(S_OK, m_streams[i]->SetSize(n));
            Learn(i);
            m_what = "SetSize";
            return;
        }
        case 7: {
            StreamModel& m = m_model[i];
            const DWORD size = static_cast<DWORD>(Pick(2) ? Pick(static_cast<u64>(kMaxPages) * kPage) : 0);
            const int keep = static_cast<int>(Pick(2));
            // Zeroed before any resize, so that a move copies nothing. Without keep, this stream
            // leaves the area and other users go on with it.
            m.pos = m.end = 0;
            if (!keep) {
                LetGo(m);
                m.committed = m.reserved = 0;
            }
            if (qstream::ResetSetsSize(size, keep, m.committed))
                SetSize(m, size);
            ASSERT_HR(S_OK, m_streams[i]->Reset(size, keep));
            Learn(i);
            m_what = keep ? "Reset(keep)" : "Reset(afresh)";
            return;
        }
        default: {
            StreamModel& m = m_model[i];
            m.pos = Pick(m.end + 1);
            m_streams[i]->m_nCurPos = m.pos;
            m_what = "position";
            return;
        }
        }
    }

    void Drop(int i)
    {
        m_model[i].present = false;
        LetGo(m_model[i]);
        // An object has one reference however many others share its area, so this Release is the
        // last.
        EXPECT_EQ(0u, m_streams[i]->Release());
        m_streams[i] = nullptr;
        m_what = "drop";
    }

    // The base of a new area is the stream's to choose.
    void Learn(int i)
    {
        const int area = m_model[i].area;
        // A known base is not replaced, so Compare still catches a stream that moved when the
        // model did not.
        if (area >= 0 && !m_bases[area])
            m_bases[area] = m_streams[i]->m_pBuf;
    }

    void Compare()
    {
        for (int i = 0; i < kSlots; ++i) {
            const StreamModel& m = m_model[i];
            ASSERT_EQ(m.present, m_streams[i] != nullptr) << i;
            if (!m.present)
                continue;
            const CStream& s = *m_streams[i];
            SCOPED_TRACE(testing::Message() << "slot " << i);
            ASSERT_EQ(m.pos, s.m_nCurPos);
            ASSERT_EQ(m.end, s.m_nEndPos);
            ASSERT_EQ(m.committed, s.m_nCommittedPages);
            ASSERT_EQ(static_cast<u64>(m.committed) * kPage, s.m_nSize);
            ASSERT_EQ(m.reserved, s.m_nReservedPages);
            ASSERT_EQ(m.area >= 0, s.m_pBuf != nullptr);
            if (m.area >= 0) {
                ASSERT_EQ(m_bases[m.area], s.m_pBuf);
            }
        }
        for (size_t a = 0; a < m_areas.size(); ++a) {
            if (!m_areas[a].live)
                continue;
            SCOPED_TRACE(testing::Message() << "area " << a);
            const qstream::Area area = qstream::Probe(m_bases[a]);
            const size_t held = static_cast<size_t>(Held(static_cast<int>(a))) * kPage;
            ASSERT_EQ(held, area.committed);
            ASSERT_EQ(static_cast<size_t>(m_areas[a].reserved) * kPage, area.reserved);
            ASSERT_FALSE(area.tailCommitted);
            ASSERT_EQ(0, std::memcmp(m_areas[a].bytes.data(), m_bases[a], held));
        }
        // A freed address may be reserved again at once, by the same operation.
        for (const BYTE* base : m_freed) {
            bool reused = false;
            for (size_t a = 0; a < m_areas.size(); ++a) {
                reused = reused ||
                         (m_areas[a].live && base >= m_bases[a] && base < m_bases[a] + m_areas[a].bytes.size());
            }
            if (!reused) {
                ASSERT_TRUE(qstream::IsFree(base)) << static_cast<const void*>(base) << Dump();
            }
        }
    }

    std::string Dump() const
    {
        std::ostringstream out;
        for (int i = 0; i < kSlots; ++i) {
            const StreamModel& m = m_model[i];
            out << "\nslot " << i << " present " << m.present << " area " << m.area << " pages " << m.committed
                << "/" << m.reserved << " base "
                << (m_streams[i] ? static_cast<void*>(m_streams[i]->m_pBuf) : nullptr);
        }
        for (size_t a = 0; a < m_areas.size(); ++a)
            out << "\narea " << a << " live " << m_areas[a].live << " base " << static_cast<void*>(m_bases[a]);
        return out.str();
    }

    std::mt19937 m_rng;
    CStream* m_streams[kSlots] = {};
    StreamModel m_model[kSlots];
    std::vector<AreaModel> m_areas;
    std::vector<BYTE*> m_bases;
    std::vector<const BYTE*> m_freed;
    const char* m_what = "";
};

}  // namespace

TEST(StreamShareModel, RandomCopiesAssignmentsAndGrowth)
{
    for (unsigned seed : {11u, 12u, 13u, 20261223u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ShareRunner runner(seed);
        runner.Run(3000);
        if (HasFatalFailure())
            return;
    }
}

// Many objects copy, assign and let go of each other at random, so that the list
// of shared areas grows through several sizes, with any number of free places
// left, and empties again in every round: each object keeps its area and bytes,
// and an area is free exactly when its last user has let go.
TEST(StreamShareModel, ManySharersAcrossEveryGrowthOfTheList)
{
    std::mt19937 rng(20261225u);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Rounds cycle through 20, 40, 60, 80, 100 and 120 objects: round 7 gives 20 + 1 * 20 =
        // 40.
        const int objects = 20 + round % 6 * 20;
        std::vector<CStream*> streams(objects, nullptr);
        std::vector<int> areaOf(objects, -1);
        std::vector<BYTE*> bases;
        std::vector<int> users;
        // Checks the address right after the last user's Release, before anything can be reserved
        // there again.
        auto letGo = [&](int k) {
            const int a = areaOf[k];
            EXPECT_EQ(0u, streams[k]->Release());
            streams[k] = nullptr;
            if (--users[a] == 0) {
                EXPECT_TRUE(qstream::IsFree(bases[a])) << "area " << a;
            }
        };
        for (int op = 0; op < 8 * objects && !HasFailure(); ++op) {
            const int i = pick(objects);
            const int j = pick(objects);
            if (!streams[i]) {
                streams[i] = new CStream(0, kPage);
                streams[i]->AddRef();
                // The index of the new area is also the data written to it, so each area carries
                // its own mark.
                const int a = static_cast<int>(bases.size());
                ASSERT_HR(S_OK, streams[i]->Write(&a, sizeof a, nullptr));
                bases.push_back(streams[i]->m_pBuf);
                users.push_back(1);
                areaOf[i] = a;
            } else if (pick(5) < 2) {
                letGo(i);
            } else if (i != j) {
                const int a = areaOf[i];
                // Counted before the target lets go: if the target already uses area a, its count
                // goes from 2 to 3 and back to 2 and cannot reach 0.
                ++users[a];
                if (streams[j] && pick(2)) {
                    const int former = areaOf[j];
                    *streams[j] = *streams[i];
                    areaOf[j] = a;
                    if (--users[former] == 0) {
                        EXPECT_TRUE(qstream::IsFree(bases[former])) << "area " << former;
                    }
                } else {
                    if (streams[j])
                        letGo(j);
                    streams[j] = new CStream(*streams[i]);
                    streams[j]->AddRef();
                    areaOf[j] = a;
                }
            }
            // Every object is checked after every step, since letting go of one must not take the
            // area of another.
            for (int k = 0; k < objects; ++k) {
                if (!streams[k])
                    continue;
                ASSERT_EQ(bases[areaOf[k]], streams[k]->m_pBuf) << "object " << k << " at " << op;
                int stored;
                std::memcpy(&stored, streams[k]->m_pBuf, sizeof stored);
                ASSERT_EQ(areaOf[k], stored) << "object " << k << " at " << op;
            }
        }
        // Empties the round, so the last user of each remaining area leaves and its address is
        // checked.
        for (int k = 0; k < objects; ++k) {
            if (streams[k])
                letGo(k);
        }
    }
}
