// The system's XML reader takes a stream as a plain IUnknown and asks it for its
// stream interfaces: both classes must answer with themselves.
#include "quorvex_stream.h"
#include "test_support.h"

#include <initguid.h>
#include <xmllite.h>

#include <string>

namespace {

// Runs the system XML parser over a short document held in each stream class, and checks the
// element names and the reference count left behind. The test writes and rewinds the stream, then
// ElementNames pulls nodes from it until the reader stops.
typedef HRESULT(WINAPI* CreateXmlReaderFn)(REFIID, void**, IMalloc*);

std::wstring ElementNames(IUnknown* input, CreateXmlReaderFn create)
{
    IXmlReader* reader = nullptr;
    if (FAILED(create(IID_IXmlReader, reinterpret_cast<void**>(&reader), nullptr)))
        return L"(no reader)";
    std::wstring names;
    if (SUCCEEDED(reader->SetInput(input))) {
        XmlNodeType type;
        // The end of input gives S_FALSE, which SUCCEEDED would accept, so only S_OK continues the
        // loop.
        while (reader->Read(&type) == S_OK) {
            if (type != XmlNodeType_Element)
                continue;
            const WCHAR* name = nullptr;
            reader->GetLocalName(&name, nullptr);
            names += name;
            names += L' ';
        }
    }
    // Frees the reader's hold on the input before the caller checks the stream's count.
    reader->Release();
    return names;
}

}  // namespace

TEST(StreamConsumersXml, ReaderTakesTheStreamAsIUnknown)
{
    HMODULE xml = LoadLibraryW(L"xmllite.dll");
    ASSERT_NE(nullptr, xml);
    auto create =
        reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(GetProcAddress(xml, "CreateXmlReader")));
    ASSERT_NE(nullptr, create);
    const char text[] = "<?xml version=\"1.0\"?><root><item a=\"1\">x</item><last/></root>";
    for (bool wrapper : {false, true}) {
        SCOPED_TRACE(wrapper ? "CStreamX" : "CStream");
        IStream* s = wrapper ? static_cast<IStream*>(new CStreamX) : new CStream;
        s->AddRef();
        ASSERT_HR(S_OK, s->Write(text, sizeof text - 1, nullptr));
        LARGE_INTEGER zero = {};
        ASSERT_HR(S_OK, s->Seek(zero, STREAM_SEEK_SET, nullptr));
        EXPECT_EQ(L"root item last ", ElementNames(s, create));
        EXPECT_EQ(0u, s->Release());  // the reader gave back every reference it took
    }
    FreeLibrary(xml);
}
