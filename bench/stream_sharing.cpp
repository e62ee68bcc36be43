// The cost of copying and releasing a CStream whose area other copies share,
// with few and with many shared areas alive: the module lists the users of each
// shared area in a table keyed by base, so the cost should not grow with their
// number. The peers are that table written inline in the host (a standard hash
// map of user lists under a slim lock, with the standard allocator) doing the
// same work, and the standard hash set doing the bookkeeping alone.
#include "harness.h"
#include "quorvex_stream.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const int kOperations = 200000;
// A stride that visits the areas in an order with no locality.
const std::size_t kStride = 7919;

// `count` streams with an area each, and `copies` copies of each kept alive, so
// that `count` shared areas are listed with `copies` + 1 users each.
class SharedAreas {
public:
    SharedAreas(std::size_t count, std::size_t copies) : m_users(copies + 1)
    {
        for (std::size_t i = 0; i < count; ++i) {
            CStream* source = new CStream(0, 4096);
            source->AddRef();
            source->Write(static_cast<unsigned char>(i));
            m_streams.push_back(source);
            for (std::size_t k = 0; k < copies; ++k) {
                m_streams.push_back(new CStream(*source));
                m_streams.back()->AddRef();
            }
        }
    }
    ~SharedAreas()
    {
        for (CStream* s : m_streams)
            s->Release();
    }
    SharedAreas(const SharedAreas&) = delete;
    SharedAreas& operator=(const SharedAreas&) = delete;

    std::size_t Count() const { return m_streams.size() / m_users; }
    std::size_t UsersPerArea() const { return m_users; }
    const CStream& User(std::size_t i) const { return *m_streams[i]; }
    std::size_t Users() const { return m_streams.size(); }
    const CStream& Source(std::size_t i) const { return *m_streams[m_users * i]; }
    bool AllHaveAreas() const
    {
        for (const CStream* s : m_streams) {
            if (!s->m_pBuf)
                return false;
        }
        return true;
    }

private:
    std::size_t m_users;
    std::vector<CStream*> m_streams;
};

// The module's table written inline, with the same operations: a hash map from an
// area's base to the list of the objects that use it, under a slim lock, and a
// count of the listed areas that spares the lock while none is.
class StandardTable {
public:
    // Lists `copy` as a user of the area of `source`, listing `source` too.
    void Join(const CStream& source, const CStream& copy)
    {
        AcquireSRWLockExclusive(&m_lock);
        std::vector<const CStream*>& users = m_areas[source.m_pBuf];
        if (users.empty()) {
            users.push_back(&source);
            m_listed.fetch_add(1, std::memory_order_release);
        }
        users.push_back(&copy);
        ReleaseSRWLockExclusive(&m_lock);
    }

    // `s` stops using its area: the most pages another user counts, which the
    // module keeps committed; the last remaining user leaves too.
    long Leave(const CStream& s)
    {
        if (m_listed.load(std::memory_order_acquire) == 0)
            return 0;
        AcquireSRWLockExclusive(&m_lock);
        long others = 0;
        const auto area = m_areas.find(s.m_pBuf);
        if (area != m_areas.end()) {
            std::vector<const CStream*>& users = area->second;
            for (const CStream* other : users) {
                if (other != &s && other->m_nCommittedPages > others)
                    others = other->m_nCommittedPages;
            }
            users.erase(std::find(users.begin(), users.end(), &s));
            if (users.size() == 1) {
                m_areas.erase(area);
                m_listed.fetch_sub(1, std::memory_order_release);
            }
        }
        ReleaseSRWLockExclusive(&m_lock);
        return others;
    }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    std::unordered_map<const BYTE*, std::vector<const CStream*>> m_areas;
    std::atomic<long> m_listed{0};
};

// The streams of a SharedAreas listed in a StandardTable, as the module lists them.
class StandardAreas {
public:
    explicit StandardAreas(const SharedAreas& areas) : m_areas(areas)
    {
        for (std::size_t i = 0; i < areas.Users(); ++i) {
            if (&areas.User(i) != &areas.Source(i / areas.UsersPerArea()))
                m_table.Join(areas.Source(i / areas.UsersPerArea()), areas.User(i));
        }
    }

    // One copy of a shared stream made and let go, kOperations times: its fields
    // are copied as the copy constructor copies them.
    void CopyAndRelease()
    {
        std::size_t at = 0;
        for (int k = 0; k < kOperations; ++k) {
            at = (at + kStride) % m_areas.Count();
            const CStream& source = m_areas.Source(at);
            alignas(CStream) unsigned char fields[sizeof(CStream)];
            std::memcpy(fields, static_cast<const void*>(&source), sizeof fields);
            const CStream& copy = *reinterpret_cast<const CStream*>(fields);
            m_table.Join(source, copy);
            qbench::Consume(m_table.Leave(copy));
        }
    }

private:
    const SharedAreas& m_areas;
    StandardTable m_table;
};

// One copy of a shared stream made and let go, kOperations times.
void CopyAndRelease(const SharedAreas& areas)
{
    std::size_t at = 0;
    for (int k = 0; k < kOperations; ++k) {
        at = (at + kStride) % areas.Count();
        const CStream copy(areas.Source(at));
        qbench::Consume(copy.m_pBuf);
    }
}

// The same bookkeeping in a standard hash set: the set holds an entry for each of
// the streams above, and each operation adds one and takes it out again.
void InsertAndErase(std::unordered_set<std::uint64_t>& set, std::size_t count)
{
    std::size_t at = 0;
    for (int k = 0; k < kOperations; ++k) {
        at = (at + kStride) % count;
        const std::uint64_t key = (std::uint64_t(at) << 32) | 0xFFFFFFFFu;
        set.insert(key);
        set.erase(key);
    }
    qbench::Consume(set.size());
}

std::string Areas(std::size_t count)
{
    char text[64];
    std::snprintf(text, sizeof text, "%zu shared areas", count);
    return text;
}

std::string Users(std::size_t count)
{
    char text[64];
    std::snprintf(text, sizeof text, "%zu users", count);
    return text;
}

}  // namespace

int main()
{
    qbench::Table table("CStream copies: copy and release with many shared areas alive");
    // Each area is a reservation of its own, at least 64 KiB of address space: a
    // 32-bit process holds about 30,000 of them, so the last case lists more
    // users, not more areas.
    const struct {
        std::size_t areas;
        std::size_t copies;
    } cases[] = {{1000, 1}, {16000, 1}, {16000, 6}};
    double first = 0.0;
    for (const auto& c : cases) {
        SharedAreas areas(c.areas, c.copies);
        const std::string what = Areas(c.areas) + ", " + Users(areas.Users());
        if (!areas.AllHaveAreas()) {
            table.Note("not enough address space for " + what);
            continue;
        }
        StandardAreas standard(areas);
        const qbench::Times s =
            qbench::Alternating([&] { CopyAndRelease(areas); }, [&] { standard.CopyAndRelease(); }, 5);
        table.Row("copy + release x 200,000, " + what, s.library,
                  "unordered_map of user lists under the lock, the same work", s.peer);
        std::unordered_set<std::uint64_t> set;
        for (std::size_t i = 0; i < areas.Users(); ++i)
            set.insert(i);
        const qbench::Times t =
            qbench::Alternating([&] { CopyAndRelease(areas); }, [&] { InsertAndErase(set, c.areas); }, 5);
        table.Row("copy + release x 200,000, " + what, t.library,
                  "unordered_set insert + erase, " + std::to_string(set.size()) + " entries", t.peer);
        // Against the first case, with one copy each as there: what more areas cost.
        if (first == 0.0)
            first = t.library;
        else if (c.copies == cases[0].copies)
            table.Row("copy + release x 200,000, " + what, t.library, "the same with " + Areas(cases[0].areas),
                      first, 2.5);
    }
    return 0;
}
