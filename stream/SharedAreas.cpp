#include "shared_areas.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {

// One object that uses a shared area.
struct User {
    const BYTE* base;
    const CStream* stream;
};

// Reservations begin on 64 KiB boundaries, so one bit for each 64 KiB of the
// 32-bit address space says whether an area that begins there is listed. The
// bits are zero at load and are written under the lock.
static_assert(sizeof(void*) == 4, "the marks cover a 32-bit address space");
const unsigned kSlotShift = 16;
std::atomic<std::uint32_t> g_marks[(0x100000000ull >> kSlotShift) / 32];

// The table and its lock; all of it is constant-initialised, so nothing runs at load or unload.
SRWLOCK g_lock = SRWLOCK_INIT;
User* g_users = nullptr;
std::size_t g_count = 0;
std::size_t g_capacity = 0;

std::uintptr_t Slot(const BYTE* base)
{
    return reinterpret_cast<std::uintptr_t>(base) >> kSlotShift;
}

std::uint32_t Bit(std::uintptr_t slot)
{
    return 1u << (slot % 32);
}

std::size_t Find(const BYTE* base, const CStream* stream)
{
    for (std::size_t i = 0; i < g_count; ++i) {
        if (g_users[i].base == base && g_users[i].stream == stream)
            return i;
    }
    return g_count;
}

void Remove(std::size_t i)
{
    g_users[i] = g_users[--g_count];
    if (g_count == 0) {
        delete[] g_users;
        g_users = nullptr;
        g_capacity = 0;
    }
}

// Room for `more` users; throws std::bad_alloc with the table unchanged.
void Reserve(std::size_t more)
{
    if (g_count + more <= g_capacity)
        return;
    const std::size_t capacity = g_capacity ? 2 * g_capacity : 8;
    User* users = new User[capacity];
    for (std::size_t i = 0; i < g_count; ++i)
        users[i] = g_users[i];
    delete[] g_users;
    g_users = users;
    g_capacity = capacity;
}

// The mark of `base` stays while another listed area begins in its slot.
void Unmark(const BYTE* base)
{
    const std::uintptr_t slot = Slot(base);
    for (std::size_t i = 0; i < g_count; ++i) {
        if (Slot(g_users[i].base) == slot)
            return;
    }
    g_marks[slot / 32].fetch_and(~Bit(slot), std::memory_order_release);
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

bool MayBeListed(const BYTE* base)
{
    const std::uintptr_t slot = Slot(base);
    return (g_marks[slot / 32].load(std::memory_order_acquire) & Bit(slot)) != 0;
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
    Reserve(2);
    const BYTE* base = source.m_pBuf;
    if (Find(base, &source) == g_count)
        g_users[g_count++] = User{base, &source};
    g_users[g_count++] = User{base, &copy};
    const std::uintptr_t slot = Slot(base);
    g_marks[slot / 32].fetch_or(Bit(slot), std::memory_order_release);
}

long OthersPages(const CStream& s)
{
    long pages = 0;
    for (std::size_t i = 0; i < g_count; ++i) {
        const User& user = g_users[i];
        if (user.base == s.m_pBuf && user.stream != &s && user.stream->m_nCommittedPages > pages)
            pages = user.stream->m_nCommittedPages;
    }
    return pages;
}

void Trim(const CStream& s, long formerPages)
{
    const long others = OthersPages(s);
    Decommit(s, others > s.m_nCommittedPages ? others : s.m_nCommittedPages, formerPages);
}

bool Leave(const CStream& s)
{
    const std::size_t i = Find(s.m_pBuf, &s);
    if (i == g_count)
        return false;
    const long others = OthersPages(s);
    Remove(i);
    std::size_t left = g_count;
    std::size_t remaining = 0;
    for (std::size_t j = 0; j < g_count; ++j) {
        if (g_users[j].base == s.m_pBuf) {
            left = j;
            ++remaining;
        }
    }
    if (remaining == 0) {
        Unmark(s.m_pBuf);
        return false;
    }
    Decommit(s, others, s.m_nCommittedPages);
    if (remaining == 1) {
        Remove(left);
        Unmark(s.m_pBuf);
    }
    return true;
}

}  // namespace shared_areas
