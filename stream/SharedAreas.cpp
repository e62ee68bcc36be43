#include "shared_areas.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

static_assert(sizeof(void*) == 4, "the marks and the hashes cover a 32-bit address space");

const std::uint32_t kNone = 0xFFFFFFFFu;

// One object that uses a shared area, in the list of that area's users.
struct User {
    const BYTE* base;
    const CStream* stream;
    std::uint32_t prev;
    std::uint32_t next;  // also links the free users
};

// A shared area and the first of its users; a null base is a free slot.
struct Area {
    const BYTE* base;
    std::uint32_t first;
    std::uint32_t users;
};

// The table lives in one block: `capacity` users, then 2 * capacity
// slots that find a user by its area and object (a user's index + 1, 0 when
// free), then `capacity` slots that find an area by its base. Each listed area
// has two users or more, so both kinds of slot stay at most half full. Both
// are probed linearly from the key's hash, and a removal moves later entries
// back into the gap, so lookups never meet a stale slot.
struct Table {
    void* block;             // from the heap; null while the table is in the module's first block
    std::uint32_t capacity;  // a power of 2; 0 while nothing is listed
    std::uint32_t bits;      // log2 of capacity
    std::uint32_t used;
    std::uint32_t freeUser;
    User* users;
    std::uint32_t* userSlots;
    Area* areas;
};

const std::size_t kBytesPerUser = sizeof(User) + 2 * sizeof(std::uint32_t) + sizeof(Area);
const std::uint32_t kFirstBits = 4;
// Beyond this the users alone would fill the address space.
const std::uint32_t kMaxBits = 26;

// Reservations begin on 64 KiB boundaries, so one bit for each 64 KiB of the
// 32-bit address space says whether the area that begins there is listed. The
// bits are zero at load and are written under the lock.
const unsigned kSlotShift = 16;
std::atomic<std::uint32_t> g_marks[(0x100000000ull >> kSlotShift) / 32];
static_assert(sizeof g_marks * 8 == 0x100000000ull >> kSlotShift, "one mark for each slot of the address space");

// The table grows onto the heap only when it also holds a spare heap block,
// which it keeps while anything is listed. The spare is given back just before the
// table reports that it cannot grow, so that the runtime finds the memory it
// needs to throw std::bad_alloc (the exception object, and a thread's first
// exception state) and to let the host catch it.
const std::size_t kSpareBytes = 64 * 1024;

// The block that holds the first users; cleared by assigning an empty one.
struct FirstBlock {
    alignas(User) unsigned char bytes[(std::size_t(1) << kFirstBits) * kBytesPerUser];
};

// The table, its spare and its lock; all constant-initialised, so nothing runs at load or unload.
SRWLOCK g_lock = SRWLOCK_INIT;
Table g_table = {};
FirstBlock g_first;
void* g_spare = nullptr;

std::uintptr_t Slot(const BYTE* base)
{
    return reinterpret_cast<std::uintptr_t>(base) >> kSlotShift;
}

std::uint32_t Bit(std::uintptr_t slot)
{
    return 1u << (slot % 32);
}

std::uint32_t Mix(std::uint32_t x)
{
    return x * 0x9E3779B1u;
}

std::uint32_t AreaHome(const BYTE* base)
{
    return Mix(static_cast<std::uint32_t>(Slot(base))) >> (32 - g_table.bits);
}

std::uint32_t UserHome(const BYTE* base, const CStream* stream)
{
    const std::uint32_t key = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(stream)) ^ Mix(
        static_cast<std::uint32_t>(Slot(base)));
    return Mix(key) >> (32 - (g_table.bits + 1));
}

// True when an entry whose home is `home`, found at `at`, may move back to the gap at `gap`.
bool MayFill(std::uint32_t gap, std::uint32_t at, std::uint32_t home, std::uint32_t mask)
{
    return ((at - home) & mask) >= ((at - gap) & mask);
}

std::uint32_t FindUserSlot(const BYTE* base, const CStream* stream)
{
    if (!g_table.capacity)
        return kNone;
    const std::uint32_t mask = 2 * g_table.capacity - 1;
    for (std::uint32_t i = UserHome(base, stream);; i = (i + 1) & mask) {
        const std::uint32_t entry = g_table.userSlots[i];
        if (!entry)
            return kNone;
        const User& user = g_table.users[entry - 1];
        if (user.base == base && user.stream == stream)
            return i;
    }
}

void InsertUserSlot(std::uint32_t user)
{
    const std::uint32_t mask = 2 * g_table.capacity - 1;
    const User& u = g_table.users[user];
    std::uint32_t i = UserHome(u.base, u.stream);
    while (g_table.userSlots[i])
        i = (i + 1) & mask;
    g_table.userSlots[i] = user + 1;
}

void EraseUserSlot(std::uint32_t gap)
{
    const std::uint32_t mask = 2 * g_table.capacity - 1;
    for (std::uint32_t i = (gap + 1) & mask; g_table.userSlots[i]; i = (i + 1) & mask) {
        const User& u = g_table.users[g_table.userSlots[i] - 1];
        if (MayFill(gap, i, UserHome(u.base, u.stream), mask)) {
            g_table.userSlots[gap] = g_table.userSlots[i];
            gap = i;
        }
    }
    g_table.userSlots[gap] = 0;
}

std::uint32_t FindArea(const BYTE* base)
{
    if (!g_table.capacity)
        return kNone;
    const std::uint32_t mask = g_table.capacity - 1;
    for (std::uint32_t i = AreaHome(base);; i = (i + 1) & mask) {
        if (!g_table.areas[i].base)
            return kNone;
        if (g_table.areas[i].base == base)
            return i;
    }
}

std::uint32_t InsertArea(const Area& area)
{
    const std::uint32_t mask = g_table.capacity - 1;
    std::uint32_t i = AreaHome(area.base);
    while (g_table.areas[i].base)
        i = (i + 1) & mask;
    g_table.areas[i] = area;
    return i;
}

void EraseArea(std::uint32_t gap)
{
    const std::uint32_t mask = g_table.capacity - 1;
    for (std::uint32_t i = (gap + 1) & mask; g_table.areas[i].base; i = (i + 1) & mask) {
        if (MayFill(gap, i, AreaHome(g_table.areas[i].base), mask)) {
            g_table.areas[gap] = g_table.areas[i];
            gap = i;
        }
    }
    g_table.areas[gap] = Area{};
}

// Gives the spare back to the heap. Before a throw it is shrunk in place first: a
// heap that holds freed blocks back for a while (as Wine's heap checker does)
// still gives the part cut off at once to the exception about to be thrown.
void GiveSpareBack(bool shrinkFirst)
{
    void* rest = shrinkFirst && g_spare ? std::realloc(g_spare, 1) : nullptr;
    std::free(rest ? rest : g_spare);
    g_spare = nullptr;
}

// Moves the table onto `memory` (cleared), with room for 2^bits users; users
// keep their indices, so the lists of the areas stay as they are, and the new
// users join the free ones. The former memory is freed, or cleared if it was
// the module's own first block.
void MoveTable(void* memory, std::uint32_t bits)
{
    const std::uint32_t capacity = 1u << bits;
    Table table = {};
    table.block = memory == g_first.bytes ? nullptr : memory;
    table.capacity = capacity;
    table.bits = bits;
    table.used = g_table.used;
    table.users = static_cast<User*>(memory);
    table.userSlots = reinterpret_cast<std::uint32_t*>(table.users + capacity);
    table.areas = reinterpret_cast<Area*>(table.userSlots + 2 * capacity);
    if (g_table.capacity)
        std::memcpy(table.users, g_table.users, g_table.capacity * sizeof(User));
    std::uint32_t head = g_table.capacity ? g_table.freeUser : kNone;
    for (std::uint32_t i = capacity; i-- > g_table.capacity;) {
        table.users[i].next = head;
        head = i;
    }
    table.freeUser = head;

    const Table former = g_table;
    g_table = table;
    for (std::uint32_t i = 0; i < 2 * former.capacity; ++i) {
        if (former.userSlots[i])
            InsertUserSlot(former.userSlots[i] - 1);
    }
    for (std::uint32_t i = 0; i < former.capacity; ++i) {
        if (former.areas[i].base)
            InsertArea(former.areas[i]);
    }
    if (former.block)
        std::free(former.block);
    else if (former.capacity)
        g_first = FirstBlock{};
}

// Room for `more` users (2 at most); throws std::bad_alloc with the table unchanged.
void Reserve(std::uint32_t more)
{
    if (g_table.used + more <= g_table.capacity)
        return;
    if (!g_table.capacity) {
        // The first users take the module's own block, so copies made when the heap
        // has nothing left succeed until it is full. The spare is taken now, while
        // there may be memory; an empty table has none, as it gives its spare back
        // when it empties.
        MoveTable(g_first.bytes, kFirstBits);
        g_spare = std::malloc(kSpareBytes);
        return;
    }
    const std::uint32_t bits = g_table.bits + 1;
    void* block = nullptr;
    if (bits <= kMaxBits)  // GCOVR_EXCL_BR_LINE more than 2^26 users are more than 4 GiB of objects
        block = std::calloc(std::size_t(1) << bits, kBytesPerUser);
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
    MoveTable(block, bits);
}

// Empties the table: its heap block and its spare go back. The first block is clear already: each user and each area emptied its
// slot as it left, and the users are written before they are read.
void ReleaseTable()
{
    std::free(g_table.block);
    g_table = Table{};
    GiveSpareBack(false);
}

void AddUser(Area& area, const BYTE* base, const CStream* stream)
{
    const std::uint32_t i = g_table.freeUser;
    User& user = g_table.users[i];
    g_table.freeUser = user.next;
    user = User{base, stream, kNone, area.first};
    if (area.first != kNone)
        g_table.users[area.first].prev = i;
    area.first = i;
    ++area.users;
    ++g_table.used;
    InsertUserSlot(i);
}

// Takes the user in user slot `slot` out of the table and out of the list of `area`.
void RemoveUser(std::uint32_t slot, Area& area)
{
    const std::uint32_t i = g_table.userSlots[slot] - 1;
    EraseUserSlot(slot);
    User& user = g_table.users[i];
    if (user.prev != kNone)
        g_table.users[user.prev].next = user.next;
    else
        area.first = user.next;
    if (user.next != kNone)
        g_table.users[user.next].prev = user.prev;
    user.next = g_table.freeUser;
    g_table.freeUser = i;
    --area.users;
    --g_table.used;
}

// A reservation's base is a multiple of 64 KiB, so no two listed areas share a mark.
void Mark(const BYTE* base, bool listed)
{
    const std::uintptr_t slot = Slot(base);
    if (listed)
        g_marks[slot / 32].fetch_or(Bit(slot), std::memory_order_release);
    else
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
    const BYTE* base = source.m_pBuf;
    const bool listed = FindUserSlot(base, &source) != kNone;
    Reserve(listed ? 1 : 2);
    std::uint32_t a = FindArea(base);
    if (a == kNone) {
        a = InsertArea(Area{base, kNone, 0});
        Mark(base, true);
    }
    Area& area = g_table.areas[a];
    if (!listed)
        AddUser(area, base, &source);
    AddUser(area, base, &copy);
}

long OthersPages(const CStream& s, long enough)
{
    const std::uint32_t a = FindArea(s.m_pBuf);
    if (a == kNone)
        return 0;
    long pages = 0;
    for (std::uint32_t i = g_table.areas[a].first; i != kNone && pages < enough; i = g_table.users[i].next) {
        const CStream* other = g_table.users[i].stream;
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
    const std::uint32_t slot = FindUserSlot(s.m_pBuf, &s);
    if (slot == kNone)
        return false;
    const long others = OthersPages(s, s.m_nCommittedPages);
    const std::uint32_t a = FindArea(s.m_pBuf);
    Area& area = g_table.areas[a];
    // A listed area has two users or more: another one keeps it.
    RemoveUser(slot, area);
    Decommit(s, others, s.m_nCommittedPages);
    if (area.users == 1) {
        const User& last = g_table.users[area.first];
        RemoveUser(FindUserSlot(last.base, last.stream), area);
        EraseArea(a);
        Mark(s.m_pBuf, false);
    }
    if (g_table.used == 0)
        ReleaseTable();
    return true;
}

}  // namespace shared_areas
