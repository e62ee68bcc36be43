// CStreamX: pass-through against a bare global-memory stream, the buffer access,
// copies, and an object without a wrapped stream (identity: stream_identity_test).
#include "quorvex_stream.h"
#include "stream_probe.h"
#include "test_support.h"

#include <cstring>
#include <functional>
#include <random>
#include <vector>

using qstream::I64;
using qstream::U64;
using qtest::kPoison;

namespace {

IStream* Bare()
{
    IStream* s = nullptr;
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    return s;
}

// The wrapped stream's reference count, read by taking and dropping one.
ULONG InnerCount(IStream* inner)
{
    inner->AddRef();
    return inner->Release();
}

unsigned __int64 Position(IStream* s)
{
    ULARGE_INTEGER p = {};
    s->Seek(I64(0), STREAM_SEEK_CUR, &p);
    return p.QuadPart;
}

unsigned __int64 Length(IStream* s)
{
    STATSTG st = {};
    s->Stat(&st, STATFLAG_NONAME);
    return st.cbSize.QuadPart;
}

}  // namespace

TEST(StreamX, WriteSizeAndBuffer)
{
    CStreamX x;
    ULONG size = kPoison;
    EXPECT_HR(S_OK, x.GetSize(&size));
    EXPECT_EQ(0u, size);

    EXPECT_HR(S_OK, x.Write("abc", 3));
    EXPECT_HR(S_OK, x.GetSize(&size));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(3u, Position(&x));
    BYTE b[4] = {};
    ULONG read = kPoison;
    x.Read(b, 4, &read);
    EXPECT_EQ(0u, read);

    void* p = nullptr;
    EXPECT_HR(S_OK, x.GetBuffer(&p));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, std::memcmp("abc", p, 3));
    HGLOBAL block = nullptr;
    EXPECT_HR(S_OK, GetHGlobalFromStream(x.m_pStream, &block));
    EXPECT_EQ(block, x.m_hGlobal);
    EXPECT_HR(S_OK, x.ReleaseBuffer());

    // Writes after a seek land where the wrapped stream says.
    EXPECT_HR(S_OK, x.Seek(I64(1), STREAM_SEEK_SET, nullptr));
    EXPECT_HR(S_OK, x.Write("Z", 1));
    EXPECT_HR(S_OK, x.GetBuffer(&p));
    EXPECT_EQ(0, std::memcmp("aZc", p, 3));
    EXPECT_HR(S_OK, x.ReleaseBuffer());
}

// The same operations on the wrapper and on a bare stream give the same results.
// Reads stay within the data and buffers are never null: the system stream is
// not asked what it mishandles.
TEST(StreamX, PassThroughMatchesABareStream)
{
    CStreamX x;
    IStream* bare = Bare();
    IStream* wrapped = &x;
    std::mt19937 rng(4242);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    for (int i = 0; i < 1500; ++i) {
        const unsigned __int64 pos = Position(bare);
        const unsigned __int64 length = Length(bare);
        SCOPED_TRACE(testing::Message() << "step " << i);
        switch (pick(9)) {
        case 0:
        case 1: {
            std::vector<BYTE> data(1 + pick(3000));
            for (BYTE& c : data)
                c = static_cast<BYTE>(rng());
            ULONG a = kPoison, b = kPoison;
            ULONG n = static_cast<ULONG>(data.size()) - pick(2);
            ASSERT_HR(bare->Write(data.data(), n, &a), wrapped->Write(data.data(), n, &b));
            ASSERT_EQ(a, b);
            break;
        }
        case 2: {
            ULONG n = static_cast<ULONG>(pos <= length ? pick(static_cast<unsigned>(length - pos) + 1) : 0);
            std::vector<BYTE> a(n + 1, 0xA5), b(n + 1, 0xA5);
            ULONG ca = kPoison, cb = kPoison;
            ASSERT_HR(bare->Read(a.data(), n, &ca), wrapped->Read(b.data(), n, &cb));
            ASSERT_EQ(ca, cb);
            ASSERT_EQ(a, b);
            break;
        }
        case 3: {
            DWORD origin = pick(3);
            __int64 target = static_cast<__int64>(pick(static_cast<unsigned>(length) + 1));
            __int64 move = origin == STREAM_SEEK_SET ? target
                         : origin == STREAM_SEEK_CUR ? target - static_cast<__int64>(pos)
                                                     : target - static_cast<__int64>(length);
            ULARGE_INTEGER a = U64(1), b = U64(2);
            ASSERT_HR(bare->Seek(I64(move), origin, &a), wrapped->Seek(I64(move), origin, &b));
            ASSERT_EQ(a.QuadPart, b.QuadPart);
            break;
        }
        case 4: {
            ULARGE_INTEGER size = U64(pick(20000));
            ASSERT_HR(bare->SetSize(size), wrapped->SetSize(size));
            if (size.QuadPart > length) {
                // The system leaves grown bytes as they were: define them.
                std::vector<BYTE> zeros(static_cast<size_t>(size.QuadPart - length));
                for (IStream* s : {bare, wrapped}) {
                    ASSERT_HR(S_OK, s->Seek(I64(static_cast<__int64>(length)), STREAM_SEEK_SET, nullptr));
                    ASSERT_HR(S_OK, s->Write(zeros.data(), static_cast<ULONG>(zeros.size()), nullptr));
                    ASSERT_HR(S_OK, s->Seek(I64(static_cast<__int64>(pos)), STREAM_SEEK_SET, nullptr));
                }
            }
            if (pos > size.QuadPart) {
                ASSERT_HR(bare->Seek(I64(static_cast<__int64>(size.QuadPart)), STREAM_SEEK_SET, nullptr),
                          wrapped->Seek(I64(static_cast<__int64>(size.QuadPart)), STREAM_SEEK_SET, nullptr));
            }
            break;
        }
        case 5: {
            STATSTG a, b;
            std::memset(&a, 0xCD, sizeof a);
            std::memset(&b, 0xCD, sizeof b);
            ASSERT_HR(bare->Stat(&a, STATFLAG_NONAME), wrapped->Stat(&b, STATFLAG_NONAME));
            ASSERT_EQ(a.type, b.type);
            ASSERT_EQ(a.cbSize.QuadPart, b.cbSize.QuadPart);
            ASSERT_EQ(a.grfMode, b.grfMode);
            ASSERT_EQ(a.pwcsName, b.pwcsName);
            break;
        }
        case 6: {
            ULARGE_INTEGER offset = U64(pick(100)), count = U64(1 + pick(100));
            DWORD type = 1u << pick(3);
            ASSERT_HR(bare->LockRegion(offset, count, type), wrapped->LockRegion(offset, count, type));
            ASSERT_HR(bare->UnlockRegion(offset, count, type), wrapped->UnlockRegion(offset, count, type));
            ASSERT_HR(bare->Commit(STGC_DEFAULT), wrapped->Commit(STGC_DEFAULT));
            ASSERT_HR(bare->Revert(), wrapped->Revert());
            break;
        }
        case 7: {
            ULARGE_INTEGER n = U64(pos <= length ? pick(static_cast<unsigned>(length - pos) + 1) : 0);
            CStream toA, toB;
            ULARGE_INTEGER ra = U64(1), wa = U64(1), rb = U64(2), wb = U64(2);
            ASSERT_HR(bare->CopyTo(&toA, n, &ra, &wa), wrapped->CopyTo(&toB, n, &rb, &wb));
            ASSERT_EQ(ra.QuadPart, rb.QuadPart);
            ASSERT_EQ(wa.QuadPart, wb.QuadPart);
            ASSERT_EQ(toA.GetEndPos(), toB.GetEndPos());
            ASSERT_EQ(0, std::memcmp(toA.GetBuf(), toB.GetBuf(), toA.GetEndPos()));
            break;
        }
        default: {
            IStream* ca = nullptr;
            IStream* cb = nullptr;
            ASSERT_HR(bare->Clone(&ca), wrapped->Clone(&cb));
            ASSERT_EQ(ca != nullptr, cb != nullptr);
            if (ca) {
                EXPECT_EQ(Position(ca), Position(cb));
                EXPECT_EQ(Length(ca), Length(cb));
                ca->Release();
                cb->Release();
            }
            break;
        }
        }
        ASSERT_EQ(Position(bare), Position(wrapped));
        ASSERT_EQ(Length(bare), Length(wrapped));
    }
    // The bytes of both agree.
    ULONG size = 0;
    x.GetSize(&size);
    ASSERT_EQ(Length(bare), size);
    HGLOBAL block = nullptr;
    ASSERT_HR(S_OK, GetHGlobalFromStream(bare, &block));
    void* mine = nullptr;
    x.GetBuffer(&mine);
    void* theirs = GlobalLock(block);
    EXPECT_EQ(0, std::memcmp(mine, theirs, size));
    GlobalUnlock(block);
    x.ReleaseBuffer();
    bare->Release();
}

TEST(StreamX, CopiesHoldTheirOwnReference)
{
    CStreamX a;
    IStream* inner = a.m_pStream;
    a.Write("shared", 6);
    a.AddRef();
    EXPECT_EQ(1u, InnerCount(inner));
    {
        CStreamX b(a);
        EXPECT_EQ(inner, b.m_pStream);
        EXPECT_EQ(0, b.m_cRef);
        EXPECT_EQ(2u, InnerCount(inner));
        ULONG size = 0;
        b.GetSize(&size);
        EXPECT_EQ(6u, size);
    }
    EXPECT_EQ(1u, InnerCount(inner));

    CStreamX c;
    c.AddRef();
    c.AddRef();
    IStream* former = c.m_pStream;
    former->AddRef();
    EXPECT_EQ(&c, &(c = a));
    EXPECT_EQ(0u, former->Release());  // the assignment released the former stream
    EXPECT_EQ(inner, c.m_pStream);
    EXPECT_EQ(2, c.m_cRef);
    EXPECT_EQ(2u, InnerCount(inner));

    CStreamX& alias = c;
    c = alias;
    EXPECT_EQ(2u, InnerCount(inner));
}

// The state a failed CreateStreamOnHGlobal leaves: no wrapped stream.
TEST(StreamX, WithoutAWrappedStreamEveryOperationFails)
{
    CStreamX x;
    x.m_pStream->Release();
    x.m_pStream = nullptr;
    BYTE b[4];
    ULONG n = 7;
    ULARGE_INTEGER u = U64(7);
    STATSTG st = {};
    IStream* clone = nullptr;
    CStream target;
    EXPECT_HR(E_FAIL, x.Read(b, 4, &n));
    EXPECT_HR(E_FAIL, x.Write(b, 4, &n));
    EXPECT_HR(E_FAIL, x.Seek(I64(0), STREAM_SEEK_SET, &u));
    EXPECT_HR(E_FAIL, x.SetSize(U64(10)));
    EXPECT_HR(E_FAIL, x.CopyTo(&target, U64(1), &u, &u));
    EXPECT_HR(E_FAIL, x.Commit(0));
    EXPECT_HR(E_FAIL, x.Revert());
    EXPECT_HR(E_FAIL, x.LockRegion(U64(0), U64(1), LOCK_WRITE));
    EXPECT_HR(E_FAIL, x.UnlockRegion(U64(0), U64(1), LOCK_WRITE));
    EXPECT_HR(E_FAIL, x.Stat(&st, STATFLAG_NONAME));
    EXPECT_HR(E_FAIL, x.Clone(&clone));
    EXPECT_HR(E_FAIL, x.Write(b, 4));
    void* p = reinterpret_cast<void*>(1);
    EXPECT_HR(E_FAIL, x.GetBuffer(&p));
    EXPECT_EQ(nullptr, p);
    EXPECT_HR(E_FAIL, x.ReleaseBuffer());
    n = 7;
    EXPECT_HR(E_FAIL, x.GetSize(&n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(7u, u.QuadPart);

    void* self = nullptr;
    EXPECT_HR(S_OK, x.QueryInterface(IID_IStream, &self));
    EXPECT_EQ(static_cast<IStream*>(&x), self);
    CStreamX copy(x);
    EXPECT_EQ(nullptr, copy.m_pStream);
    CStreamX other;
    other = x;
    EXPECT_EQ(nullptr, other.m_pStream);
}

// Null result places are refused and change nothing; a buffer that has no
// address is a failure, not S_OK with null.
TEST(StreamX, NullPlacesAndBuffersWithoutAddress)
{
    CStreamX x;
    void* p = reinterpret_cast<void*>(1);
    EXPECT_HR(E_OUTOFMEMORY, x.GetBuffer(&p));  // a new stream's block has 0 bytes
    EXPECT_EQ(nullptr, p);

    ASSERT_HR(S_OK, x.Write("abc", 3));
    ASSERT_HR(S_OK, x.Seek(I64(1), STREAM_SEEK_SET, nullptr));
    HGLOBAL block = nullptr;
    ASSERT_HR(S_OK, GetHGlobalFromStream(x.m_pStream, &block));
    const HGLOBAL poison = reinterpret_cast<HGLOBAL>(static_cast<UINT_PTR>(kPoison));
    x.m_hGlobal = poison;
    EXPECT_HR(E_POINTER, x.GetBuffer(nullptr));
    EXPECT_EQ(poison, x.m_hGlobal);
    EXPECT_EQ(0u, GlobalFlags(block) & GMEM_LOCKCOUNT);
    EXPECT_HR(E_POINTER, x.GetSize(nullptr));
    EXPECT_EQ(1u, Position(&x));
    x.m_hGlobal = nullptr;

    // A wrapped stream that is not on global memory: the system's failure comes back.
    CStream other;
    HGLOBAL none = poison;
    const HRESULT expected = GetHGlobalFromStream(&other, &none);
    ASSERT_TRUE(FAILED(expected));
    IStream* own = x.m_pStream;
    x.m_pStream = &other;
    p = reinterpret_cast<void*>(1);
    EXPECT_HR(expected, x.GetBuffer(&p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(nullptr, x.m_hGlobal);
    x.m_pStream = own;

    // Without a wrapped stream the null place is still refused first.
    own->Release();
    x.m_pStream = nullptr;
    EXPECT_HR(E_POINTER, x.GetBuffer(nullptr));
    EXPECT_HR(E_POINTER, x.GetSize(nullptr));
    EXPECT_HR(E_POINTER, x.QueryInterface(IID_IStream, nullptr));
}

namespace {

// A host's stream derived from CStream that counts the calls reaching it, so
// that a test can tell a call refused by the wrapper from one passed on.
class CountingStream : public CStream {
public:
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        ++m_nCalls;
        return CStream::Read(pv, cb, pcbRead);
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        ++m_nCalls;
        return CStream::Write(pv, cb, pcbWritten);
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override
    {
        ++m_nCalls;
        return CStream::Seek(dlibMove, dwOrigin, plibNewPosition);
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override
    {
        ++m_nCalls;
        return CStream::Stat(pstatstg, grfStatFlag);
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override
    {
        ++m_nCalls;
        return CStream::Clone(ppstm);
    }

    int m_nCalls = 0;
};

struct NullCase {
    const char* name;
    std::function<HRESULT(CStreamX& x, ULONG* count)> call;
    HRESULT expected;  // with a wrapped CountingStream
    bool passedOn;
};

}  // namespace

// A null place that the wrapped stream would use is refused before anything is
// passed on; every other null (a buffer with a count of 0, a count or position
// place) is passed on unchanged.
TEST(StreamX, NullPlacesTheWrappedStreamWouldUse)
{
    BYTE bytes[4] = {1, 2, 3, 4};
    STATSTG record;
    IStream* clone = nullptr;
    const NullCase cases[] = {
        {"Read, null buffer", [](CStreamX& x, ULONG* n) { return x.Read(nullptr, 5, n); }, STG_E_INVALIDPOINTER,
         false},
        {"Write, null buffer", [](CStreamX& x, ULONG* n) { return x.Write(nullptr, 5, n); },
         STG_E_INVALIDPOINTER, false},
        {"Write without a count place, null buffer", [](CStreamX& x, ULONG*) { return x.Write(nullptr, 5); },
         STG_E_INVALIDPOINTER, false},
        {"Stat, null record", [](CStreamX& x, ULONG*) { return x.Stat(nullptr, STATFLAG_NONAME); },
         STG_E_INVALIDPOINTER, false},
        {"Clone, null result place", [](CStreamX& x, ULONG*) { return x.Clone(nullptr); }, STG_E_INVALIDPOINTER,
         false},
        // Passed on: CStream answers a null buffer itself, whatever the count.
        {"Read, null buffer, count 0", [](CStreamX& x, ULONG* n) { return x.Read(nullptr, 0, n); },
         STG_E_INVALIDPOINTER, true},
        {"Write, null buffer, count 0", [](CStreamX& x, ULONG* n) { return x.Write(nullptr, 0, n); },
         STG_E_INVALIDPOINTER, true},
        {"Write without a count place, count 0", [](CStreamX& x, ULONG*) { return x.Write(nullptr, 0); },
         STG_E_INVALIDPOINTER, true},
        {"Read, null count place", [&](CStreamX& x, ULONG*) { return x.Read(bytes, 2, nullptr); }, S_OK, true},
        {"Write, null count place", [&](CStreamX& x, ULONG*) { return x.Write(bytes, 4, nullptr); }, S_OK, true},
        {"Seek, null position place",
         [](CStreamX& x, ULONG*) { return x.Seek(I64(1), STREAM_SEEK_SET, nullptr); }, S_OK, true},
        {"Stat", [&](CStreamX& x, ULONG*) { return x.Stat(&record, STATFLAG_NONAME); }, S_OK, true},
        {"Clone", [&](CStreamX& x, ULONG*) { return x.Clone(&clone); }, E_NOTIMPL, true},
    };
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamX x;
        IStream* own = x.m_pStream;
        CountingStream* inner = new CountingStream;
        inner->AddRef();
        ASSERT_HR(S_OK, inner->Write("abc", 3, nullptr));
        inner->SeekToBegin();
        inner->m_nCalls = 0;
        x.m_pStream = inner;
        ULONG count = kPoison;
        EXPECT_HR(c.expected, c.call(x, &count));
        EXPECT_EQ(c.passedOn ? 1 : 0, inner->m_nCalls);
        if (!c.passedOn) {
            EXPECT_EQ(kPoison, count);
            EXPECT_EQ(0u, inner->GetCurPos());
            EXPECT_EQ(3u, inner->GetEndPos());
            EXPECT_EQ(0, std::memcmp("abc", inner->GetBuf(), 3));
        }
        x.m_pStream = own;
        EXPECT_EQ(0u, inner->Release());
    }

    // The system's global-memory stream would crash on these: they never reach it.
    CStreamX x;
    ASSERT_HR(S_OK, x.Write("abc", 3));
    ULONG count = kPoison;
    EXPECT_HR(STG_E_INVALIDPOINTER, x.Stat(nullptr, STATFLAG_DEFAULT));
    EXPECT_HR(STG_E_INVALIDPOINTER, x.Clone(nullptr));
    EXPECT_HR(STG_E_INVALIDPOINTER, x.Write(nullptr, 5, nullptr));
    EXPECT_HR(STG_E_INVALIDPOINTER, x.Write(nullptr, 5, &count));
    EXPECT_HR(STG_E_INVALIDPOINTER, x.Read(nullptr, 5, &count));
    EXPECT_HR(STG_E_INVALIDPOINTER, x.Write(nullptr, 5));
    EXPECT_EQ(kPoison, count);
    EXPECT_EQ(3u, Position(&x));
    EXPECT_EQ(3u, Length(&x));
}
