// CStreamX: pass-through against a bare global-memory stream, the buffer access,
// copies, and an object without a wrapped stream (identity: stream_identity_test).
#include "quorvex_stream.h"
#include "stream_probe.h"
#include "test_support.h"

#include <cstring>
#include <functional>
#include <random>
#include <vector>

using qstream::Large;
using qstream::ScriptedSeek;
using qstream::ULarge;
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
    s->Seek(Large(0), STREAM_SEEK_CUR, &p);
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
    EXPECT_HR(S_OK, x.Seek(Large(1), STREAM_SEEK_SET, nullptr));
    EXPECT_HR(S_OK, x.Write("Z", 1));
    EXPECT_HR(S_OK, x.GetBuffer(&p));
    EXPECT_EQ(0, std::memcmp("aZc", p, 3));
    EXPECT_HR(S_OK, x.ReleaseBuffer());
}

namespace {

// Fills the stack below the caller's frame with nonzero bytes, so that a value the
// callee forgets to set does not read as 0 by chance.
__attribute__((noinline)) void DirtyStack()
{
    volatile BYTE bytes[4096];
    for (BYTE& b : const_cast<BYTE(&)[4096]>(bytes))
        b = 0x5A;
}

}  // namespace

// GetSize seeks the wrapped stream by 0 from its end; a failed seek gives its
// failure and a size of 0, and a seek that succeeds without a position gives 0.
TEST(StreamX, GetSizeReportsTheWrappedSeek)
{
    const struct {
        HRESULT result;
        bool writes;
        unsigned __int64 position;
        ULONG size;
    } cases[] = {
        {S_OK, true, 0x100000007ull, 7},     {S_OK, false, 0, 0},   {S_FALSE, true, 12, 12},
        {STG_E_INVALIDFUNCTION, true, 9, 0}, {E_FAIL, false, 0, 0}, {STG_E_REVERTED, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ScriptedSeek inner;
        inner.AddRef();
        inner.result = c.result;
        inner.writes = c.writes;
        inner.position = c.position;
        CStreamX x;
        IStream* own = x.m_pStream;
        x.m_pStream = &inner;
        ULONG size = kPoison;
        DirtyStack();
        EXPECT_HR(FAILED(c.result) ? c.result : S_OK, x.GetSize(&size));
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(1, inner.calls);
        EXPECT_EQ(0, inner.move);
        EXPECT_EQ(static_cast<DWORD>(STREAM_SEEK_END), inner.origin);
        x.m_pStream = own;
    }
}

namespace {

// The system's own global-memory stream and a CStreamX, driven alike by one
// random sequence. Reads stay within the data and buffers are never null: the
// system stream is not asked what it mishandles.
struct Twins {
    IStream* bare;
    IStream* wrapped;
    std::mt19937 rng;
    unsigned __int64 pos;     // of both, before the step
    unsigned __int64 length;  // of both, before the step

    unsigned Pick(unsigned n) { return static_cast<unsigned>(rng() % n); }
    // A count that keeps a read or a copy from the position within the data.
    unsigned WithinData() { return pos <= length ? Pick(static_cast<unsigned>(length - pos) + 1) : 0; }
};

bool Same(ULONG a, ULONG b)
{
    return a == b;
}

bool Same(const ULARGE_INTEGER& a, const ULARGE_INTEGER& b)
{
    return a.QuadPart == b.QuadPart;
}

bool Same(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    return a == b;
}

bool Same(const STATSTG& a, const STATSTG& b)
{
    return a.type == b.type && a.cbSize.QuadPart == b.cbSize.QuadPart && a.grfMode == b.grfMode &&
           a.pwcsName == b.pwcsName;
}

// Calls `call` on each stream with an output place of its own, starting as
// `bareStart` and `wrappedStart`, and expects the same result code and the same
// output (when the starts differ, both places must have been written).
template <class Out, class Call>
void ExpectSame(Twins& t, const Out& bareStart, const Out& wrappedStart, Call call)
{
    Out a = bareStart;
    Out b = wrappedStart;
    const HRESULT bare = call(t.bare, a);
    ASSERT_HR(bare, call(t.wrapped, b));
    ASSERT_TRUE(Same(a, b));
}

template <class Out, class Call>
void ExpectSame(Twins& t, const Out& start, Call call)
{
    ExpectSame(t, start, start, call);
}

void WriteStep(Twins& t)
{
    std::vector<BYTE> data(1 + t.Pick(3000));
    for (BYTE& c : data)
        c = static_cast<BYTE>(t.rng());
    const ULONG n = static_cast<ULONG>(data.size()) - t.Pick(2);
    ExpectSame(t, ULONG(kPoison),
               [&](IStream* s, ULONG& written) { return s->Write(data.data(), n, &written); });
}

void ReadStep(Twins& t)
{
    const ULONG n = t.WithinData();
    ExpectSame(t, std::vector<BYTE>(n + 1, 0xA5), [&](IStream* s, std::vector<BYTE>& bytes) {
        ULONG read = kPoison;
        const HRESULT hr = s->Read(bytes.data(), n, &read);
        bytes.push_back(static_cast<BYTE>(read));
        return hr;
    });
}

void SeekStep(Twins& t)
{
    const DWORD origin = t.Pick(3);
    const __int64 target = static_cast<__int64>(t.Pick(static_cast<unsigned>(t.length) + 1));
    const __int64 move = origin == STREAM_SEEK_SET   ? target
                         : origin == STREAM_SEEK_CUR ? target - static_cast<__int64>(t.pos)
                                                     : target - static_cast<__int64>(t.length);
    ExpectSame(t, ULarge(1), ULarge(2),
               [&](IStream* s, ULARGE_INTEGER& reached) { return s->Seek(Large(move), origin, &reached); });
}

void SetSizeStep(Twins& t)
{
    const ULARGE_INTEGER size = ULarge(t.Pick(20000));
    ExpectSame(t, ULONG(0), [&](IStream* s, ULONG&) { return s->SetSize(size); });
    if (size.QuadPart > t.length) {
        // The system leaves grown bytes as they were: define them.
        const std::vector<BYTE> zeros(static_cast<size_t>(size.QuadPart - t.length));
        for (IStream* s : {t.bare, t.wrapped}) {
            ASSERT_HR(S_OK, s->Seek(Large(static_cast<__int64>(t.length)), STREAM_SEEK_SET, nullptr));
            ASSERT_HR(S_OK, s->Write(zeros.data(), static_cast<ULONG>(zeros.size()), nullptr));
            ASSERT_HR(S_OK, s->Seek(Large(static_cast<__int64>(t.pos)), STREAM_SEEK_SET, nullptr));
        }
    }
    if (t.pos > size.QuadPart) {
        const LARGE_INTEGER end = Large(static_cast<__int64>(size.QuadPart));
        ExpectSame(t, ULONG(0), [&](IStream* s, ULONG&) { return s->Seek(end, STREAM_SEEK_SET, nullptr); });
    }
}

void StatStep(Twins& t)
{
    STATSTG poisoned;
    std::memset(&poisoned, 0xCD, sizeof poisoned);
    ExpectSame(t, poisoned, [](IStream* s, STATSTG& st) { return s->Stat(&st, STATFLAG_NONAME); });
}

void LockCommitAndRevertStep(Twins& t)
{
    const ULARGE_INTEGER offset = ULarge(t.Pick(100));
    const ULARGE_INTEGER count = ULarge(1 + t.Pick(100));
    const DWORD type = 1u << t.Pick(3);
    ExpectSame(t, ULONG(0), [&](IStream* s, ULONG&) { return s->LockRegion(offset, count, type); });
    ExpectSame(t, ULONG(0), [&](IStream* s, ULONG&) { return s->UnlockRegion(offset, count, type); });
    ExpectSame(t, ULONG(0), [](IStream* s, ULONG&) { return s->Commit(STGC_DEFAULT); });
    ExpectSame(t, ULONG(0), [](IStream* s, ULONG&) { return s->Revert(); });
}

void CopyToStep(Twins& t)
{
    const ULARGE_INTEGER n = ULarge(t.WithinData());
    // What each copy read and wrote, and the bytes its target received.
    ExpectSame(t, std::vector<BYTE>(), [&](IStream* s, std::vector<BYTE>& out) {
        CStream target;
        // Places that start apart, so that both must be written.
        ULARGE_INTEGER read = ULarge(s == t.bare ? 1 : 2);
        ULARGE_INTEGER written = read;
        const HRESULT hr = s->CopyTo(&target, n, &read, &written);
        out.assign(target.GetBuf(), target.GetBuf() + target.GetEndPos());
        for (const ULARGE_INTEGER& count : {read, written})
            out.insert(out.end(), reinterpret_cast<const BYTE*>(&count),
                       reinterpret_cast<const BYTE*>(&count + 1));
        return hr;
    });
}

void CloneStep(Twins& t)
{
    // Whether each gave a clone, and the clone's position and length.
    ExpectSame(t, std::vector<BYTE>(), [](IStream* s, std::vector<BYTE>& out) {
        IStream* clone = nullptr;
        const HRESULT hr = s->Clone(&clone);
        unsigned __int64 seen[3] = {clone != nullptr, 0, 0};
        if (clone) {
            seen[1] = Position(clone);
            seen[2] = Length(clone);
            clone->Release();
        }
        out.assign(reinterpret_cast<const BYTE*>(seen), reinterpret_cast<const BYTE*>(seen + 3));
        return hr;
    });
}

// The steps, each as often as its weight says.
const struct {
    void (*step)(Twins&);
    unsigned weight;
} kSteps[] = {
    {WriteStep, 2},   {ReadStep, 1},  {SeekStep, 1},
    {SetSizeStep, 1}, {StatStep, 1},  {LockCommitAndRevertStep, 1},
    {CopyToStep, 1},  {CloneStep, 1},
};

// Both streams hold the same bytes up to the same length.
void ExpectSameBytes(CStreamX& x, IStream* bare)
{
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
}

}  // namespace

// The same operations on the wrapper and on a bare stream give the same results.
TEST(StreamX, PassThroughMatchesABareStream)
{
    CStreamX x;
    Twins t{Bare(), &x, std::mt19937(4242), 0, 0};
    unsigned total = 0;
    for (const auto& s : kSteps)
        total += s.weight;
    for (int i = 0; i < 1500; ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        t.pos = Position(t.bare);
        t.length = Length(t.bare);
        unsigned pick = t.Pick(total);
        size_t k = 0;
        while (pick >= kSteps[k].weight)
            pick -= kSteps[k++].weight;
        kSteps[k].step(t);
        if (HasFatalFailure())
            break;
        ASSERT_EQ(Position(t.bare), Position(t.wrapped));
        ASSERT_EQ(Length(t.bare), Length(t.wrapped));
    }
    ExpectSameBytes(x, t.bare);
    t.bare->Release();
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

    // The memory handle comes along: the target unlocks the block that the source locked.
    void* bytes = nullptr;
    ASSERT_HR(S_OK, a.GetBuffer(&bytes));
    ASSERT_NE(nullptr, a.m_hGlobal);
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
    EXPECT_EQ(a.m_hGlobal, c.m_hGlobal);
    EXPECT_EQ(1u, GlobalFlags(a.m_hGlobal) & GMEM_LOCKCOUNT);
    EXPECT_HR(S_OK, c.ReleaseBuffer());
    EXPECT_EQ(0u, GlobalFlags(a.m_hGlobal) & GMEM_LOCKCOUNT);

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
    ULARGE_INTEGER u = ULarge(7);
    STATSTG st = {};
    IStream* clone = nullptr;
    CStream target;
    EXPECT_HR(E_FAIL, x.Read(b, 4, &n));
    EXPECT_HR(E_FAIL, x.Write(b, 4, &n));
    EXPECT_HR(E_FAIL, x.Seek(Large(0), STREAM_SEEK_SET, &u));
    EXPECT_HR(E_FAIL, x.SetSize(ULarge(10)));
    EXPECT_HR(E_FAIL, x.CopyTo(&target, ULarge(1), &u, &u));
    EXPECT_HR(E_FAIL, x.Commit(0));
    EXPECT_HR(E_FAIL, x.Revert());
    EXPECT_HR(E_FAIL, x.LockRegion(ULarge(0), ULarge(1), LOCK_WRITE));
    EXPECT_HR(E_FAIL, x.UnlockRegion(ULarge(0), ULarge(1), LOCK_WRITE));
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
    // Given a stream by assignment, it holds a reference of its own.
    CStreamX full;
    x = full;
    EXPECT_EQ(full.m_pStream, x.m_pStream);
    EXPECT_EQ(2u, InnerCount(full.m_pStream));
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
    ASSERT_HR(S_OK, x.Seek(Large(1), STREAM_SEEK_SET, nullptr));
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

struct NullCase {
    const char* name;
    std::function<HRESULT(CStreamX& x, ULONG* count)> call;
    HRESULT expected;  // with a wrapped qstream::CountingStream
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
        {"Write, null count place", [&](CStreamX& x, ULONG*) { return x.Write(bytes, 4, nullptr); }, S_OK,
         true},
        {"Seek, null position place",
         [](CStreamX& x, ULONG*) { return x.Seek(Large(1), STREAM_SEEK_SET, nullptr); }, S_OK, true},
        {"Stat", [&](CStreamX& x, ULONG*) { return x.Stat(&record, STATFLAG_NONAME); }, S_OK, true},
        {"Clone", [&](CStreamX& x, ULONG*) { return x.Clone(&clone); }, E_NOTIMPL, true},
    };
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamX x;
        IStream* own = x.m_pStream;
        qstream::CountingStream* inner = new qstream::CountingStream;
        inner->AddRef();
        ASSERT_HR(S_OK, inner->Write("abc", 3, nullptr));
        inner->SeekToBegin();
        const int before = inner->PassedOn();
        x.m_pStream = inner;
        ULONG count = kPoison;
        EXPECT_HR(c.expected, c.call(x, &count));
        EXPECT_EQ(c.passedOn ? 1 : 0, inner->PassedOn() - before);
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
