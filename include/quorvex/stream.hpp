/// @file quorvex/stream.hpp
/// Memory streams for C++17 hosts: streams made with one reference, held by an
/// owning COM pointer, and cursors that read and write a CStream at the speed
/// of a loop over a vector.
#ifndef QUORVEX_STREAM_HPP
#define QUORVEX_STREAM_HPP

#include "quorvex/config.hpp"
#include "quorvex_stream.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#if QUORVEX_HAS_SPAN
#include <span>
#endif

#include <wrl/client.h>

/// What the cursors do when they hand their state to the stream and take it back
/// is compiled into the caller even on its cold paths: a call that took the
/// cursor's address would keep its state out of registers in the whole loop.
/// (Defined for this header alone.)
#define QUORVEX_CURSOR_INLINE [[gnu::always_inline]] inline

namespace quorvex {

// ---- Ownership

/// The owning COM pointer of the layer: the platform's own, `Microsoft::WRL::ComPtr` of the
/// mingw-w64 headers. It calls Release when it goes or is reset, AddRef when copied; `Get()` lends
/// the interface to a call, `As(&other)` asks for another interface with a reference of its own.
template <class Interface>
using com_ptr = Microsoft::WRL::ComPtr<Interface>;

/// A new CStream (of `initial_size` reserved bytes and a reservation step of `grow_by`, as its
/// constructor takes them) with exactly one reference, the pointer's: the pointer's last Release
/// deletes it. Throws std::bad_alloc when memory runs out.
/// @snippet stream_ownership.cpp make_stream
inline com_ptr<CStream> make_stream(DWORD initial_size = 0, DWORD grow_by = 4096)
{
    return com_ptr<CStream>(new CStream(initial_size, grow_by));
}

/// A new CStreamX with exactly one reference, the pointer's, as make_stream gives a CStream.
inline com_ptr<CStreamX> make_stream_x()
{
    return com_ptr<CStreamX>(new CStreamX);
}

// ---- Cursors: a reader and a writer that hold a CStream's position in registers

#if !defined(QUORVEX_DOXYGEN)
namespace detail::cursor {

static_assert(sizeof(std::size_t) <= sizeof(ULONG), "the cursors count bytes in ULONG, as the stream does");

// A value that the typed members copy: trivially copyable, and not a pointer or an
// array (a literal text goes to the view members, a pointer is rarely meant).
template <class T>
inline constexpr bool is_value_v =
    std::is_trivially_copyable_v<T> && !std::is_pointer_v<T> && !std::is_array_v<T> &&
    !std::is_member_pointer_v<T> && !std::is_same_v<std::remove_cv_t<T>, std::nullptr_t>;

#if QUORVEX_HAS_SPAN
template <class B>
inline constexpr bool is_byte_v =
    std::is_same_v<std::remove_cv_t<B>, std::byte> || std::is_same_v<std::remove_cv_t<B>, unsigned char> ||
    std::is_same_v<std::remove_cv_t<B>, signed char> || std::is_same_v<std::remove_cv_t<B>, char>;
#endif

// True when `N` bytes fit from `p` to `end` (`p` at or below `end`, or both null).
// For a small N the sum is one instruction shorter than the difference in a loop,
// and it cannot wrap: the system never allocates the top 64 KiB of the address space.
template <std::size_t N>
[[gnu::always_inline]] inline bool fits(const BYTE* p, const BYTE* end)
{
    if constexpr (N <= 4096)
        return reinterpret_cast<std::uintptr_t>(p) + N <= reinterpret_cast<std::uintptr_t>(end);
    else
        return static_cast<std::size_t>(end - p) >= N;
}

// What a cursor takes of a stream: its base, position, end and committed size,
// with a null base when the cursor may not hold them: when the stream is not a
// CStream itself (a derived class overrides what the cursor would do in place),
// or its position lies beyond its end, or either reaches 2^32.
struct taken {
    BYTE* base;
    DWORD pos, end, size;
};

[[gnu::always_inline]] inline taken take(const CStream& s)
{
    using namespace quorvex_stream_detail;
    const taken t = {s.m_pBuf, Low(s.m_nCurPos), Low(s.m_nEndPos), Low(s.m_nSize)};
    if (t.base && HasModuleTable(s) && (High(s.m_nCurPos) | High(s.m_nEndPos)) == 0 && t.pos <= t.end)
        return t;
    return {nullptr, 0, 0, 0};
}

// Where an empty view or span points when its own data pointer is null: a write
// of 0 bytes still reaches the stream, which refuses a null buffer.
inline constexpr unsigned char nothing = 0;

// The calls that leave the registers, out of line so that the loop that holds the
// cursor keeps its state and its values in registers. Each takes the value, not
// its address, and does what the stream's own typed member would; as those, it
// lets no exception of the stream's overrides pass.

// A typed write as the stream's typed member of that width does it: the 1- and
// 2-byte members store in place and grow through SetSize, every other width is
// the interface Write of the value's bytes, as the 4-byte members make it.
template <class T>
[[gnu::noinline, gnu::cold]] HRESULT write_value(CStream& s, T value)
{
    if constexpr (sizeof(T) == 1) {
        return s.Write(__builtin_bit_cast(unsigned char, value));
    } else if constexpr (sizeof(T) == 2) {
        return s.Write(__builtin_bit_cast(wchar_t, value));
    } else {
        return quorvex_stream_detail::WriteThrough(s, &value, sizeof value);
    }
}

template <class T>
struct read_result {
    T value;
    HRESULT hr;
};

// A typed read as the typed members make it: the interface Read of the value's
// bytes into a copy of `value` (so that a short read keeps the bytes it does not
// reach), `E_FAIL` if that Read throws.
template <class T>
[[gnu::noinline, gnu::cold]] read_result<T> read_value(CStream& s, T value, ULONG* pcbRead) noexcept
{
    HRESULT hr;
    try {
        hr = s.Read(&value, sizeof value, pcbRead);
    } catch (...) {
        hr = E_FAIL;
    }
    return {value, hr};
}

[[gnu::noinline, gnu::cold]] inline unsigned get_byte(CStream& s, bool advance)
{
    return s.GetByte(advance);
}

[[noreturn, gnu::noinline, gnu::cold]] inline void throw_end()
{
    throw -1;
}

// Bytes of `count` characters of width `width`, capped at the largest whole count.
inline ULONG text_bytes(std::size_t count, std::size_t width)
{
    return count > ULONG_MAX / width ? static_cast<ULONG>(ULONG_MAX / width * width)
                                     : static_cast<ULONG>(count * width);
}

}  // namespace detail::cursor
#endif

/// Reads a `CStream` value by value with its position held in the cursor.
///
/// The reader takes the stream's base, position and end when it is made and
/// works on them in locals, so a loop over it compiles as tightly as one over a
/// pointer into a vector; it stores the position back when it finishes (`finish`,
/// or the destructor) and whenever it calls the stream. Every read does what the
/// stream's member of that shape does, with the same results, bytes and
/// positions: `read(T&)` is `Read` of the value's bytes (the typed members
/// `Read(unsigned char*)`, `Read(wchar_t*)`, `Read(unsigned long*)` for those
/// types), `get_byte` is `GetByte`, the byte and text reads are `Read`.
///
/// **Overrides.** The reader copies bytes itself only from an object whose
/// interface table is the module's own `CStream` table, with its position and
/// end below 2^32 and the end within the committed size. For an object of a
/// class derived from `CStream`, or a stream outside those limits, every read is
/// the stream's own member called on the stream's fields, so a derived class's
/// `Read` receives every call it would receive from the members, in the same
/// order and with the same arguments. An exception of that `Read` leaves the
/// byte and text reads as it leaves `Read`, and becomes `E_FAIL` in `read(T&)`
/// as in the typed members.
///
/// **Ownership of the position.** From its making until `finish`, the reader owns
/// the stream's position: the stream's `m_nCurPos` holds the value of the last
/// store-back, and `finish` overwrites it. While a reader is live the host must
/// not move the position, lower the end, shrink, `Reset` or assign the stream
/// through any other path (its members, its `IStream` interface, another cursor);
/// reading the stream's bytes, its end or its size is fine. A position moved
/// through another path is overwritten at the next store-back, and an area that
/// another path releases or moves leaves the reader reading memory the stream no
/// longer holds. After `finish` the host may use the stream freely: the reader's
/// next operation is the stream's own member on the stream's fields, after which
/// the reader holds them again. A copy of the stream (which shares its area) is
/// another object with its own position: writes through it change bytes that the
/// reader may read, and its growth, shrinking and release never move or
/// decommit the pages that this stream counts, so the reader stays valid while
/// a copy is used.
///
/// One thread at a time uses a reader and its stream. A reader is neither
/// copied nor moved.
class stream_reader {
public:
    /// Takes the stream's position and end.
    explicit stream_reader(CStream& stream) noexcept : m_stream(&stream) { take(); }
    /// The same for the stream that `stream` holds (which must outlive the reader; no reference is taken).
    explicit stream_reader(const com_ptr<CStream>& stream) noexcept : stream_reader(*stream.Get()) {}
    /// Stores the position back (`finish`).
    QUORVEX_CURSOR_INLINE ~stream_reader() { finish(); }
    stream_reader(const stream_reader&) = delete;
    stream_reader& operator=(const stream_reader&) = delete;

    /// `Read` of the value's bytes: `S_OK` (also for a short read, which fills the
    /// first bytes and leaves the others), `S_FALSE` at or beyond the end with the
    /// value untouched. `*pcbRead`, if given, receives the count read. As the typed
    /// members, `E_FAIL` when a derived class's `Read` throws.
    template <class T, std::enable_if_t<detail::cursor::is_value_v<T> && !std::is_const_v<T>, int> = 0>
    HRESULT read(T& value, ULONG* pcbRead = nullptr)
    {
        if (__builtin_expect(detail::cursor::fits<sizeof(T)>(m_p, m_end), 1)) {
            std::memcpy(&value, m_p, sizeof(T));
            m_p += sizeof(T);
            if (pcbRead)
                *pcbRead = sizeof(T);
            return S_OK;
        }
        give();
        const detail::cursor::read_result<T> r = detail::cursor::read_value(*m_stream, value, pcbRead);
        take();
        value = r.value;
        return r.hr;
    }

    /// `Read` of up to `cb` bytes into `pv`, with its results: `S_OK` when any were
    /// read (`*pcbRead` says how many), `S_FALSE` when none, `STG_E_INVALIDPOINTER` for a null buffer.
    HRESULT read(void* pv, ULONG cb, ULONG* pcbRead = nullptr)
    {
        if (__builtin_expect(pv && cb && static_cast<std::size_t>(m_end - m_p) >= cb, 1)) {
            std::memmove(pv, m_p, cb);
            m_p += cb;
            if (pcbRead)
                *pcbRead = cb;
            return S_OK;
        }
        give();
        const HRESULT hr = m_stream->Read(pv, cb, pcbRead);
        take();
        return hr;
    }

#if QUORVEX_HAS_SPAN || defined(QUORVEX_DOXYGEN)
    /// `Read` of up to `bytes.size()` bytes into the span (C++20).
    template <class B, std::size_t N,
              std::enable_if_t<detail::cursor::is_byte_v<B> && !std::is_const_v<B>, int> = 0>
    HRESULT read(std::span<B, N> bytes, ULONG* pcbRead = nullptr)
    {
        void* data = bytes.data();
        unsigned char none;
        return read(data ? data : &none, static_cast<ULONG>(bytes.size()), pcbRead);
    }
#endif

    /// `Read` of up to `count` characters' bytes; `text` receives the whole characters read
    /// (empty when the result is `S_FALSE`). `*pcbRead` counts bytes, as `Read` does.
    HRESULT read(std::string& text, std::size_t count, ULONG* pcbRead = nullptr)
    {
        return read_text(text, count, pcbRead);
    }
    /// The same for wide text: a half character at the end of the data is read and dropped.
    HRESULT read(std::wstring& text, std::size_t count, ULONG* pcbRead = nullptr)
    {
        return read_text(text, count, pcbRead);
    }

    /// The byte at the position, advancing when `advance`; throws the `int` -1 at
    /// or beyond the end, changing nothing, as `GetByte` does.
    unsigned char get_byte(bool advance = true)
    {
        // Both ways give a byte widened to 32 bits with its upper bits known to
        // be 0, so that a loop adding the bytes does not widen them again.
        unsigned b;
        if (__builtin_expect(m_p != m_end, 1)) {
            b = *m_p;
            if (advance)
                ++m_p;
        } else {
            if (m_base)
                detail::cursor::throw_end();
            b = detail::cursor::get_byte(*m_stream, advance) & 0xFF;
            take();
        }
        return static_cast<unsigned char>(b);
    }

    /// The position (all 64 bits), as the reader will store it.
    unsigned __int64 position() const noexcept
    {
        return m_base ? static_cast<unsigned __int64>(m_p - m_base) : m_stream->m_nCurPos;
    }
    /// The stream's end (all 64 bits).
    unsigned __int64 end_position() const noexcept
    {
        return m_base ? static_cast<unsigned __int64>(m_end - m_base) : m_stream->m_nEndPos;
    }
    /// The stream read.
    CStream& stream() const noexcept
    {
        return *m_stream;
    }

    /// Stores the position in the stream; the reader keeps owning it.
    QUORVEX_CURSOR_INLINE void commit() noexcept
    {
        if (m_base)
            m_stream->m_nCurPos = static_cast<unsigned __int64>(m_p - m_base);
    }
    /// Stores the position and hands it back: the host may use the stream through
    /// any path until the reader's next operation, which takes it again.
    QUORVEX_CURSOR_INLINE void finish() noexcept
    {
        commit();
        m_base = m_p = m_end = nullptr;
    }

private:
    // Owns the position when the stream is a CStream itself within the limits
    // that the copying assumes, its end within its committed size; else leaves
    // every read to the stream.
    QUORVEX_CURSOR_INLINE void take() noexcept
    {
        const detail::cursor::taken t = detail::cursor::take(*m_stream);
        if (t.base && t.end <= t.size) {
            m_base = t.base;
            m_p = m_base + t.pos;
            m_end = m_base + t.end;
        } else {
            m_base = m_p = m_end = nullptr;
        }
    }
    // Before a call into the stream: the stream's fields become the truth, also if the call throws.
    QUORVEX_CURSOR_INLINE void give() noexcept
    {
        finish();
    }

    template <class C>
    HRESULT read_text(std::basic_string<C>& text, std::size_t count, ULONG* pcbRead)
    {
        const ULONG cb = detail::cursor::text_bytes(count, sizeof(C));
        ULONG got = 0;
        HRESULT hr;
        if (m_base) {
            const std::size_t room = static_cast<std::size_t>(m_end - m_p);
            got = cb < room ? cb : static_cast<ULONG>(room);
            text.resize(got / sizeof(C));
            if (pcbRead)
                *pcbRead = got;
            std::memcpy(text.data(), m_p, got / sizeof(C) * sizeof(C));
            m_p += got;
            hr = got ? S_OK : S_FALSE;
        } else {
            text.resize(cb / sizeof(C));
            hr = m_stream->Read(text.data(), cb, &got);
            take();
            text.resize(got / sizeof(C));
            if (pcbRead)
                *pcbRead = got;
        }
        return hr;
    }

    CStream* m_stream;
    // While the reader owns the position: the base, the position and the end as
    // addresses. All null while the stream holds them.
    const BYTE* m_base;
    const BYTE* m_p;
    const BYTE* m_end;
};

/// Writes a `CStream` value by value with its position and end held in the cursor.
///
/// The writer takes the stream's base, position, end and committed size when it
/// is made and works on them in locals, so a loop over it compiles as tightly as
/// `push_back` into a vector with room; it stores the position and the end back
/// when it finishes (`finish`, or the destructor) and whenever it calls the
/// stream. Every write does what the stream's member of that shape does, with the
/// same results, bytes, positions, ends and growth: a typed value of 1 or 2
/// bytes is stored as `Write(unsigned char)` and `Write(wchar_t)` store theirs
/// (in place, growing through the interface `SetSize`), a value of any other
/// width as `Write` of its bytes (the typed `Write(unsigned long)` for 4 bytes),
/// bytes and texts as `Write`. Growth is the stream's, through its `SetSize`, so
/// it commits whole pages and moves the data only past the reservation.
///
/// **Overrides.** The writer stores bytes itself only into an object whose
/// interface table is the module's own `CStream` table, with its position at or
/// below its end and its committed size, both below 2^32. For an object of a
/// class derived from `CStream`, or a stream outside those limits, every write is
/// the stream's own member called on the stream's fields, so a derived class's
/// `Write` and `SetSize` receive every call they would receive from the members.
/// Positions of 2^32 and more are refused as the members refuse them.
/// Exceptions go as from the members: one thrown by a derived class's `SetSize`
/// or `Write` does not leave a typed write, which gives `STG_E_MEDIUMFULL` as the
/// typed members do; the byte and text writes are the interface `Write` and pass
/// what it throws. After any call into the stream the stream's fields hold the
/// state, and the writer takes it afresh.
///
/// **Ownership of the position and end.** From its making until `finish`, the
/// writer owns the stream's position and end: the stream's `m_nCurPos` and
/// `m_nEndPos` hold the values of the last store-back, and `finish` overwrites
/// them. While a writer is live the host must not move the position, change the
/// end, grow, shrink, `Reset` or assign the stream through any other path (its
/// members, its `IStream` interface, another cursor); reading the stream's bytes
/// is fine. A position or end changed through another path is overwritten at the
/// next store-back, and an area that another path releases or moves leaves the
/// writer storing into memory the stream no longer holds. After `finish` the host
/// may use the stream freely: the writer's next operation is the stream's own
/// member on the stream's fields, after which the writer holds them again. A
/// copy of the stream (which shares its area) is another object with its own
/// position and end: the bytes the writer stores are seen through it, and its
/// growth, shrinking and release never move or decommit the pages that this
/// stream counts, so the writer stays valid while a copy is used.
///
/// One thread at a time uses a writer and its stream. A writer is neither
/// copied nor moved.
class stream_writer {
public:
    /// Takes the stream's position, end and committed size.
    explicit stream_writer(CStream& stream) noexcept : m_stream(&stream) { take(); }
    /// The same for the stream that `stream` holds (which must outlive the writer; no reference is taken).
    explicit stream_writer(const com_ptr<CStream>& stream) noexcept : stream_writer(*stream.Get()) {}
    /// Stores the position and the end back (`finish`).
    QUORVEX_CURSOR_INLINE ~stream_writer() { finish(); }
    stream_writer(const stream_writer&) = delete;
    stream_writer& operator=(const stream_writer&) = delete;

    /// Stores the value's bytes at the position: `S_OK`, or the failure of the
    /// growth with nothing written (`STG_E_MEDIUMFULL` past 2^32 bytes).
    template <class T, std::enable_if_t<detail::cursor::is_value_v<T>, int> = 0>
    HRESULT write(const T& value)
    {
        if (__builtin_expect(detail::cursor::fits<sizeof(T)>(m_p, m_limit), 1)) {
            std::memcpy(m_p, &value, sizeof(T));
            m_p += sizeof(T);
            return S_OK;
        }
        give();
        const HRESULT hr = detail::cursor::write_value<std::remove_cv_t<T>>(*m_stream, value);
        take();
        return hr;
    }

    /// `Write` of `cb` bytes from `pv` (which may lie in the stream's own area), with
    /// its results; `*pcbWritten`, if given, receives `cb` on success.
    HRESULT write(const void* pv, ULONG cb, ULONG* pcbWritten = nullptr)
    {
        if (__builtin_expect(pv && cb && static_cast<std::size_t>(m_limit - m_p) >= cb, 1)) {
            std::memmove(m_p, pv, cb);
            m_p += cb;
            if (pcbWritten)
                *pcbWritten = cb;
            return S_OK;
        }
        give();
        const HRESULT hr = m_stream->Write(pv, cb, pcbWritten);
        take();
        return hr;
    }

#if QUORVEX_HAS_SPAN || defined(QUORVEX_DOXYGEN)
    /// `Write` of the span's bytes (C++20); an empty span writes 0 bytes.
    template <class B, std::size_t N, std::enable_if_t<detail::cursor::is_byte_v<B>, int> = 0>
    HRESULT write(std::span<B, N> bytes)
    {
        const void* data = bytes.data();
        return write(data ? data : &detail::cursor::nothing, static_cast<ULONG>(bytes.size()));
    }
#endif

    /// `Write` of the text's characters, without a terminator or a length; an empty view writes 0 bytes.
    HRESULT write(std::string_view text)
    {
        return write_text(text);
    }
    /// `Write` of the wide text's characters, 2 bytes each, lowest first.
    HRESULT write(std::wstring_view text)
    {
        return write_text(text);
    }

    /// The position (all 64 bits), as the writer will store it.
    unsigned __int64 position() const noexcept
    {
        return m_base ? static_cast<unsigned __int64>(m_p - m_base) : m_stream->m_nCurPos;
    }
    /// The end (all 64 bits), as the writer will store it.
    unsigned __int64 end_position() const noexcept
    {
        return m_base ? end() : m_stream->m_nEndPos;
    }
    /// The stream written.
    CStream& stream() const noexcept
    {
        return *m_stream;
    }

    /// Stores the position and the end in the stream; the writer keeps owning them.
    QUORVEX_CURSOR_INLINE void commit() noexcept
    {
        if (m_base) {
            m_end = end();
            m_stream->m_nCurPos = static_cast<unsigned __int64>(m_p - m_base);
            m_stream->m_nEndPos = m_end;
        }
    }
    /// Stores the position and the end and hands them back: the host may use the
    /// stream through any path until the writer's next operation, which takes them again.
    QUORVEX_CURSOR_INLINE void finish() noexcept
    {
        commit();
        m_base = m_p = m_limit = nullptr;
    }

private:
    // Owns the position and end when the stream is a CStream itself within the
    // limits that the storing assumes, its position within its committed size;
    // else leaves every write to the stream. The position starts at or below the
    // end, and only writes move it, so the end is the greater of the end taken
    // and the position.
    QUORVEX_CURSOR_INLINE void take() noexcept
    {
        const detail::cursor::taken t = detail::cursor::take(*m_stream);
        if (t.base && t.pos <= t.size) {
            m_base = t.base;
            m_p = m_base + t.pos;
            m_limit = m_base + t.size;
            m_end = t.end;
        } else {
            m_base = m_p = m_limit = nullptr;
        }
    }
    // Before a call into the stream: the stream's fields become the truth, also if the call throws.
    QUORVEX_CURSOR_INLINE void give() noexcept
    {
        finish();
    }

    QUORVEX_CURSOR_INLINE DWORD end() const noexcept
    {
        const DWORD pos = static_cast<DWORD>(m_p - m_base);
        return pos > m_end ? pos : m_end;
    }

    template <class C>
    HRESULT write_text(std::basic_string_view<C> text)
    {
        // A view holds fewer than 2^32 bytes: its max_size says so.
        const void* data = text.data();
        return write(data ? data : &detail::cursor::nothing, static_cast<ULONG>(text.size() * sizeof(C)));
    }

    CStream* m_stream;
    // While the writer owns the position and end: the base, the position and the
    // committed size as addresses, and the end taken. The addresses are null
    // while the stream holds them.
    BYTE* m_base;
    BYTE* m_p;
    BYTE* m_limit;
    DWORD m_end = 0;
};

}  // namespace quorvex

#undef QUORVEX_CURSOR_INLINE

#endif
