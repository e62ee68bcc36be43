#include "quorvex_stream.h"

#include <cstdio>
#include <cstring>

int main()
{
    CoInitialize(nullptr);

    // [CStream]
    // A stream reserved ahead in 64 KiB steps; its last Release deletes it.
    CStream* stream = new CStream(0, 65536);
    stream->AddRef();
    stream->Write(static_cast<unsigned long>(7));  // bytes 07 00 00 00
    stream->Write(L'A');
    WriteClassStm(stream, IID_IStream);  // any consumer of IStream can use it
    stream->SeekToBegin();
    unsigned long number = 0;
    stream->Read(&number);  // 7
    stream->Release();
    // [CStream]

    // [CStreamX]
    // A stream over a global memory block, with direct access to the block.
    CStreamX* global = new CStreamX;
    global->AddRef();
    global->Write("abc", 3);
    ULONG size = 0;
    global->GetSize(&size);  // 3
    void* bytes = nullptr;
    global->GetBuffer(&bytes);
    bool same = bytes && std::memcmp(bytes, "abc", 3) == 0;
    global->ReleaseBuffer();
    global->Release();
    // [CStreamX]

    CoUninitialize();
    std::printf("read %lu, global stream holds %lu bytes\n", number, size);
    return number == 7 && size == 3 && same ? 0 : 1;
}
