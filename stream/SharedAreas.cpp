#include "shared_areas.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The table grows onto the heap only when it also holds a spare heap block,
// which it keeps while anything is listed. The spare is given back just before the
// table reports that it cannot grow, so that the runtime finds the memory it
// needs to throw std::bad_alloc (the exception object, and a thread's first
// exception state) and to let the host catch it.
const std::size_t kSpareBytes = 64 * 1024;

// The module's own block for the table's first allocations: places for the map's
// entries and for lists of up to 8 owners, and one for a bucket array of up to
// 16 buckets (smaller ones take places while others are free). Each of the first
// 8 shared areas takes two places while it has 8 owners or fewer.
const std::size_t kFirstAreas = 8;
const std::size_t kPlaces = 2 * kFirstAreas;
const std::size_t kPlaceBytes = 8 * sizeof(void*);
const std::size_t kBucketBytes = 16 * sizeof(void*);

struct FirstBlock {
    alignas(std::max_align_t) unsigned char places[kPlaces][kPlaceBytes];
    alignas(std::max_align_t) unsigned char buckets[kBucketBytes];
    bool placeTaken[kPlaces];
    bool bucketsTaken;
};

// The table's lock, its first block and its spare; all constant-initialised, so
// nothing runs at load or unload.
SRWLOCK g_lock = SRWLOCK_INIT;
FirstBlock g_first;
void* g_spare = nullptr;
// Whether the table lists anything: written under the lock, read without it.
std::atomic<bool> g_listed{false};

// Gives the spare back to the heap. Before a throw it is shrunk in place first: a
// heap that holds freed blocks back for a while (as Wine's heap checker does)
// still gives the part cut off at once to the exception about to be thrown.
void GiveSpareBack(bool shrinkFirst)
{
    void* rest = shrinkFirst && g_spare ? std::realloc(g_spare, 1) : nullptr;
    std::free(rest ? rest : g_spare);
    g_spare = nullptr;
}

// Memory for the map: a place of the first block while one is free, else a heap
// block with the spare behind it. Throws std::bad_alloc when neither can be had.
void* Take(std::size_t bytes)
{
    if (bytes <= kPlaceBytes) {
        for (std::size_t i = 0; i < kPlaces; ++i) {
            if (!g_first.placeTaken[i]) {
                g_first.placeTaken[i] = true;
                return g_first.places[i];
            }
        }
    } else if (bytes <= kBucketBytes && !g_first.bucketsTaken) {
        g_first.bucketsTaken = true;
        return g_first.buckets;
    }
    void* block = std::malloc(bytes);
    if (block && !g_spare) {
        g_spare = std::malloc(kSpareBytes);
        if (!g_spare) {
            std::free(block);
            block = nullptr;
        }
    }
    if (!block) {
        GiveSpareBack(true);
        throw std::bad_alloc();
    }
    return block;
}

// Gives back what Take gave.
void Give(void* p)
{
    const std::uintptr_t at =
        reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(g_first.places);
    if (p == g_first.buckets)
        g_first.bucketsTaken = false;
    else if (at < sizeof g_first.places)
        g_first.placeTaken[at / kPlaceBytes] = false;
    else
        std::free(p);
}

// The standard allocator's interface over Take and Give.

template <class T>
struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <class U>
    TableAllocator(const TableAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(Take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { Give(p); }
    template <class U>
    bool operator==(const TableAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const TableAllocator<U>&) const noexcept
    {
        return false;
    }
};

// The objects that use each shared area, keyed by the area's base; made when the
// first copy is listed and destroyed when the last owner leaves.
using List = std::vector<const CStream*, TableAllocator<const CStream*>>;
using Owners = std::unordered_map<const BYTE*, List, std::hash<const BYTE*>, std::equal_to<const BYTE*>,
                                  TableAllocator<std::pair<const BYTE* const, List>>>;
static_assert(sizeof(void*) + sizeof(Owners::value_type) <= kPlaceBytes, "an entry of the map fits a place");
alignas(Owners) unsigned char g_ownersStorage[sizeof(Owners)];
Owners* g_owners = nullptr;

Owners& Table()
{
    if (!g_owners) {
        g_owners = new (g_ownersStorage) Owners();
        // The spare is taken now, while there may be memory; an empty table has
        // none, as it gives its spare back when it empties.
        g_spare = std::malloc(kSpareBytes);
        g_listed.store(true, std::memory_order_release);
    }
    return *g_owners;
}

// Empties the table: its heap blocks and its spare go back.
void ReleaseTable()
{
    g_owners->~Owners();
    g_owners = nullptr;
    GiveSpareBack(false);
    g_listed.store(false, std::memory_order_release);
}

// Decommits pages `from` to `to` of the area of `s`, if there are any.
void Decommit(const CStream& s, long from, long to)
{
    if (from >= to)
        return;
    const SIZE_T page = s.m_dwPageSize;
    VirtualFree(s.m_pBuf + static_cast<SIZE_T>(from) * page, static_cast<SIZE_T>(to - from) * page,
                MEM_DECOMMIT);
}

}  // namespace

namespace shared_areas {

bool AnyListed()
{
    return g_listed.load(std::memory_order_acquire);
}

Guard::Guard(bool take) : m_held(take)
{
    if (m_held)
        AcquireSRWLockExclusive(&g_lock);
}

Guard::~Guard()
{
    if (m_held)
        ReleaseSRWLockExclusive(&g_lock);
}

void Join(const CStream& source, const CStream& copy)
{
    // The containers change nothing when they throw. The first entries of a table
    // take places of its own block, so an empty table does not throw here.
    Owners& owners = Table();
    const auto area = owners.find(source.m_pBuf);
    if (area == owners.end()) {
        List list;
        list.reserve(kPlaceBytes / sizeof(const CStream*));  // a place, which holds 8 owners
        list.push_back(&source);
        list.push_back(&copy);
        owners.emplace(source.m_pBuf, std::move(list));
    } else {
        area->second.push_back(&copy);
    }
}

long OthersPages(const CStream& s, long enough)
{
    long pages = 0;
    if (!g_owners)
        return pages;
    const auto area = g_owners->find(s.m_pBuf);
    if (area == g_owners->end())
        return pages;
    for (auto it = area->second.begin(); it != area->second.end() && pages < enough; ++it) {
        const CStream* other = *it;
        if (other != &s && other->m_nCommittedPages > pages)
            pages = other->m_nCommittedPages;
    }
    return pages;
}

void Trim(const CStream& s, long formerPages)
{
    const long others = OthersPages(s, formerPages);
    Decommit(s, others > s.m_nCommittedPages ? others : s.m_nCommittedPages, formerPages);
}

bool Leave(const CStream& s)
{
    if (!g_owners)
        return false;
    const auto area = g_owners->find(s.m_pBuf);
    if (area == g_owners->end())
        return false;
    // An object whose base is listed is one of its owners: only a copy or an
    // assignment gives another object that base, and either lists it.
    List& list = area->second;
    const auto entry = std::find(list.begin(), list.end(), &s);
    const long others = OthersPages(s, s.m_nCommittedPages);
    list.erase(entry);
    Decommit(s, others, s.m_nCommittedPages);
    // A listed area has two owners or more: the last one left leaves the table too.
    if (list.size() == 1)
        g_owners->erase(area);
    if (g_owners->empty())
        ReleaseTable();
    return true;
}

}  // namespace shared_areas
