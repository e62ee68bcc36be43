// The identity and reference counting that CStream and CStreamX share: which
// requests each answers itself, what goes to the outer object, refused null
// places, interlocked counts, and the last Release that frees the object.
#include "quorvex_stream.h"
#include "stream_probe.h"
#include "test_support.h"

#include <typeinfo>
#include <vector>

namespace {

template <class T>
struct Traits;

// The area of a CStream goes with the object.
template <>
struct Traits<CStream> {
    static constexpr const char* kTypeInfo = "_ZTI7CStream";

    class Witness {
    public:
        explicit Witness(CStream& s)
        {
            EXPECT_HR(S_OK, s.Write(static_cast<unsigned char>(1)));
            m_area = s.GetBuf();
        }
        bool Freed() const { return qstream::IsFree(m_area); }

    private:
        BYTE* m_area;
    };

    static IStream* Inner(CStream&) { return nullptr; }

    // The outer object is set by the constructor, and carried by copies and assignment.
    static std::vector<CStream*> WithOuter(IUnknown* outer)
    {
        CStream* made = new CStream(0, 4096, outer);
        CStream* assigned = new CStream;
        *assigned = *made;
        return {made, new CStream(*made), assigned};
    }
};

// A CStreamX gives its wrapped stream's reference back.
template <>
struct Traits<CStreamX> {
    static constexpr const char* kTypeInfo = "_ZTI8CStreamX";

    class Witness {
    public:
        explicit Witness(CStreamX& x) : m_inner(x.m_pStream) { m_inner->AddRef(); }
        ~Witness() { m_inner->Release(); }
        Witness(const Witness&) = delete;
        Witness& operator=(const Witness&) = delete;
        bool Freed() const
        {
            m_inner->AddRef();
            return m_inner->Release() == 1;
        }

    private:
        IStream* m_inner;
    };

    static IStream* Inner(CStreamX& x) { return x.m_pStream; }

    // Only copying and assignment give a CStreamX an outer object.
    static std::vector<CStreamX*> WithOuter(IUnknown* outer)
    {
        CStreamX source;
        source.m_pUnkOuter = outer;
        CStreamX* assigned = new CStreamX;
        *assigned = source;
        return {new CStreamX(source), assigned};
    }
};

template <class T>
class StreamIdentity : public testing::Test {
protected:
    // Frees an object that no test released: count it up to 1 and release.
    static void Free(T* s)
    {
        s->m_cRef = 0;
        s->AddRef();
        s->Release();
    }
};

typedef testing::Types<CStream, CStreamX> StreamClasses;
TYPED_TEST_SUITE(StreamIdentity, StreamClasses);

DWORD WINAPI AddRefRelease(LPVOID p)
{
    IStream* s = static_cast<IStream*>(p);
    for (int i = 0; i < 20000; ++i) {
        s->AddRef();
        s->Release();
    }
    return 0;
}

}  // namespace

TYPED_TEST(StreamIdentity, CountingAndTheReleaseThatFrees)
{
    TypeParam* s = new TypeParam;
    EXPECT_EQ(1u, s->AddRef());
    typename Traits<TypeParam>::Witness witness(*s);
    void* same = nullptr;
    EXPECT_HR(S_OK, s->QueryInterface(IID_IStream, &same));
    EXPECT_EQ(static_cast<IStream*>(s), same);
    EXPECT_EQ(2, s->m_cRef);
    EXPECT_HR(S_OK, s->QueryInterface(IID_IUnknown, &same));
    EXPECT_EQ(3, s->m_cRef);
    EXPECT_EQ(2u, s->Release());
    EXPECT_EQ(1u, s->Release());
    EXPECT_FALSE(witness.Freed());
    EXPECT_EQ(0u, s->Release());
    EXPECT_TRUE(witness.Freed());
}

// The module exports the type information that its interface table points to,
// whichever compiler built it, and a host's own compares equal to it.
TYPED_TEST(StreamIdentity, TypeInformationIsTheModulesExport)
{
    TypeParam s;
    IStream* com = &s;
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"Quorvex.dll"), Traits<TypeParam>::kTypeInfo);
    ASSERT_NE(nullptr, found);
    const std::type_info* exported = reinterpret_cast<const std::type_info*>(found);
    EXPECT_EQ(exported, &typeid(*com));
    EXPECT_TRUE(*exported == typeid(TypeParam));
    EXPECT_EQ(&s, dynamic_cast<TypeParam*>(com));
}

TYPED_TEST(StreamIdentity, InterlockedCountsOnSeveralThreads)
{
    TypeParam* s = new TypeParam;
    s->AddRef();
    HANDLE threads[4];
    for (HANDLE& t : threads)
        t = CreateThread(nullptr, 0, AddRefRelease, static_cast<IStream*>(s), 0, nullptr);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (HANDLE t : threads)
        CloseHandle(t);
    EXPECT_EQ(1, s->m_cRef);
    EXPECT_EQ(0u, s->Release());
}

TYPED_TEST(StreamIdentity, IdentityWithoutOuterObject)
{
    TypeParam s;
    s.AddRef();
    const IID* own[] = {&IID_IStream, &IID_IUnknown, &IID_ISequentialStream};
    LONG count = 1;
    for (const IID* iid : own) {
        void* result = reinterpret_cast<void*>(0x1234);
        EXPECT_HR(S_OK, s.QueryInterface(*iid, &result));
        EXPECT_EQ(static_cast<IStream*>(&s), result);
        EXPECT_NE(static_cast<void*>(Traits<TypeParam>::Inner(s)), result);
        EXPECT_EQ(++count, s.m_cRef);
    }
    const IID* refused[] = {&IID_IPersist, &IID_IStorage, &IID_IMarshal};
    for (const IID* iid : refused) {
        void* result = reinterpret_cast<void*>(0x1234);
        EXPECT_HR(E_NOINTERFACE, s.QueryInterface(*iid, &result));
        EXPECT_EQ(nullptr, result);
        EXPECT_EQ(count, s.m_cRef);
    }
}

TYPED_TEST(StreamIdentity, OuterObjectAnswersEverythingButIStream)
{
    qstream::Outer outer;
    outer.answer = static_cast<HRESULT>(0x80041234);
    outer.object = reinterpret_cast<void*>(0x5678);
    for (TypeParam* s : Traits<TypeParam>::WithOuter(&outer)) {
        outer.calls = 0;
        EXPECT_EQ(&outer, s->m_pUnkOuter);
        const IID* passed[] = {&IID_IUnknown, &IID_ISequentialStream, &IID_IPersist};
        for (const IID* iid : passed) {
            void* result = nullptr;
            EXPECT_HR(outer.answer, s->QueryInterface(*iid, &result));
            EXPECT_EQ(outer.object, result);
            EXPECT_TRUE(IsEqualIID(*iid, outer.last));
            EXPECT_EQ(0, s->m_cRef);
        }
        EXPECT_EQ(3, outer.calls);
        void* result = nullptr;
        EXPECT_HR(S_OK, s->QueryInterface(IID_IStream, &result));
        EXPECT_EQ(static_cast<IStream*>(s), result);
        EXPECT_EQ(3, outer.calls);
        EXPECT_EQ(1, s->m_cRef);
        EXPECT_EQ(0u, s->Release());
    }
}

// A null result place is refused before anything else: no reference is taken and
// the outer object is not asked.
TYPED_TEST(StreamIdentity, NullResultPlaceChangesNothing)
{
    TypeParam plain;
    plain.AddRef();
    qstream::Outer outer;
    outer.answer = S_OK;
    std::vector<TypeParam*> objects = Traits<TypeParam>::WithOuter(&outer);
    objects.push_back(&plain);
    for (TypeParam* s : objects) {
        const LONG count = s->m_cRef;
        for (const IID* iid : {&IID_IStream, &IID_IUnknown, &IID_IPersist})
            EXPECT_HR(E_POINTER, s->QueryInterface(*iid, nullptr));
        EXPECT_EQ(count, s->m_cRef);
        EXPECT_EQ(0, outer.calls);
    }
    objects.pop_back();
    for (TypeParam* s : objects)
        TestFixture::Free(s);
}
