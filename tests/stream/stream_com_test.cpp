// CStream as a COM object: Stat, the operations it does not support, and the
// platform's own consumers of IStream (identity and counting: stream_identity_test).
#include "quorvex_stream.h"
#include "stream_probe.h"
#include "test_support.h"

#include <objbase.h>
#include <shlwapi.h>

#include <cstring>
#include <vector>

using qstream::Large;
using qstream::ULarge;

// Checks what CStream and CStreamX show to callers that know them only as IStream. The StreamCom
// tests use a CStream on the stack and check the fields of Stat and the calls that must fail
// without side effects. The StreamConsumers tests run inside a COM apartment and hand both classes
// in turn to platform functions. There a write leaves the position at the end, so each test
// rewinds before reading back, and the last Release must return 0.
TEST(StreamCom, Stat)
{
    CStream s;
    ASSERT_HR(S_OK, s.Write("0123456789", 10, nullptr));
    ASSERT_EQ(4096u, s.GetSize());
    for (DWORD flag : {static_cast<DWORD>(STATFLAG_DEFAULT), static_cast<DWORD>(STATFLAG_NONAME)}) {
        STATSTG st;
        // The fill is neither zero nor null, so the fields expected to be zero or null below pass
        // only if Stat stored them.
        std::memset(&st, 0xCD, sizeof st);
        EXPECT_HR(S_OK, s.Stat(&st, flag));
        EXPECT_EQ(nullptr, st.pwcsName);
        EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), st.type);
        // The size is the end of the data, 10, not the 4096 bytes committed for it.
        EXPECT_EQ(10u, st.cbSize.QuadPart);
        EXPECT_EQ(static_cast<DWORD>(STGM_SIMPLE), st.grfMode);
        EXPECT_TRUE(IsEqualGUID(IID_IStream, st.clsid));
        EXPECT_EQ(0u, st.grfLocksSupported);
        EXPECT_EQ(0u, st.grfStateBits);
        EXPECT_EQ(0u, st.reserved);
        EXPECT_EQ(0, CompareFileTime(&st.mtime, &st.ctime));
        EXPECT_EQ(0, CompareFileTime(&st.mtime, &st.atime));
        EXPECT_NE(0u, st.mtime.dwHighDateTime);
    }
}

TEST(StreamCom, StatRefusesANullRecord)
{
    CStream s;
    ASSERT_HR(S_OK, s.Write("abc", 3, nullptr));
    IStream* com = &s;
    EXPECT_HR(STG_E_INVALIDPOINTER, com->Stat(nullptr, STATFLAG_NONAME));
    EXPECT_EQ(3u, s.GetCurPos());
}

TEST(StreamCom, UnsupportedOperationsTouchNothing)
{
    CStream s;
    s.Write("abc", 3, nullptr);
    IStream* com = &s;
    ULARGE_INTEGER read = ULarge(7), written = ULarge(7);
    CStream target;
    EXPECT_HR(E_NOTIMPL, com->CopyTo(&target, ULarge(3), &read, &written));
    EXPECT_EQ(7u, read.QuadPart);
    EXPECT_EQ(7u, written.QuadPart);
    EXPECT_EQ(0u, target.GetEndPos());
    EXPECT_HR(E_NOTIMPL, com->Commit(0));
    EXPECT_HR(E_NOTIMPL, com->Revert());
    EXPECT_HR(E_NOTIMPL, com->LockRegion(ULarge(0), ULarge(1), LOCK_WRITE));
    EXPECT_HR(E_NOTIMPL, com->UnlockRegion(ULarge(0), ULarge(1), LOCK_WRITE));
    IStream* clone = reinterpret_cast<IStream*>(0x4321);
    EXPECT_HR(E_NOTIMPL, com->Clone(&clone));
    EXPECT_EQ(reinterpret_cast<IStream*>(0x4321), clone);
    EXPECT_EQ(3u, s.GetCurPos());
    EXPECT_EQ(3u, s.GetEndPos());
}

// The platform's own code drives both stream classes through their interface tables.
class StreamConsumers : public testing::Test {
protected:
    void SetUp() override { ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    void TearDown() override { CoUninitialize(); }

    // The caller owns the one reference taken here. The tests expect their Release to return 0, so
    // a new object has to start with a count of zero.
    static IStream* NewStream(bool wrapper)
    {
        IStream* s = wrapper ? static_cast<IStream*>(new CStreamX) : new CStream;
        s->AddRef();
        return s;
    }
};

TEST_F(StreamConsumers, MarshalRoundTrip)
{
    IStream* object = nullptr;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &object));
    ASSERT_HR(S_OK, object->Write("payload", 7, nullptr));
    for (bool wrapper : {false, true}) {
        SCOPED_TRACE(wrapper ? "CStreamX" : "CStream");
        IStream* s = NewStream(wrapper);
        ASSERT_HR(S_OK, CoMarshalInterface(s, IID_IStream, object, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL));
        STATSTG st = {};
        ASSERT_HR(S_OK, s->Stat(&st, STATFLAG_NONAME));
        EXPECT_GT(st.cbSize.QuadPart, 0u);
        ASSERT_HR(S_OK, s->Seek(Large(0), STREAM_SEEK_SET, nullptr));
        IStream* back = nullptr;
        ASSERT_HR(S_OK, CoUnmarshalInterface(s, IID_IStream, reinterpret_cast<void**>(&back)));
        ASSERT_NE(nullptr, back);
        STATSTG size = {};
        EXPECT_HR(S_OK, back->Stat(&size, STATFLAG_NONAME));
        EXPECT_EQ(7u, size.cbSize.QuadPart);
        back->Release();
        EXPECT_EQ(0u, s->Release());
    }
    EXPECT_EQ(0u, object->Release());
}

TEST_F(StreamConsumers, ClassIdRoundTrip)
{
    for (bool wrapper : {false, true}) {
        SCOPED_TRACE(wrapper ? "CStreamX" : "CStream");
        IStream* s = NewStream(wrapper);
        // The interface id serves merely as a recognisable 16-byte value.
        ASSERT_HR(S_OK, WriteClassStm(s, IID_IPersistStream));
        ASSERT_HR(S_OK, IStream_Reset(s));
        CLSID read = {};
        ASSERT_HR(S_OK, ReadClassStm(s, &read));
        EXPECT_TRUE(IsEqualGUID(IID_IPersistStream, read));
        ULARGE_INTEGER size = {};
        EXPECT_HR(S_OK, IStream_Size(s, &size));
        EXPECT_EQ(sizeof(CLSID), size.QuadPart);
        // Reading past the end is refused by the consumer, not a crash.
        EXPECT_NE(S_OK, ReadClassStm(s, &read));
        EXPECT_EQ(0u, s->Release());
    }
}

TEST_F(StreamConsumers, GlobalMemoryStreamCopiesIntoBoth)
{
    std::vector<BYTE> data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i * 7 + i / 251);
    IStream* source = nullptr;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &source));
    ASSERT_HR(S_OK, source->Write(data.data(), static_cast<ULONG>(data.size()), nullptr));
    for (bool wrapper : {false, true}) {
        SCOPED_TRACE(wrapper ? "CStreamX" : "CStream");
        IStream* s = NewStream(wrapper);
        ASSERT_HR(S_OK, source->Seek(Large(0), STREAM_SEEK_SET, nullptr));
        ULARGE_INTEGER read = {}, written = {};
        ASSERT_HR(S_OK, source->CopyTo(s, ULarge(data.size()), &read, &written));
        EXPECT_EQ(data.size(), read.QuadPart);
        EXPECT_EQ(data.size(), written.QuadPart);
        ASSERT_HR(S_OK, IStream_Reset(s));
        std::vector<BYTE> back(data.size());
        ASSERT_HR(S_OK, IStream_Read(s, back.data(), static_cast<ULONG>(back.size())));
        EXPECT_EQ(data, back);
        BYTE extra;
        EXPECT_NE(S_OK, IStream_Read(s, &extra, 1));
        EXPECT_EQ(0u, s->Release());
    }
    source->Release();
}

// What a consumer written for the platform's streams meets: CStream keeps its
// own rules, and CStreamX, which passes every call to a stream of the system,
// gives what the interface's contract says.
TEST_F(StreamConsumers, WhereCStreamDiffersFromTheInterfaceCStreamXDoesNot)
{
    for (bool wrapper : {false, true}) {
        SCOPED_TRACE(wrapper ? "CStreamX" : "CStream");
        {
            // Seeking past the end stops at the end, and the bytes go there, with S_OK at every step.
            IStream* s = NewStream(wrapper);
            ULARGE_INTEGER place = ULarge(7);
            EXPECT_HR(S_OK, s->Seek(Large(100), STREAM_SEEK_SET, &place));
            EXPECT_EQ(wrapper ? 100u : 0u, place.QuadPart);
            EXPECT_HR(S_OK, s->Write("ab", 2, nullptr));
            EXPECT_HR(S_OK, s->Seek(Large(0), STREAM_SEEK_END, &place));
            EXPECT_EQ(wrapper ? 102u : 2u, place.QuadPart);
            // Seeking before the start is no failure: it stops at 0 from the position or the end,
            // and a negative distance from the start, taken as unsigned, stops at the end.
            EXPECT_EQ(wrapper, FAILED(s->Seek(Large(-200), STREAM_SEEK_CUR, &place)));
            EXPECT_TRUE(wrapper || place.QuadPart == 0) << place.QuadPart;
            EXPECT_EQ(wrapper, FAILED(s->Seek(Large(-1), STREAM_SEEK_SET, &place)));
            EXPECT_TRUE(wrapper || place.QuadPart == 2) << place.QuadPart;
            EXPECT_EQ(0u, s->Release());
        }
        {
            // A growing SetSize commits room without lengthening the data.
            IStream* s = NewStream(wrapper);
            ULARGE_INTEGER end = ULarge(7);
            EXPECT_HR(S_OK, s->SetSize(ULarge(100)));
            EXPECT_HR(S_OK, s->Seek(Large(0), STREAM_SEEK_END, &end));
            EXPECT_EQ(wrapper ? 100u : 0u, end.QuadPart);
            STATSTG st = {};
            EXPECT_HR(S_OK, s->Stat(&st, STATFLAG_NONAME));
            EXPECT_EQ(wrapper ? 100u : 0u, st.cbSize.QuadPart);
            EXPECT_EQ(0u, s->Release());
        }
        {
            // Clone and CopyTo are not implemented.
            IStream* s = NewStream(wrapper);
            ASSERT_HR(S_OK, s->Write("abc", 3, nullptr));
            IStream* clone = nullptr;
            EXPECT_HR(wrapper ? S_OK : E_NOTIMPL, s->Clone(&clone));
            if (clone)
                clone->Release();
            IStream* target = NewStream(false);
            ASSERT_HR(S_OK, s->Seek(Large(0), STREAM_SEEK_SET, nullptr));
            ULARGE_INTEGER read = {}, written = {};
            EXPECT_HR(wrapper ? S_OK : E_NOTIMPL, s->CopyTo(target, ULarge(3), &read, &written));
            EXPECT_EQ(wrapper ? 3u : 0u, written.QuadPart);
            EXPECT_EQ(0u, target->Release());
            // Commit, which has nothing to do for a stream in memory, is not implemented either.
            EXPECT_HR(wrapper ? S_OK : E_NOTIMPL, s->Commit(STGC_DEFAULT));
            // A read of 0 bytes gives S_FALSE; a null buffer with a count of 0 is refused.
            ASSERT_HR(S_OK, s->Seek(Large(0), STREAM_SEEK_SET, nullptr));
            char byte = 0;
            ULONG count = 7;
            EXPECT_HR(wrapper ? S_OK : S_FALSE, s->Read(&byte, 0, &count));
            EXPECT_EQ(0u, count);
            EXPECT_HR(wrapper ? S_OK : STG_E_INVALIDPOINTER, s->Read(nullptr, 0, &count));
            EXPECT_HR(wrapper ? S_OK : STG_E_INVALIDPOINTER, s->Write(nullptr, 0, &count));
            EXPECT_EQ(0u, s->Release());
        }
    }
}
