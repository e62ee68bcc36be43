// Object layout of the stream classes as hosts lay them out from the header,
// checked by the compiler, and the order of CStreamX's own slots after those of
// IStream, checked by calling through the table.
#include "quorvex_stream.h"
#include "test_support.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// The interface is the only base and holds nothing but its table pointer, so a
// first field at 4 puts the interface at the start of the object.
static_assert(std::is_base_of_v<IStream, CStream> && std::is_base_of_v<IStream, CStreamX>);
static_assert(sizeof(IStream) == 4);

// The classes have virtual functions, so they are not standard-layout: offsetof is
// the compilers' extension for such a type without virtual bases, quiet here on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(CStream) == 64);
static_assert(alignof(CStream) == 8);
static_assert(offsetof(CStream, m_cRef) == 4);
static_assert(offsetof(CStream, m_pBuf) == 8);
static_assert(offsetof(CStream, m_nCurPos) == 16);
static_assert(offsetof(CStream, m_nEndPos) == 24);
static_assert(offsetof(CStream, m_nSize) == 32);
static_assert(offsetof(CStream, m_dwPageSize) == 40);
static_assert(offsetof(CStream, m_dwGrowBy) == 44);
static_assert(offsetof(CStream, m_nCommittedPages) == 48);
static_assert(offsetof(CStream, m_pUnkOuter) == 52);
static_assert(offsetof(CStream, m_nReservedPages) == 56);

static_assert(sizeof(CStreamX) == 20);
static_assert(offsetof(CStreamX, m_cRef) == 4);
static_assert(offsetof(CStreamX, m_pUnkOuter) == 8);
static_assert(offsetof(CStreamX, m_pStream) == 12);
static_assert(offsetof(CStreamX, m_hGlobal) == 16);
#pragma GCC diagnostic pop

namespace {

template <class Fn>
Fn Slot(IStream* object, int index)
{
    void** table = *reinterpret_cast<void***>(object);
    Fn fn;
    std::memcpy(&fn, &table[index], sizeof fn);
    return fn;
}

}  // namespace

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
