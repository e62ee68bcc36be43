#include "quorvex/stream.hpp"

#include <cstdio>

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = false;
    {
        // [make_stream]
        // One reference, the pointer's: no AddRef, and its Release when it goes deletes the stream.
        quorvex::com_ptr<CStream> stream = quorvex::make_stream(0, 65536);
        stream->Write(static_cast<unsigned long>(7));
        WriteClassStm(stream.Get(), IID_IStream);   // a platform consumer borrows it for the call
        quorvex::com_ptr<IStream> shared = stream;  // a reference of its own
        // [make_stream]
        stream->SeekToBegin();
        unsigned long number = 0;
        stream->Read(&number);
        std::printf("read %lu, %ld references\n", number, stream->m_cRef);
        ok = number == 7 && stream->m_cRef == 2;
    }  // both pointers release: the stream is deleted
    CoUninitialize();
    return ok ? 0 : 1;
}
