#include "quorvex_stream.h"

#include "export_typeinfo.h"
#include "stream_identity.h"

QUORVEX_EXPORT_TYPEINFO("_ZTI8CStreamX");

namespace {

// A buffer that the wrapped stream would read or write `cb` bytes through, given as null.
bool NoBuffer(const void* pv, ULONG cb)
{
    // With a count of 0 a null pointer passes: Read(nullptr, 0) reaches the wrapped stream,
    // Read(nullptr, 4) is refused.
    return !pv && cb != 0;
}

}  // namespace

CStreamX::CStreamX() : m_cRef(0), m_pUnkOuter(nullptr), m_pStream(nullptr), m_hGlobal(nullptr)
{
    // TRUE ties the memory block to the stream: the stream's last Release frees it. On failure the
    // object still exists, with a null stream.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &m_pStream)))
        m_pStream = nullptr;
}

// The copy takes its own reference on the stream, but its own count starts at 0, as nobody holds
// the new object yet.
CStreamX::CStreamX(const CStreamX& other)
    : IStream(), m_cRef(0), m_pUnkOuter(other.m_pUnkOuter), m_pStream(other.m_pStream),
      m_hGlobal(other.m_hGlobal)
{
    if (m_pStream)
        m_pStream->AddRef();
}

CStreamX& CStreamX::operator=(const CStreamX& other)
{
    // The new reference comes first, so assigning an object to itself keeps its stream.
    if (other.m_pStream)
        other.m_pStream->AddRef();
    if (m_pStream)
        m_pStream->Release();
    // m_cRef stays out of the assignment: it counts the holders of this object, which do not
    // change.
    m_pUnkOuter = other.m_pUnkOuter;
    m_pStream = other.m_pStream;
    m_hGlobal = other.m_hGlobal;
    return *this;
}

CStreamX::~CStreamX()
{
    if (m_pStream)
        m_pStream->Release();
}

HRESULT CStreamX::QueryInterface(REFIID riid, void** ppvObject)
{
    return QueryStreamInterface(this, m_pUnkOuter, riid, ppvObject);
}

ULONG CStreamX::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG CStreamX::Release()
{
    // The decision rests on the decrement's own result; rereading m_cRef could touch an object
    // that another thread has just destroyed.
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count != 0)
        return static_cast<ULONG>(count);
    // As in CStream::Release: the destructor is not virtual, so only CStreamX's own
    // runs (never a derived class's), and the memory goes back to the runtime that
    // the host's new took it from.
    this->CStreamX::~CStreamX();
    ::operator delete(this);
    return 0;
}

HRESULT CStreamX::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (NoBuffer(pv, cb))
        return STG_E_INVALIDPOINTER;
    return m_pStream ? m_pStream->Read(pv, cb, pcbRead) : E_FAIL;
}

HRESULT CStreamX::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (NoBuffer(pv, cb))
        return STG_E_INVALIDPOINTER;
    return m_pStream ? m_pStream->Write(pv, cb, pcbWritten) : E_FAIL;
}

HRESULT CStreamX::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    return m_pStream ? m_pStream->Seek(dlibMove, dwOrigin, plibNewPosition) : E_FAIL;
}

HRESULT CStreamX::SetSize(ULARGE_INTEGER libNewSize)
{
    return m_pStream ? m_pStream->SetSize(libNewSize) : E_FAIL;
}

HRESULT CStreamX::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten)
{
    return m_pStream ? m_pStream->CopyTo(pstm, cb, pcbRead, pcbWritten) : E_FAIL;
}

HRESULT CStreamX::Commit(DWORD grfCommitFlags)
{
    return m_pStream ? m_pStream->Commit(grfCommitFlags) : E_FAIL;
}

HRESULT CStreamX::Revert()
{
    return m_pStream ? m_pStream->Revert() : E_FAIL;
}

HRESULT CStreamX::LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType)
{
    return m_pStream ? m_pStream->LockRegion(libOffset, cb, dwLockType) : E_FAIL;
}

HRESULT CStreamX::UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType)
{
    return m_pStream ? m_pStream->UnlockRegion(libOffset, cb, dwLockType) : E_FAIL;
}

HRESULT CStreamX::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    return m_pStream ? m_pStream->Stat(pstatstg, grfStatFlag) : E_FAIL;
}

HRESULT CStreamX::Clone(IStream** ppstm)
{
    if (!ppstm)
        return STG_E_INVALIDPOINTER;
    return m_pStream ? m_pStream->Clone(ppstm) : E_FAIL;
}

// Drops the count of bytes written, so the caller learns of a short write only through the
// HRESULT.
HRESULT CStreamX::Write(const void* pv, ULONG cb)
{
    if (NoBuffer(pv, cb))
        return STG_E_INVALIDPOINTER;
    ULONG written;
    return m_pStream ? m_pStream->Write(pv, cb, &written) : E_FAIL;
}

HRESULT CStreamX::GetBuffer(void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!m_pStream)
        return E_FAIL;
    HGLOBAL block = nullptr;
    const HRESULT hr = GetHGlobalFromStream(m_pStream, &block);
    // A failed lookup clears the handle of an earlier call.
    m_hGlobal = SUCCEEDED(hr) ? block : nullptr;
    if (FAILED(hr))
        return hr;
    // A block of 0 bytes (that of a new stream) has no address either.
    *ppv = GlobalLock(m_hGlobal);
    return *ppv ? S_OK : E_OUTOFMEMORY;
}

HRESULT CStreamX::ReleaseBuffer()
{
    if (!m_pStream)
        return E_FAIL;
    // The result is ignored because GlobalUnlock also returns 0 when the last lock goes, which is
    // no failure.
    GlobalUnlock(m_hGlobal);
    return S_OK;
}

HRESULT CStreamX::GetSize(ULONG* pcb)
{
    if (!pcb)
        return E_POINTER;
    if (!m_pStream) {
        *pcb = 0;
        return E_FAIL;
    }
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER end;
    end.QuadPart = 0;
    // The size is the position that a move of 0 from the end reports. The stream stays there, so a
    // caller that wants to read next must seek back first.
    const HRESULT hr = m_pStream->Seek(zero, STREAM_SEEK_END, &end);
    if (FAILED(hr)) {
        *pcb = 0;
        return hr;
    }
    *pcb = end.LowPart;
    return S_OK;
}
