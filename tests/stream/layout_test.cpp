// Object layout of the stream classes as hosts lay them out from the header, and
// the order of CStreamX's own slots after those of IStream.
#include "quorvex_stream.h"
#include "stream_probe.h"
#include "test_support.h"

#include <cstring>

namespace {

template <class T, class M>
size_t OffsetOf(const T& object, const M& member)
{
    return static_cast<size_t>(reinterpret_cast<const char*>(&member) -
                               reinterpret_cast<const char*>(&object));
}

template <class Fn>
Fn Slot(IStream* object, int index)
{
    void** table = *reinterpret_cast<void***>(object);
    Fn fn;
    std::memcpy(&fn, &table[index], sizeof fn);
    return fn;
}

}  // namespace

TEST(StreamLayout, CStream)
{
    CStream s;
    EXPECT_EQ(64u, sizeof(CStream));
    EXPECT_EQ(0u, OffsetOf(s, static_cast<IStream&>(s)));
    EXPECT_EQ(4u, OffsetOf(s, s.m_cRef));
    EXPECT_EQ(8u, OffsetOf(s, s.m_pBuf));
    EXPECT_EQ(16u, OffsetOf(s, s.m_nCurPos));
    EXPECT_EQ(24u, OffsetOf(s, s.m_nEndPos));
    EXPECT_EQ(32u, OffsetOf(s, s.m_nSize));
    EXPECT_EQ(40u, OffsetOf(s, s.m_dwPageSize));
    EXPECT_EQ(44u, OffsetOf(s, s.m_dwGrowBy));
    EXPECT_EQ(48u, OffsetOf(s, s.m_nCommittedPages));
    EXPECT_EQ(52u, OffsetOf(s, s.m_pUnkOuter));
    EXPECT_EQ(56u, OffsetOf(s, s.m_nReservedPages));
    EXPECT_EQ(8u, alignof(CStream));
}

TEST(StreamLayout, CStreamX)
{
    CStreamX x;
    EXPECT_EQ(20u, sizeof(CStreamX));
    EXPECT_EQ(0u, OffsetOf(x, static_cast<IStream&>(x)));
    EXPECT_EQ(4u, OffsetOf(x, x.m_cRef));
    EXPECT_EQ(8u, OffsetOf(x, x.m_pUnkOuter));
    EXPECT_EQ(12u, OffsetOf(x, x.m_pStream));
    EXPECT_EQ(16u, OffsetOf(x, x.m_hGlobal));
}

TEST(StreamLayout, CStreamXOwnSlotsFollowIStream)
{
    typedef HRESULT(STDMETHODCALLTYPE * WriteFn)(IStream*, const void*, ULONG);
    typedef HRESULT(STDMETHODCALLTYPE * GetBufferFn)(IStream*, void**);
    typedef HRESULT(STDMETHODCALLTYPE * ReleaseBufferFn)(IStream*);
    typedef HRESULT(STDMETHODCALLTYPE * GetSizeFn)(IStream*, ULONG*);
    CStreamX x;
    IStream* table = &x;
    ASSERT_HR(S_OK, Slot<WriteFn>(table, 14)(table, "abcd", 4));
    ULONG size = 0;
    ASSERT_HR(S_OK, Slot<GetSizeFn>(table, 17)(table, &size));
    EXPECT_EQ(4u, size);
    void* p = nullptr;
    ASSERT_HR(S_OK, Slot<GetBufferFn>(table, 15)(table, &p));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, std::memcmp("abcd", p, 4));
    EXPECT_HR(S_OK, Slot<ReleaseBufferFn>(table, 16)(table));
}
