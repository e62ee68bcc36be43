// The streams' layer: streams made with one reference and held by owning pointers,
// also through the platform's consumers.
#include "quorvex/stream.hpp"
#include "test_support.h"

#include <objbase.h>
#include <shlwapi.h>

#include <utility>

static_assert(QUORVEX_HAS_SPAN, "the test programs are C++20 hosts, so they reach the layer's C++20 parts");

namespace {

class LayerStreamOwnership : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    void TearDown() override { CoUninitialize(); }
};

// True while the memory at address belongs to a reservation.
bool Reserved(const void* address)
{
    MEMORY_BASIC_INFORMATION info = {};
    return VirtualQuery(address, &info, sizeof info) == sizeof info && info.State != MEM_FREE;
}

TEST_F(LayerStreamOwnership, OneReferenceHeldByThePointer)
{
    quorvex::com_ptr<CStream> stream = quorvex::make_stream(65536, 65536);
    ASSERT_TRUE(stream);
    EXPECT_EQ(1, stream->m_cRef);
    EXPECT_EQ(65536u, stream->m_dwGrowBy);
    ASSERT_HR(S_OK, stream->Write("abc", 3, nullptr));
    const BYTE* base = stream->m_pBuf;
    ASSERT_TRUE(Reserved(base));

    quorvex::com_ptr<CStream> copy = stream;  // a copy takes a reference of its own
    EXPECT_EQ(2, stream->m_cRef);
    quorvex::com_ptr<IStream> asStream;
    ASSERT_HR(S_OK, copy.As(&asStream));
    EXPECT_EQ(3, stream->m_cRef);
    copy.Reset();
    asStream.Reset();
    quorvex::com_ptr<CStream> moved = std::move(stream);  // a move takes none
    EXPECT_EQ(1, moved->m_cRef);

    // The last Release gives 0, and only then is the stream deleted (its area released).
    CStream* raw = moved.Detach();
    EXPECT_TRUE(Reserved(base));
    EXPECT_EQ(0u, raw->Release());
    EXPECT_FALSE(Reserved(base));
}

// The marshaller holds the stream in the data it writes and gives it back in-process;
// the count comes back to the pointer's one reference when the marshaller is done.
TEST_F(LayerStreamOwnership, ThroughThePlatformMarshaller)
{
    for (bool wrapper : {false, true}) {
        SCOPED_TRACE(wrapper ? "CStreamX" : "CStream");
        quorvex::com_ptr<IStream> object;
        LONG* count = nullptr;
        if (wrapper) {
            quorvex::com_ptr<CStreamX> made = quorvex::make_stream_x();
            count = &made->m_cRef;
            object = made;
        } else {
            quorvex::com_ptr<CStream> made = quorvex::make_stream();
            count = &made->m_cRef;
            object = made;
        }
        EXPECT_EQ(1, *count);
        ASSERT_HR(S_OK, object->Write("xyz", 3, nullptr));

        quorvex::com_ptr<CStream> carrier = quorvex::make_stream();
        ASSERT_HR(S_OK, CoMarshalInterface(carrier.Get(), IID_IStream, object.Get(), MSHCTX_INPROC, nullptr,
                                           MSHLFLAGS_NORMAL));
        EXPECT_GT(*count, 1);  // the marshalled data holds a reference
        carrier->SeekToBegin();
        quorvex::com_ptr<IStream> back;
        ASSERT_HR(S_OK, CoUnmarshalInterface(carrier.Get(), IID_IStream,
                                             reinterpret_cast<void**>(back.GetAddressOf())));
        ASSERT_TRUE(back);
        ULARGE_INTEGER size = {};
        ASSERT_HR(S_OK, IStream_Size(back.Get(), &size));
        EXPECT_EQ(3u, size.QuadPart);
        back.Reset();
        EXPECT_EQ(1, *count);
        EXPECT_EQ(1, carrier->m_cRef);
        EXPECT_EQ(0u, object.Detach()->Release());
    }
}

}  // namespace
