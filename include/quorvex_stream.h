/// @file quorvex_stream.h
/// Memory streams that are COM `IStream` objects: CStream over private virtual
/// memory, CStreamX over a global-memory stream of the system.
/// @difference Null out-parameters
/// - Contract: `QueryInterface`, `Stat`, `GetBuffer` and `GetSize` do not examine their pointers.
/// - Quorvex: A null out-parameter gives `E_POINTER` (`Stat`: `STG_E_INVALIDPOINTER`) and changes nothing.
/// - Why: A null pointer would crash inside the module.
/// - Host: Nothing: a null out-parameter gives an error code, not a crash.
#ifndef QUORVEX_STREAM_H
#define QUORVEX_STREAM_H

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex_export.h"

#include <objidl.h>

#include <cstring>

/// The typed reads and writes and `GetByte` are defined in this header, so that a
/// host's loop over them compiles as tightly as one over a standard container;
/// the module exports its own copies of them all the same.
#if defined(QUORVEX_BUILD) || defined(QUORVEX_DOXYGEN)
#define QUORVEX_STREAM_INLINE
#else
#define QUORVEX_STREAM_INLINE inline
#endif

/// A growable byte stream over private virtual memory, usable as a COM `IStream`, whose count starts at 0.
///
/// The stream keeps its bytes in one private area of virtual memory and adds
/// typed reads and writes of its own to the `IStream` operations; any consumer of
/// `IStream` can use it, within the differences listed below. Its reference count
/// starts at 0, also in a copy, not at the one reference that a COM factory hands
/// out: the host takes the first reference itself, and the last `Release` deletes an
/// object made with `new`. The owning pointer a host should hold it by is the
/// layer's: `quorvex::make_stream` (`quorvex/stream.hpp`) makes a stream with its one
/// reference in a `quorvex::com_ptr`, which releases it when it goes. Without the
/// layer, `AddRef` takes the first reference:
/// @snippet stream.cpp CStream
///
/// Address space is reserved in multiples of the reservation step; pages are
/// committed as data reaches them and decommitted when the size is lowered, so
/// growth inside the reservation never moves the data. Sizes stay below 2^32
/// bytes. Every call that the members make to `Read`, `Write`, `Seek` and
/// `SetSize` goes through the interface table, so a derived class may override
/// them; on an object whose table is the module's own `CStream` table, the typed
/// reads and 4-byte writes copy a value that fits inline, as those calls would.
/// A stream that does not live on the heap must never be released to 0.
/// The destructor is not virtual: when the last `Release` frees the object, only
/// `CStream`'s own destructor runs, never a derived class's.
///
/// Copies share their source's area and read and write the same bytes; each has
/// its own position, end and sizes. The area is released once, by whichever copy
/// releases its share last (destruction, `Reset` afresh, assignment, or growth past the
/// reservation, which moves the growing copy alone). A shrink through one copy
/// keeps the pages that another still counts committed until that one releases its share.
/// The module keeps the shared areas in a table of its own, keyed by base and under
/// a lock, so copies may live on different threads and cost the same however many
/// areas are shared; while no area is shared, no stream takes the lock.
///
/// @par Where CStream differs from the IStream contract
/// A consumer written for the platform's streams meets these differences, which
/// belong to the class's own contract and stay; a host that hands a stream to such
/// a consumer hands it a CStreamX, which passes every call to a stream of the system.
/// | The `IStream` contract | `CStream` | Consumers it breaks |
/// |---|---|---|
/// | `Seek` may pass the end; a `Write` there lengthens the stream. | The position stops at the end, with `S_OK`: a consumer that seeks to 100 in an empty stream and writes gets its bytes at 0, with `S_OK` at every step. | Writers that leave room and fill it in later, or place records at fixed offsets. |
/// | `Seek` before the start fails. | Stops at 0 from the position or the end; a negative distance from the start, taken as unsigned, stops at the end; `S_OK`. | Consumers that rely on the failure to catch a bad offset. |
/// | `SetSize` sets the length of the data. | A growing `SetSize` commits memory for that many bytes without lengthening the data: `Stat` and a seek to the end give the old length. | Consumers that size a stream first and then seek, write or read within that size. |
/// | `Clone`, `CopyTo` and `Commit` work (`Commit` has nothing to do in memory). | `E_NOTIMPL`. | Consumers that copy a stream out through its own `CopyTo`, read it at a second position through `Clone`, or check `Commit` after writing. |
/// | A `Read` of 0 bytes succeeds with `S_OK`. | `S_FALSE`, as at the end of the data. | Consumers that take `S_FALSE` for the end or a failure after asking for nothing (an empty record). |
/// | A null buffer with a count of 0 is nothing to move. | `Read` and `Write` refuse it with `STG_E_INVALIDPOINTER`. | Consumers that pass a null buffer for an empty record. |
/// @difference Threads, `CStream` copies
/// - Contract: The module holds no lock and keeps no state shared between objects.
/// - Quorvex: The copies that share an area are listed in one process-wide table under a lock (while no area is
///   shared, a stream takes no lock), so copies may live on different threads.
/// - Why: Copies share an area that must be released once, by its last owner, also when copies live on
///   different threads.
/// - Host: Nothing: copies of a stream may live on different threads, each used by one thread at a time.
class QUORVEX_API CStream : public IStream {
public:
    /// Makes a stream; a nonzero initial size reserves (commits nothing).
    /// @difference `CStream` reservation step 0
    /// - Contract: Left open (the arithmetic divides by it).
    /// - Quorvex: A step of 0 means the page size, which the constructor stores in the public field
    ///   `m_dwGrowBy`: `CStream(0, 0)` has a step of 4096 there. A 0 that the host stores in the field later
    ///   is taken as the page size at each growth and stays 0 in the field.
    /// - Why: No division by zero; the smallest sensible step.
    /// - Host: Expects the page size, not 0, in `m_dwGrowBy` after constructing with a step of 0.
    /// @difference `CStream` failed reservation
    /// - Contract: Left open.
    /// - Quorvex: The stream has no area and 0 reserved pages, so it grows later through a fresh reservation.
    /// - Why: Growth in place needs a real reservation.
    /// - Host: Nothing.
    CStream(DWORD dwInitialSize = 0, DWORD dwGrowBy = 4096, IUnknown* pUnkOuter = nullptr);
    /// Copies every field but the count (0): the copy shares the source's area and bytes.
    /// Throws std::bad_alloc when the module's table of shared areas cannot grow.
    /// @difference `CStream` copies when memory runs out
    /// - Contract: The copy constructor and the assignment copy fields and cannot fail.
    /// - Quorvex: A copy or assignment that cannot list its share of the area throws `std::bad_alloc` with
    ///   nothing changed. The first copy in a process takes about 64 KiB of the heap, kept while any area is
    ///   shared and given back just before such a throw, so that the runtime can make the exception; the first
    ///   8 shared areas, with up to 8 sharers each, need no more.
    /// - Why: Listing a sharer may need memory, and so does throwing: without memory to throw with, a host whose
    ///   memory ran out ended with exit code 3 and no message.
    /// - Host: Where memory may run out, catches `std::bad_alloc` around a copy or an assignment of a `CStream`
    ///   (see the rule "When memory runs out").
    /// @difference `CStream` copy constructor
    /// - Contract: Copies every field, the reference count included.
    /// - Quorvex: The copy starts at count 0; it shares the source's area and bytes.
    /// - Why: A copied count of, say, 3 could never be released to 0, or would free the copy while its owner
    ///   still holds it.
    /// - Host: Takes the copy's references itself: a copy made with `new` starts at 0, as a new stream does.
    CStream(const CStream& other);
    /// Shares the source's area as the copy constructor does; releases its share of the target's former area
    /// (the area itself if the target was its last owner); keeps the count and table. Throws
    /// std::bad_alloc, leaving the target unchanged, when the table of shared areas cannot grow.
    /// @difference `CStream` assignment
    /// - Contract: Copies every field, the count included, and overwrites the target's base.
    /// - Quorvex: Keeps the target's count; releases its share of the target's former area (the area itself if
    ///   the target was its last owner).
    /// - Why: The count belongs to the object's own references; overwriting the base would leak the former area
    ///   or release it twice.
    /// - Host: Nothing.
    CStream& operator=(const CStream& other);
    /// Releases its share of the area, and the area itself if no copy owns one; the count and outer object are
    /// not touched.
    /// @difference `CStream` copies and destruction
    /// - Contract: Each destructor releases the area (left open: who owns a shared area).
    /// - Quorvex: The area is released once, by whichever copy releases its share last (destruction, `Reset`
    ///   afresh, assignment, growth past the reservation); a shrink through one copy keeps committed the pages
    ///   another copy counts.
    /// - Why: A double release or a decommit under another copy would lose data or crash.
    /// - Host: Nothing.
    ~CStream();

    /// `IID_IStream`, and without an outer object also `IID_IUnknown` and `IID_ISequentialStream`,
    /// give this object with a new reference; other requests go to the outer object, else `E_NOINTERFACE`.
    /// A null out-parameter gives `E_POINTER` and changes nothing.
    /// @difference `CStream`, `CStreamX` `QueryInterface`
    /// - Contract: Answers `IID_IStream` alone; `IID_IUnknown` and `IID_ISequentialStream` go to the outer
    ///   object or get `E_NOINTERFACE`.
    /// - Quorvex: Without an outer object also answers `IID_IUnknown` and `IID_ISequentialStream` with itself.
    /// - Why: COM's identity rule: every object answers `IID_IUnknown`; the system's marshaller and XML reader
    ///   ask for it.
    /// - Host: Nothing.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    /// Adds a reference (interlocked); returns the new count.
    ULONG STDMETHODCALLTYPE AddRef() override;
    /// Drops a reference (interlocked); at 0 destroys and frees the object and returns 0.
    /// @difference `CStream`, `CStreamX` `Release`
    /// - Contract: At 0 runs the destructor and frees the object.
    /// - Quorvex: The same, with the class's own destructor: a derived class's destructor never runs when the
    ///   last `Release` frees the object.
    /// - Why: The destructor is not virtual (a virtual one would add slots to the interface table).
    /// - Host: A derived class keeps nothing that its own destructor must free, or frees it before the last
    ///   `Release`.
    ULONG STDMETHODCALLTYPE Release() override;
    /// Copies up to `cb` bytes from the position: `S_OK` if any were copied, else `S_FALSE`; null buffer: `STG_E_INVALIDPOINTER`.
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    /// Writes `cb` bytes at the position, growing through `SetSize`; its failure is returned with nothing changed.
    /// An end whose pages would reach 2^32 bytes is refused with `STG_E_MEDIUMFULL`. The bytes go to the
    /// position as the growth left it, and are refused with `STG_E_MEDIUMFULL` if they no longer fit there.
    /// The bytes may lie in this stream's own area, also when the growth moves it.
    /// @difference `CStream::Write` from its own area
    /// - Contract: Copies the bytes after growing.
    /// - Quorvex: Bytes that lie in the stream's own area are held aside before a growth that moves the area.
    /// - Why: The growth releases the area the bytes come from.
    /// - Host: Nothing.
    /// @difference `CStream` range `Write`
    /// - Contract: Returns the failure of `SetSize`.
    /// - Quorvex: An exception from `SetSize` (`std::bad_alloc`, or a derived class's own) becomes
    ///   `STG_E_MEDIUMFULL`, as in the typed writes. A derived `SetSize` that reports success without growing
    ///   also gives `STG_E_MEDIUMFULL`; one that moves the position gets the bytes where it left it, or
    ///   `STG_E_MEDIUMFULL` with nothing stored when they no longer fit there.
    /// - Why: COM consumers call the range `Write` and cannot take a C++ exception.
    /// - Host: Expects `STG_E_MEDIUMFULL` from the range `Write` where a derived `SetSize` may throw.
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    /// Moves the position, never past the end nor below 0; an unknown origin gives `STG_E_INVALIDFUNCTION`.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                   ULARGE_INTEGER* plibNewPosition) override;
    /// Commits whole pages for `libNewSize` bytes, moving the data only past the reservation
    /// (a copy that shares the area keeps it). A shrink leaves committed the pages a copy counts.
    /// @difference `CStream` sizes of 2^32 and more
    /// - Contract: Left open, so long as no more bytes are recorded than committed.
    /// - Quorvex: `SetSize` above 2^32 - page size, and a `Write` whose end would reach that far or pass 2^64,
    ///   return `STG_E_MEDIUMFULL` and change nothing.
    /// - Why: The area is addressed with 32 bits.
    /// - Host: Keeps a stream below 4 GiB.
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override;
    /// Not supported: `E_NOTIMPL`.
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                     ULARGE_INTEGER* pcbWritten) override;
    /// Not supported: `E_NOTIMPL`.
    HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) override;
    /// Not supported: `E_NOTIMPL`.
    HRESULT STDMETHODCALLTYPE Revert() override;
    /// Not supported: `E_NOTIMPL`.
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                         DWORD dwLockType) override;
    /// Not supported: `E_NOTIMPL`.
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                           DWORD dwLockType) override;
    /// Fills the record: `STGTY_STREAM`, the end as size, `STGM_SIMPLE`, `IID_IStream` as class, no name, and the
    /// time of the call (`CoFileTimeNow`) as modification, creation and access time; the other members 0.
    /// A null record gives `STG_E_INVALIDPOINTER`.
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    /// Not supported: `E_NOTIMPL`.
    HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override;

    /// Calls the interface `SetSize` with `nNewSize` and returns its result.
    long SetSize(unsigned __int64 nNewSize);
    /// Position and end to 0; keeps the memory (`bKeep` not 0) or releases it first; then `SetSize(dwSize)` as needed.
    long Reset(DWORD dwSize, int bKeep);

    /// @name Typed reads and writes
    /// They report by their result alone, as the interface operations do: an exception thrown by an
    /// operation they call through the interface table (a derived class's `SetSize`, `Write` or `Read`:
    /// `std::bad_alloc` or its own) does not leave them. A write then gives `STG_E_MEDIUMFULL`, having
    /// stored nothing and moved nothing of its own; a read gives `E_FAIL`. What the override did stands.
    /// @{

    /// Reads 1 byte into `pb`, as `Read`.
    /// @difference `CStream` typed members in the header
    /// - Contract: Exported members of the module.
    /// - Quorvex: `Write(unsigned char)`, `Write(wchar_t)`, the 4-byte writes, the typed reads and `GetByte`
    ///   are also defined inline in the header; the module exports its own copies, and of the two private
    ///   members they share, `GrowFor` and `Put`.
    /// - Why: A host's loop over them compiles as one over a standard container.
    /// - Host: Nothing: the calls compile inline; the import library still links the module's copies.
    /// @difference `CStream` typed reads and 4-byte writes
    /// - Contract: Call the interface `Read` and `Write` through the object's interface table.
    /// - Quorvex: On an object whose interface table is the module's own `CStream` table, the values that fit
    ///   are copied inline, as `CStream`'s `Read` and `Write` copy them; on any other object, and for every
    ///   value that does not fit, the call goes through the table.
    /// - Why: Where the table is the module's own nobody has overridden anything, so the result is the same,
    ///   without a call into the module per value; a derived class still sees every call.
    /// - Host: A derived class overrides `Read` and `Write`, which then see every typed access.
    /// @difference `CStream` typed reads and writes, exceptions
    /// - Contract: Return the results of the `SetSize`, `Write` and `Read` they call; exceptions are not
    ///   mentioned.
    /// - Quorvex: No exception leaves them, inline or the module's copies: where a derived class's `SetSize`,
    ///   `Write` or `Read` that they call throws (`std::bad_alloc` or its own), a write gives
    ///   `STG_E_MEDIUMFULL` having stored and moved nothing, a read `E_FAIL` with its target as it was.
    /// - Why: One rule for all of them: the 4-byte writes are the interface `Write`, which cannot let an
    ///   exception out to COM consumers, and a stream reports its failures by results.
    /// - Host: Checks the result of a typed member, as of any other; a derived class that must tell its own
    ///   failure apart keeps it in its own fields.
    QUORVEX_STREAM_INLINE long Read(unsigned char* pb);
    /// Reads 2 bytes into `pch`, as `Read`.
    QUORVEX_STREAM_INLINE long Read(wchar_t* pch);
    /// Reads 4 bytes into `pdw`, as `Read`; with fewer left only the first bytes are filled.
    QUORVEX_STREAM_INLINE long Read(unsigned long* pdw);
    /// Stores 1 byte at the position, growing through `SetSize` when needed.
    QUORVEX_STREAM_INLINE long Write(unsigned char b);
    /// Stores 2 bytes, lowest first, growing through `SetSize` when needed.
    QUORVEX_STREAM_INLINE long Write(wchar_t ch);
    /// Writes the 4 bytes of `dw`, lowest first, through the interface `Write`.
    QUORVEX_STREAM_INLINE long Write(unsigned long dw);
    /// Writes the 4 bytes of `n`, lowest first, through the interface `Write`.
    QUORVEX_STREAM_INLINE long Write(unsigned int n);
    /// @}

    /// The base of the area; null while the stream has none. Valid until the data moves.
    unsigned char* GetBuf();
    /// The byte at the position, advancing when `bAdvance`; throws the `int` -1 at or beyond the end.
    QUORVEX_STREAM_INLINE unsigned char GetByte(bool bAdvance);
    /// Low 32 bits of the position.
    unsigned long GetCurPos();
    /// Low 32 bits of the end.
    unsigned long GetEndPos();
    /// Sets the end, committing pages to cover it; the end moves only if the committed size then covers it,
    /// so a failed growth (an end of 2^32 - 1 among them) leaves it where it was.
    /// @difference `CStream::SetEndPos`
    /// - Contract: Left open: the end must not pass the committed storage when growth fails.
    /// - Quorvex: The end stays where it was.
    /// - Why: Nothing half-done.
    /// - Host: Reads `GetEndPos()` back where the growth may fail.
    void SetEndPos(unsigned long dwEndPos);
    /// Low 32 bits of the committed size (the capacity, not the data length).
    unsigned long GetSize();
    /// Interface `Seek` with `nMove` sign-extended; stores the new position, or 0 for an unknown origin.
    void Seek(long nMove, unsigned int nOrigin, unsigned __int64* pnNewPos);
    /// The position becomes 0.
    void SeekToBegin();
    /// The position becomes the end.
    void SeekToEnd();
    /// 1 when the position is at or beyond the end, else 0.
    int eos();

    /// Reference count; 0 after construction.
    LONG m_cRef;
    /// Base of the reserved area; null while there is none. Stream byte i lies at m_pBuf + i.
    BYTE* m_pBuf;
    /// Position: index of the next byte read or written.
    unsigned __int64 m_nCurPos;
    /// End: the length of the data.
    unsigned __int64 m_nEndPos;
    /// Committed size in bytes: m_nCommittedPages pages.
    unsigned __int64 m_nSize;
    /// The system page size, read at construction.
    DWORD m_dwPageSize;
    /// Reservation step in bytes; every reservation is sized from a multiple of it.
    DWORD m_dwGrowBy;
    /// Pages committed from the base upward.
    long m_nCommittedPages;
    /// Object that answers requests this one does not; no reference is held.
    IUnknown* m_pUnkOuter;
    /// Pages in the reserved area.
    long m_nReservedPages;

private:
    /// Grows through the interface `SetSize` so that `cb` bytes fit at `nPos`: its failure, or
    /// `STG_E_MEDIUMFULL` when it throws, when they still do not fit (a derived class's `SetSize` may
    /// report success without growing) or when their end passes 2^64.
    [[gnu::cold]] QUORVEX_STREAM_INLINE long GrowFor(unsigned __int64 nPos, ULONG cb);
    /// The typed writes of 1 and 2 bytes: stores the low `cb` bytes of `dwValue`, lowest first, at the
    /// position, growing when needed.
    QUORVEX_STREAM_INLINE long Put(DWORD dwValue, DWORD cb);
    /// Releases its share of the area (decommitted and released unless a copy still owns one) and nulls the
    /// base; other fields are left to the caller.
    void freeMem();
};

// The fast paths of the inline members, no part of the interface.
#if !defined(QUORVEX_DOXYGEN)
namespace quorvex_stream_detail {

#define QUORVEX_STREAM_STR2(x) #x
#define QUORVEX_STREAM_STR(x) QUORVEX_STREAM_STR2(x)
#define QUORVEX_STREAM_SYMBOL(name) QUORVEX_STREAM_STR(__USER_LABEL_PREFIX__) name
// The module's interface table of CStream, an export of the module, named by its
// decorated name (C++ has no name for it). An object whose table it is has no
// override, so the typed members may do inline what CStream's Read and Write do
// when called through it. A host reads the table's address from its import slot.
#if defined(QUORVEX_BUILD)
extern const void* const cstreamTable[] __asm__(QUORVEX_STREAM_SYMBOL("_ZTV7CStream"));
inline const void* const* ModuleTable()
{
    return cstreamTable;
}
#else
extern const void* const* const cstreamTableImport __asm__(QUORVEX_STREAM_SYMBOL("_imp_")
                                                               QUORVEX_STREAM_SYMBOL("_ZTV7CStream"));
inline const void* const* ModuleTable()
{
    return cstreamTableImport;
}
#endif
#undef QUORVEX_STREAM_SYMBOL
#undef QUORVEX_STREAM_STR
#undef QUORVEX_STREAM_STR2

// True when `s` is a CStream itself, not an object of a derived class: its table
// pointer points past the table's offset and type information to its first slot.
inline bool HasModuleTable(const CStream& s)
{
    const void* table;
    std::memcpy(&table, static_cast<const void*>(&s), sizeof table);
    return table == ModuleTable() + 2;
}

// The fast paths of the typed members. The committed size is a count of pages
// below 2^32 (its upper half is 0), and so are a position below it and the
// position that an access makes from it: only the lower halves change. The
// fields are read before the bytes are copied and stored after them: after a
// copy through byte pointers the compiler would have to read them again. Their
// halves are read apart, so that a loop over GetByte keeps the position in a
// register.

inline DWORD Low(const unsigned __int64& field)
{
    DWORD half;
    std::memcpy(&half, &field, sizeof half);
    return half;
}

inline DWORD High(const unsigned __int64& field)
{
    DWORD half;
    std::memcpy(&half, reinterpret_cast<const BYTE*>(&field) + sizeof half, sizeof half);
    return half;
}

inline void SetLow(unsigned __int64& field, DWORD half)
{
    std::memcpy(&field, &half, sizeof half);
}

// Stores `value`, lowest byte first, at the position when it fits in the
// committed size, moving the position and the end as Write does; false, with
// nothing changed, when it does not. The end is stored whether it moves or not,
// which spares a branch.
template <class T>
inline bool StoreFitting(CStream& s, T value)
{
    const DWORD pos = Low(s.m_nCurPos);
    const DWORD size = Low(s.m_nSize);
    if (High(s.m_nCurPos) != 0 || pos >= size || size - pos < sizeof value)
        return false;
    BYTE* const p = s.m_pBuf + pos;
    const DWORD next = pos + sizeof value;
    const DWORD end = Low(s.m_nEndPos);
    const DWORD newEnd = High(s.m_nEndPos) == 0 && end < next ? next : end;
    std::memcpy(p, &value, sizeof value);
    SetLow(s.m_nCurPos, next);
    SetLow(s.m_nEndPos, newEnd);
    return true;
}

// The low `cb` (1 or 2) bytes of `value`, stored as StoreFitting does.
inline bool StoreLowFitting(CStream& s, DWORD value, DWORD cb)
{
    return cb == 1 ? StoreFitting(s, static_cast<BYTE>(value)) : StoreFitting(s, static_cast<WORD>(value));
}

// Reads the value of type T at the position into `*target` when all its bytes
// lie before the end, moving the position as Read does; false, with nothing
// changed, when they do not.
template <class T>
inline bool LoadFitting(CStream& s, T* target)
{
    const DWORD pos = Low(s.m_nCurPos);
    const DWORD end = Low(s.m_nEndPos);
    if ((High(s.m_nCurPos) | High(s.m_nEndPos)) != 0 || pos >= end || end - pos < sizeof(T))
        return false;
    std::memcpy(target, s.m_pBuf + pos, sizeof(T));
    SetLow(s.m_nCurPos, pos + sizeof(T));
    return true;
}

// The interface operations that the typed members call, which a derived class
// may override: no exception leaves them. Out of line, so that the loops of the
// typed members keep their registers.
[[gnu::noinline]] inline HRESULT SetSizeThrough(CStream& s, ULARGE_INTEGER size) noexcept
{
    try {
        return s.SetSize(size);
    } catch (...) {
        return STG_E_MEDIUMFULL;
    }
}

[[gnu::noinline]] inline HRESULT WriteThrough(CStream& s, const void* pv, ULONG cb) noexcept
{
    try {
        return s.Write(pv, cb, nullptr);
    } catch (...) {
        return STG_E_MEDIUMFULL;
    }
}

[[gnu::noinline]] inline HRESULT ReadThrough(CStream& s, void* pv, ULONG cb) noexcept
{
    try {
        return s.Read(pv, cb, nullptr);
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace quorvex_stream_detail
#endif

inline long CStream::GrowFor(unsigned __int64 nPos, ULONG cb)
{
    ULARGE_INTEGER size;
    size.QuadPart = nPos + cb;
    if (size.QuadPart < nPos)
        return STG_E_MEDIUMFULL;
    HRESULT hr = quorvex_stream_detail::SetSizeThrough(*this, size);
    if (SUCCEEDED(hr) && size.QuadPart > m_nSize)
        hr = STG_E_MEDIUMFULL;
    return hr;
}

// Growth through the interface SetSize is not trusted to have made room, nor
// the position to have stayed where it was.
inline long CStream::Put(DWORD dwValue, DWORD cb)
{
    if (quorvex_stream_detail::StoreLowFitting(*this, dwValue, cb))
        return S_OK;
    const long hr = GrowFor(m_nCurPos, cb);
    if (FAILED(hr))
        return hr;
    return quorvex_stream_detail::StoreLowFitting(*this, dwValue, cb) ? S_OK : STG_E_MEDIUMFULL;
}

inline long CStream::Write(unsigned char b)
{
    return Put(b, 1);
}

inline long CStream::Write(wchar_t ch)
{
    return Put(ch, 2);
}

inline long CStream::Write(unsigned long dw)
{
    if (quorvex_stream_detail::HasModuleTable(*this) && quorvex_stream_detail::StoreFitting(*this, dw))
        return S_OK;
    return quorvex_stream_detail::WriteThrough(*this, &dw, 4);
}

inline long CStream::Write(unsigned int n)
{
    if (quorvex_stream_detail::HasModuleTable(*this) && quorvex_stream_detail::StoreFitting(*this, n))
        return S_OK;
    return quorvex_stream_detail::WriteThrough(*this, &n, 4);
}

inline long CStream::Read(unsigned char* pb)
{
    if (pb && quorvex_stream_detail::HasModuleTable(*this) && quorvex_stream_detail::LoadFitting(*this, pb))
        return S_OK;
    return quorvex_stream_detail::ReadThrough(*this, pb, 1);
}

inline long CStream::Read(wchar_t* pch)
{
    if (pch && quorvex_stream_detail::HasModuleTable(*this) && quorvex_stream_detail::LoadFitting(*this, pch))
        return S_OK;
    return quorvex_stream_detail::ReadThrough(*this, pch, 2);
}

inline long CStream::Read(unsigned long* pdw)
{
    if (pdw && quorvex_stream_detail::HasModuleTable(*this) && quorvex_stream_detail::LoadFitting(*this, pdw))
        return S_OK;
    return quorvex_stream_detail::ReadThrough(*this, pdw, 4);
}

// The end lies within the committed size, so a position before it is below 2^32.
inline unsigned char CStream::GetByte(bool bAdvance)
{
    // The base is read first, where every call reads it, so that a loop reads it once.
    const BYTE* const buf = m_pBuf;
    const DWORD pos = quorvex_stream_detail::Low(m_nCurPos);
    if (quorvex_stream_detail::High(m_nCurPos) != 0 || pos >= quorvex_stream_detail::Low(m_nEndPos))
        throw -1;
    const unsigned char b = buf[pos];
    if (bAdvance)
        quorvex_stream_detail::SetLow(m_nCurPos, pos + 1);
    return b;
}

/// A COM `IStream` that wraps a global-memory stream of the system and exposes its memory block.
///
/// The 14 `IStream` operations are passed on to the wrapped stream unchanged, except
/// that a null pointer the wrapped stream would use (a `Stat` record, a `Clone`
/// out-parameter, a buffer with a nonzero count) is refused with `STG_E_INVALIDPOINTER` first.
/// When the system gives no stream, every stream operation returns `E_FAIL`
/// (`GetBuffer` stores null, `GetSize` stores 0). Reference counting follows the
/// rules of `CStream`: an object made with `new` is deleted by its last `Release`.
/// @snippet stream.cpp CStreamX
/// @difference `CStreamX` passed-on members
/// - Contract: Called on the wrapped stream with the same arguments, nothing examined.
/// - Quorvex: A null `Stat` record, a null `Clone` out-parameter and a null buffer with a nonzero count
///   (`Read`, both `Write`s) give `STG_E_INVALIDPOINTER` before anything is passed on, and change nothing;
///   every other argument, a null buffer with a count of 0 and null count or position out-parameters
///   included, is passed on unchanged.
/// - Why: The system's global-memory stream under Wine does not check them and crashes the process.
/// - Host: Nothing.
class QUORVEX_API CStreamX : public IStream {
public:
    /// Count 0, no outer object, a new empty global-memory stream that frees its block with its last reference.
    /// If the system gives no stream, `m_pStream` stays null and every stream operation returns `E_FAIL`.
    /// @difference `CStreamX` without a wrapped stream
    /// - Contract: Left open (the system gave no stream).
    /// - Quorvex: Every stream operation returns `E_FAIL`; `GetBuffer` stores null, `GetSize` stores 0.
    /// - Why: No call through a null pointer.
    /// - Host: Checks `m_pStream` after construction where memory may run out.
    CStreamX();
    /// Wraps the same stream with a reference of its own; same outer object and memory handle; count 0.
    /// @difference `CStreamX` copies
    /// - Contract: Left open: how references stay balanced.
    /// - Quorvex: A copy takes a reference of its own on the wrapped stream; assignment takes the new reference
    ///   before it releases the former one.
    /// - Why: Each destructor releases one reference; self-assignment keeps the stream.
    /// - Host: Nothing.
    CStreamX(const CStreamX& other);
    /// Takes a reference on the source's stream, releases the target's former one; keeps the count and table.
    CStreamX& operator=(const CStreamX& other);
    /// Releases this object's reference to the wrapped stream.
    ~CStreamX();

    /// `IID_IStream`, and without an outer object also `IID_IUnknown` and `IID_ISequentialStream`,
    /// give this object with a new reference; other requests go to the outer object, else `E_NOINTERFACE`.
    /// A null out-parameter gives `E_POINTER` and changes nothing.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    /// Adds a reference (interlocked); returns the new count.
    ULONG STDMETHODCALLTYPE AddRef() override;
    /// Drops a reference (interlocked); at 0 releases the wrapped stream, frees the object and returns 0.
    ULONG STDMETHODCALLTYPE Release() override;
    /// Passed on to the wrapped stream; a null buffer with a nonzero count gives `STG_E_INVALIDPOINTER`.
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    /// Passed on to the wrapped stream; a null buffer with a nonzero count gives `STG_E_INVALIDPOINTER`.
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    /// @name Operations passed on unchanged
    /// @{

    /// Passed on to the wrapped stream, whose result it returns.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                   ULARGE_INTEGER* plibNewPosition) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                     ULARGE_INTEGER* pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                         DWORD dwLockType) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                           DWORD dwLockType) override;
    /// @}
    /// Passed on to the wrapped stream; a null record gives `STG_E_INVALIDPOINTER`.
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    /// Passed on to the wrapped stream; a null out-parameter gives `STG_E_INVALIDPOINTER`.
    HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override;

    /// Writes `cb` bytes through the wrapped stream's `Write` and returns its result; a null buffer
    /// with a nonzero count gives `STG_E_INVALIDPOINTER`.
    virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb);
    /// Locks the stream's memory block and stores the address of its byte 0; `S_OK`.
    /// A null out-parameter gives `E_POINTER` and changes nothing.
    /// @difference `CStreamX::GetBuffer`
    /// - Contract: Always `S_OK`; a failed lock stores null.
    /// - Quorvex: Stores null, locks nothing and returns the failure: that of `GetHGlobalFromStream`, or
    ///   `E_OUTOFMEMORY` when the lock fails (as for a stream never written).
    /// - Why: `S_OK` with a null address is a failure reported as success.
    /// - Host: Checks the result before it uses the address, and calls `ReleaseBuffer` only after a success.
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(void** ppv);
    /// Unlocks the block that the last successful `GetBuffer` locked; `S_OK`.
    virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer();
    /// Seeks the wrapped stream to its end and stores the low 32 bits of that position; `S_OK`.
    /// A null out-parameter gives `E_POINTER`, and the stream is not moved.
    /// @difference `CStreamX::GetSize`
    /// - Contract: Always `S_OK`; the result of the seek is not examined.
    /// - Quorvex: When the wrapped stream's seek to the end fails, stores 0 and returns the seek's failure.
    /// - Why: `S_OK` with a size of 0 is a failure reported as success.
    /// - Host: Checks the result, not only the size.
    virtual HRESULT STDMETHODCALLTYPE GetSize(ULONG* pcb);

    /// Reference count; 0 after construction.
    LONG m_cRef;
    /// Object that answers requests this one does not; no reference is held. Null unless copied in.
    IUnknown* m_pUnkOuter;
    /// The wrapped global-memory stream; this object holds one reference to it. Null if none was made.
    IStream* m_pStream;
    /// The memory block behind the wrapped stream, as `GetBuffer` last obtained it.
    HGLOBAL m_hGlobal;
};

#pragma pack(pop)

#endif
