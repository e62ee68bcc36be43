// What the system's virtual memory says about a stream's area, and the classes
// derived from CStream that the stream tests use.
#ifndef QUORVEX_STREAM_PROBE_H
#define QUORVEX_STREAM_PROBE_H

#include "quorvex_stream.h"
#include "test_support.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace qstream {

const DWORD kPage = 4096;

struct Area {
    bool free = true;            // no allocation at the address
    SIZE_T committed = 0;        // committed bytes from the base, contiguous
    SIZE_T reserved = 0;         // bytes of the whole allocation
    bool tailCommitted = false;  // a committed region after the first uncommitted one
};

// Walks the allocation that begins at `base`.
inline Area Probe(const void* base)
{
    Area area;
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(base, &info, sizeof info) || info.State == MEM_FREE)
        return area;
    area.free = false;
    const BYTE* p = static_cast<const BYTE*>(base);
    bool inCommitted = true;
    while (VirtualQuery(p, &info, sizeof info) && info.AllocationBase == base && info.State != MEM_FREE) {
        if (info.State == MEM_COMMIT) {
            if (inCommitted)
                area.committed += info.RegionSize;
            else
                area.tailCommitted = true;
        } else {
            inCommitted = false;
        }
        area.reserved += info.RegionSize;
        p += info.RegionSize;
    }
    return area;
}

inline bool IsFree(const void* base)
{
    return Probe(base).free;
}

// The private bytes committed in the whole address space of the process.
inline SIZE_T CommittedBytes()
{
    SIZE_T bytes = 0;
    MEMORY_BASIC_INFORMATION info;
    UINT_PTR address = 0;
    while (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info)) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            bytes += info.RegionSize;
        const UINT_PTR next = reinterpret_cast<UINT_PTR>(info.BaseAddress) + info.RegionSize;
        if (next <= address)
            break;
        address = next;
    }
    return bytes;
}

// The stream counts `committed` of its `reserved` pages, and the system agrees.
inline void ExpectPages(const CStream& s, long committed, long reserved)
{
    EXPECT_EQ(committed, s.m_nCommittedPages);
    EXPECT_EQ(static_cast<unsigned __int64>(committed) * kPage, s.m_nSize);
    EXPECT_EQ(reserved, s.m_nReservedPages);
    if (s.m_pBuf) {
        Area area = Probe(s.m_pBuf);
        EXPECT_EQ(static_cast<SIZE_T>(committed) * kPage, area.committed);
        EXPECT_EQ(static_cast<SIZE_T>(reserved) * kPage, area.reserved);
        EXPECT_FALSE(area.tailCommitted);
    }
}

// Writes `count` bytes of `value` at the position.
inline void Fill(CStream& s, ULONG count, BYTE value)
{
    std::vector<BYTE> bytes(count, value);
    ASSERT_HR(S_OK, s.Write(bytes.data(), count, nullptr));
}

// An outer object that answers every request with a result of its own choice.
class Outer : public IUnknown {
public:
    HRESULT answer = E_NOINTERFACE;
    void* object = nullptr;
    int calls = 0;
    IID last = {};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        ++calls;
        last = riid;
        *ppv = object;
        return answer;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Counts the calls that reach the four overridable operations, and Stat and
// Clone, and forwards them; SetSize, Read and Write may throw what the test sets.
class CountingStream : public CStream {
public:
    explicit CountingStream(DWORD initial = 0, DWORD step = 4096) : CStream(initial, step) {}
    int reads = 0, writes = 0, seeks = 0, setSizes = 0, stats = 0, clones = 0;
    HRESULT refuseSetSize = S_OK;  // a failure code here makes SetSize return it unchanged
    bool throwInSetSize = false;
    bool ignoreSetSize = false;  // report success without growing
    std::function<void()> setSizeThrows, readThrows, writeThrows;
    bool growFirst = false;  // SetSize grows before setSizeThrows throws

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcb) override
    {
        ++reads;
        if (readThrows)
            readThrows();
        return CStream::Read(pv, cb, pcb);
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcb) override
    {
        ++writes;
        if (writeThrows)
            writeThrows();
        return CStream::Write(pv, cb, pcb);
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER d, DWORD o, ULARGE_INTEGER* p) override
    {
        ++seeks;
        return CStream::Seek(d, o, p);
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER n) override
    {
        ++setSizes;
        if (throwInSetSize)
            throw 7;
        if (FAILED(refuseSetSize))
            return refuseSetSize;
        if (ignoreSetSize)
            return S_OK;
        if (setSizeThrows) {
            if (growFirst)
                CStream::SetSize(n);
            setSizeThrows();
        }
        return CStream::SetSize(n);
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override
    {
        ++stats;
        return CStream::Stat(pstatstg, grfStatFlag);
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override
    {
        ++clones;
        return CStream::Clone(ppstm);
    }
    // The calls that reached the operations that a CStreamX passes on.
    int PassedOn() const { return reads + writes + seeks + setSizes + stats + clones; }
    using CStream::Read;
    using CStream::Seek;
    using CStream::SetSize;
    using CStream::Write;
};

// A stream whose growth leaves the position two bytes below 2^64.
class TopAfterGrowth : public CountingStream {
public:
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER n) override
    {
        const HRESULT hr = CountingStream::SetSize(n);
        m_nCurPos = ~0ull - 1;
        return hr;
    }
    using CStream::SetSize;
};

// A stream that records the sizes its interface SetSize is asked for.
class SizeLog : public CStream {
public:
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override
    {
        sizes.push_back(libNewSize.QuadPart);
        return CStream::SetSize(libNewSize);
    }
    using CStream::SetSize;

    std::vector<unsigned __int64> sizes;
};

// A stream whose growth also moves the position to the end, as a log that
// appends whatever is written.
class AppendingStream : public CStream {
public:
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER n) override
    {
        const HRESULT hr = CStream::SetSize(n);
        m_nCurPos = m_nEndPos;
        return hr;
    }
    using CStream::SetSize;
};

// A stream that answers Seek as told and records what it was asked; the rest is CStream's.
class ScriptedSeek : public CStream {
public:
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                   ULARGE_INTEGER* plibNewPosition) override
    {
        ++calls;
        move = dlibMove.QuadPart;
        origin = dwOrigin;
        if (writes && plibNewPosition)
            plibNewPosition->QuadPart = position;
        return result;
    }
    using CStream::Seek;

    HRESULT result = S_OK;
    bool writes = true;
    unsigned __int64 position = 0;
    int calls = 0;
    __int64 move = -1;
    DWORD origin = qtest::kPoison;
};

// The ULARGE_INTEGER and the LARGE_INTEGER of a value.
inline ULARGE_INTEGER ULarge(unsigned __int64 v)
{
    ULARGE_INTEGER u;
    u.QuadPart = v;
    return u;
}

inline LARGE_INTEGER Large(__int64 v)
{
    LARGE_INTEGER i;
    i.QuadPart = v;
    return i;
}

}  // namespace qstream

#endif
