#include "quorvex_stream.h"

#include "export_typeinfo.h"
#include "shared_areas.h"
#include "stream_identity.h"

#include <cstdint>
#include <cstring>

namespace {

// Sizes, ends and reservations stay below this: memory is addressed with 32 bits.
const unsigned __int64 kAddressLimit = 0x100000000ull;

DWORD Step(const CStream& s)
{
    return s.m_dwGrowBy ? s.m_dwGrowBy : s.m_dwPageSize;
}

// Pages of a reservation for `bytes`: the smallest multiple of the step above it,
// rounded down to whole pages.
unsigned __int64 ReservationPages(unsigned __int64 bytes, DWORD step, DWORD page)
{
    return (bytes / step + 1) * step / page;
}

BYTE* Reserve(unsigned __int64 pages, DWORD page)
{
    const unsigned __int64 bytes = pages * page;
    if (pages == 0 || bytes >= kAddressLimit)
        return nullptr;
    return static_cast<BYTE*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE, PAGE_NOACCESS));
}

// Memory taken from the system for the length of one operation: released when
// the holder goes out of scope, unless the caller took it with Release.
class HeldArea {
public:
    explicit HeldArea(void* base = nullptr) : m_base(static_cast<BYTE*>(base)) {}
    ~HeldArea()
    {
        if (m_base)
            VirtualFree(m_base, 0, MEM_RELEASE);
    }
    HeldArea(const HeldArea&) = delete;
    HeldArea& operator=(const HeldArea&) = delete;

    // Takes `base`, which must be the start of an allocation; the holder must hold none.
    void Hold(void* base) { m_base = static_cast<BYTE*>(base); }
    BYTE* Get() const { return m_base; }
    // Gives up the memory, which the caller keeps, as std::unique_ptr::release does.
    BYTE* Release()
    {
        BYTE* base = m_base;
        m_base = nullptr;
        return base;
    }

private:
    BYTE* m_base;
};

// Decommits and releases the area of `s`; its fields are left to the caller.
void ReleaseArea(const CStream& s)
{
    if (s.m_nSize)
        VirtualFree(s.m_pBuf, static_cast<SIZE_T>(s.m_nSize), MEM_DECOMMIT);
    VirtualFree(s.m_pBuf, 0, MEM_RELEASE);
}

// `s` releases its share of its area: the area is released unless another copy
// still owns a share. `listed` says whether the area may be shared; the caller
// then holds the table's lock.
void ReleaseShare(const CStream& s, bool listed)
{
    if (!listed || !shared_areas::Leave(s))
        ReleaseArea(s);
}

// Copies `count` bytes, from sizeof(T) to twice that, as two values of type T
// that may overlap: both are loaded before either is stored.
template <class T>
void MoveEnds(BYTE* d, const BYTE* s, ULONG count)
{
    T head, tail;
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + count - sizeof tail, sizeof tail);
    std::memcpy(d, &head, sizeof head);
    std::memcpy(d + count - sizeof tail, &tail, sizeof tail);
}

// Copies `count` bytes between ranges that may overlap. Up to 16 bytes go without
// a call into the runtime: typed values and short records are the common case,
// and this takes 0.42x to 0.52x of memmove's time on them (bench/stream_bench.cpp).
void MoveBytes(void* to, const void* from, ULONG count)
{
    BYTE* d = static_cast<BYTE*>(to);
    const BYTE* s = static_cast<const BYTE*>(from);
    if (count > 16)
        std::memmove(d, s, count);
    else if (count >= 8)
        MoveEnds<std::uint64_t>(d, s, count);
    else if (count >= 4)
        MoveEnds<std::uint32_t>(d, s, count);
    else if (count >= 2)
        MoveEnds<std::uint16_t>(d, s, count);
    else if (count)
        *d = *s;
}

// True when the `count` bytes at `p` overlap the committed pages of `s`.
bool InCommitted(const CStream& s, const void* p, ULONG count)
{
    const unsigned __int64 first = reinterpret_cast<UINT_PTR>(p);
    const unsigned __int64 base = reinterpret_cast<UINT_PTR>(s.m_pBuf);
    return s.m_pBuf && count && first < base + s.m_nSize && first + count > base;
}

// `base` moved by `move`, kept within 0 and `end`.
unsigned __int64 Offset(unsigned __int64 base, __int64 move, unsigned __int64 end)
{
    unsigned __int64 target;
    if (move < 0) {
        const unsigned __int64 back = 0 - static_cast<unsigned __int64>(move);
        target = back >= base ? 0 : base - back;
    } else {
        target = base + static_cast<unsigned __int64>(move);
        if (target < base)
            target = end;
    }
    return target > end ? end : target;
}

}  // namespace

QUORVEX_EXPORT_TYPEINFO("_ZTI7CStream");

CStream::CStream(DWORD dwInitialSize, DWORD dwGrowBy, IUnknown* pUnkOuter)
    : m_cRef(0), m_pBuf(nullptr), m_nCurPos(0), m_nEndPos(0), m_nSize(0), m_dwPageSize(0), m_dwGrowBy(dwGrowBy),
      m_nCommittedPages(0), m_pUnkOuter(pUnkOuter), m_nReservedPages(0)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    m_dwPageSize = info.dwPageSize;
    if (!m_dwGrowBy)
        m_dwGrowBy = m_dwPageSize;
    if (!dwInitialSize)
        return;

    // ReservationPages, except that an initial size of exactly one step gets that
    // step and not one more: the initial size is room asked for ahead, which one
    // step holds, while SetSize reserves past a size that growth has reached.
    // CStream(4096, 4096) reserves 1 page; SetSize(4096) on an empty stream 2.
    const unsigned __int64 step = m_dwGrowBy;
    const unsigned __int64 bytes = dwInitialSize > step ? (dwInitialSize / step + 1) * step : step;
    const unsigned __int64 pages = bytes / m_dwPageSize;
    m_pBuf = Reserve(pages, m_dwPageSize);
    if (m_pBuf)
        m_nReservedPages = static_cast<long>(pages);
}

CStream::CStream(const CStream& other)
    : IStream(), m_cRef(0), m_pBuf(other.m_pBuf), m_nCurPos(other.m_nCurPos), m_nEndPos(other.m_nEndPos),
      m_nSize(other.m_nSize), m_dwPageSize(other.m_dwPageSize), m_dwGrowBy(other.m_dwGrowBy),
      m_nCommittedPages(other.m_nCommittedPages), m_pUnkOuter(other.m_pUnkOuter),
      m_nReservedPages(other.m_nReservedPages)
{
    if (m_pBuf) {
        shared_areas::Guard guard(true);
        shared_areas::Join(other, *this);
    }
}

CStream& CStream::operator=(const CStream& other)
{
    if (this == &other)
        return *this;
    const bool sameArea = m_pBuf == other.m_pBuf;
    const bool join = !sameArea && other.m_pBuf;
    const bool listed = m_pBuf && shared_areas::AnyListed();
    // The other owners of either area read this object's count under the table's lock,
    // so its entries and its fields change together, under one holding of it.
    shared_areas::Guard guard(join || listed);
    if (join)
        shared_areas::Join(other, *this);
    const long formerPages = m_nCommittedPages;
    if (!sameArea && m_pBuf)
        ReleaseShare(*this, listed);
    m_pBuf = other.m_pBuf;
    m_nCurPos = other.m_nCurPos;
    m_nEndPos = other.m_nEndPos;
    m_nSize = other.m_nSize;
    m_dwPageSize = other.m_dwPageSize;
    m_dwGrowBy = other.m_dwGrowBy;
    m_nCommittedPages = other.m_nCommittedPages;
    m_pUnkOuter = other.m_pUnkOuter;
    m_nReservedPages = other.m_nReservedPages;
    // The pages this object counted beyond its source go unless another copy counts them.
    if (sameArea && listed && m_nCommittedPages < formerPages)
        shared_areas::Trim(*this, formerPages);
    return *this;
}

CStream::~CStream()
{
    freeMem();
}

void CStream::freeMem()
{
    if (!m_pBuf)
        return;
    const bool listed = shared_areas::AnyListed();
    shared_areas::Guard guard(listed);
    ReleaseShare(*this, listed);
    m_pBuf = nullptr;
}

HRESULT CStream::QueryInterface(REFIID riid, void** ppvObject)
{
    return QueryStreamInterface(this, m_pUnkOuter, riid, ppvObject);
}

ULONG CStream::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG CStream::Release()
{
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count != 0)
        return static_cast<ULONG>(count);
    // The destructor is not virtual (a virtual one would add slots to the interface
    // table), so only CStream's own runs: a derived class's destructor does not. The
    // call names it to say so, and the global operator delete gives the memory back
    // to the runtime that the host's new took it from; `delete this` would hide both.
    this->CStream::~CStream();
    ::operator delete(this);
    return 0;
}

HRESULT CStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    const unsigned __int64 left = m_nCurPos < m_nEndPos ? m_nEndPos - m_nCurPos : 0;
    const ULONG n = cb < left ? cb : static_cast<ULONG>(left);
    if (n == 0)
        return S_FALSE;
    MoveBytes(pv, m_pBuf + static_cast<SIZE_T>(m_nCurPos), n);
    m_nCurPos += n;
    if (pcbRead)
        *pcbRead = n;
    return S_OK;
}

HRESULT CStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (!pv)
        return STG_E_INVALIDPOINTER;
    unsigned __int64 newPos = m_nCurPos + cb;
    const void* source = pv;
    HeldArea held;
    if (newPos > m_nSize || newPos < m_nCurPos) {
        // Growth may move the area and release it, and with it bytes that come from it.
        if (InCommitted(*this, pv, cb)) {
            held.Hold(VirtualAlloc(nullptr, cb, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
            if (!held.Get())
                return STG_E_MEDIUMFULL;
            std::memcpy(held.Get(), pv, cb);
            source = held.Get();
        }
        // An exception of SetSize (std::bad_alloc, or a derived class's own) becomes "no
        // room": COM consumers call this Write and cannot take a C++ exception.
        const HRESULT hr = GrowFor(m_nCurPos, cb);
        if (FAILED(hr))
            return hr;
        // A derived class's SetSize may have moved the position: the bytes go where it
        // is now, and only if they fit there.
        newPos = m_nCurPos + cb;
        if (newPos > m_nSize || newPos < m_nCurPos)
            return STG_E_MEDIUMFULL;
    }
    MoveBytes(m_pBuf + static_cast<SIZE_T>(m_nCurPos), source, cb);
    if (pcbWritten)
        *pcbWritten = cb;
    m_nCurPos = newPos;
    if (newPos > m_nEndPos)
        m_nEndPos = newPos;
    return S_OK;
}

HRESULT CStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    unsigned __int64 target;
    switch (dwOrigin) {
    case STREAM_SEEK_SET:
        target = static_cast<unsigned __int64>(dlibMove.QuadPart);
        if (target > m_nEndPos)
            target = m_nEndPos;
        break;
    case STREAM_SEEK_CUR:
        target = Offset(m_nCurPos, dlibMove.QuadPart, m_nEndPos);
        break;
    case STREAM_SEEK_END:
        target = Offset(m_nEndPos, dlibMove.QuadPart, m_nEndPos);
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    m_nCurPos = target;
    if (plibNewPosition)
        plibNewPosition->QuadPart = target;
    return S_OK;
}

HRESULT CStream::SetSize(ULARGE_INTEGER libNewSize)
{
    const unsigned __int64 size = libNewSize.QuadPart;
    const DWORD page = m_dwPageSize;
    if (size > kAddressLimit - page)
        return STG_E_MEDIUMFULL;
    const unsigned __int64 pages = (size + page - 1) / page;
    const unsigned __int64 committed = static_cast<unsigned __int64>(m_nCommittedPages);
    if (pages == committed)
        return S_OK;

    // While another copy shares the area, its owners are consulted under the table's lock.
    const bool listed = m_pBuf && shared_areas::AnyListed();
    shared_areas::Guard guard(listed);

    if (size < m_nSize) {
        // Pages that another copy counts as committed stay committed.
        unsigned __int64 keep = pages;
        if (listed) {
            const unsigned __int64 others =
                static_cast<unsigned __int64>(shared_areas::OthersPages(*this, m_nCommittedPages));
            if (others > keep)
                keep = others;
        }
        if (keep < committed && !VirtualFree(m_pBuf + static_cast<SIZE_T>(keep * page),
                                             static_cast<SIZE_T>((committed - keep) * page), MEM_DECOMMIT))
            return E_FAIL;
        m_nCommittedPages = static_cast<long>(pages);
        m_nSize = pages * page;
        if (m_nEndPos > size)
            m_nEndPos = size;
        return S_OK;
    }

    const unsigned __int64 bytes = pages * page;
    if (m_pBuf && pages <= static_cast<unsigned __int64>(m_nReservedPages)) {
        // Pages below the committed size are committed already and keep their bytes.
        if (!VirtualAlloc(m_pBuf + static_cast<SIZE_T>(m_nSize), static_cast<SIZE_T>(bytes - m_nSize),
                          MEM_COMMIT, PAGE_READWRITE))
            return STG_E_MEDIUMFULL;
    } else {
        const unsigned __int64 reserved = ReservationPages(bytes, Step(*this), page);
        HeldArea fresh(Reserve(reserved, page));
        if (!fresh.Get() || !VirtualAlloc(fresh.Get(), static_cast<SIZE_T>(bytes), MEM_COMMIT, PAGE_READWRITE))
            return STG_E_MEDIUMFULL;
        if (m_pBuf) {
            std::memcpy(fresh.Get(), m_pBuf, static_cast<SIZE_T>(m_nEndPos));
            ReleaseShare(*this, listed);
        }
        m_pBuf = fresh.Release();
        m_nReservedPages = static_cast<long>(reserved);
    }
    m_nCommittedPages = static_cast<long>(pages);
    m_nSize = bytes;
    return S_OK;
}

HRESULT CStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}

HRESULT CStream::Commit(DWORD)
{
    return E_NOTIMPL;
}

HRESULT CStream::Revert()
{
    return E_NOTIMPL;
}

HRESULT CStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CStream::Stat(STATSTG* pstatstg, DWORD)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    std::memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = m_nEndPos;
    pstatstg->grfMode = STGM_SIMPLE;
    pstatstg->clsid = IID_IStream;
    FILETIME now;
    CoFileTimeNow(&now);
    pstatstg->mtime = now;
    pstatstg->ctime = now;
    pstatstg->atime = now;
    return S_OK;
}

HRESULT CStream::Clone(IStream**)
{
    return E_NOTIMPL;
}

long CStream::SetSize(unsigned __int64 nNewSize)
{
    ULARGE_INTEGER size;
    size.QuadPart = nNewSize;
    return SetSize(size);
}

long CStream::Reset(DWORD dwSize, int bKeep)
{
    m_nCurPos = 0;
    m_nEndPos = 0;
    if (bKeep) {
        if (dwSize < m_nSize)
            return S_OK;
    } else {
        freeMem();
        m_nSize = 0;
        m_nCommittedPages = 0;
        m_nReservedPages = 0;
    }
    return SetSize(static_cast<unsigned __int64>(dwSize));
}

unsigned char* CStream::GetBuf()
{
    return m_pBuf;
}

unsigned long CStream::GetCurPos()
{
    return static_cast<unsigned long>(m_nCurPos);
}

unsigned long CStream::GetEndPos()
{
    return static_cast<unsigned long>(m_nEndPos);
}

void CStream::SetEndPos(unsigned long dwEndPos)
{
    const unsigned __int64 end = dwEndPos;
    if (end >= m_nSize)
        SetSize(end == m_nSize ? end + 1 : end);
    if (end <= m_nSize)
        m_nEndPos = end;
}

unsigned long CStream::GetSize()
{
    return static_cast<unsigned long>(m_nSize);
}

void CStream::Seek(long nMove, unsigned int nOrigin, unsigned __int64* pnNewPos)
{
    LARGE_INTEGER move;
    move.QuadPart = nMove;
    ULARGE_INTEGER position;
    position.QuadPart = 0;
    Seek(move, nOrigin, &position);
    if (pnNewPos)
        *pnNewPos = position.QuadPart;
}

void CStream::SeekToBegin()
{
    m_nCurPos = 0;
}

void CStream::SeekToEnd()
{
    m_nCurPos = m_nEndPos;
}

int CStream::eos()
{
    return m_nCurPos >= m_nEndPos ? 1 : 0;
}
