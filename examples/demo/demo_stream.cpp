#include "demo.h"
#include "quorvex_stream.h"

#include <objbase.h>

#include <cstdio>

static void Run()
{
    CStream* stream = new CStream(0, 65536);
    stream->AddRef();
    stream->Write(static_cast<unsigned long>(0x11223344));
    stream->Write(L'Q');
    stream->Write(static_cast<unsigned char>(0x7F));
    std::printf("CStream: end %lu, committed %lu bytes in %ld of %ld reserved pages\n", stream->GetEndPos(),
                stream->GetSize(), stream->m_nCommittedPages, stream->m_nReservedPages);
    std::printf("bytes:");
    for (unsigned long i = 0; i < stream->GetEndPos(); ++i)
        std::printf(" %02X", stream->GetBuf()[i]);
    std::printf("\n");

    stream->SeekToBegin();
    unsigned long word = 0;
    wchar_t ch = 0;
    stream->Read(&word);
    stream->Read(&ch);
    const unsigned char last = stream->GetByte(true);
    std::printf("read back 0x%08lX and '%lc', then byte 0x%02X; eos %d\n", word, static_cast<wint_t>(ch), last,
                stream->eos());
    try {
        stream->GetByte(false);
    } catch (int code) {
        std::printf("GetByte at the end throws %d\n", code);
    }

    // The system's own code appends a class identifier (16 bytes) at the position.
    WriteClassStm(stream, IID_IStream);
    STATSTG st = {};
    stream->Stat(&st, STATFLAG_NONAME);
    std::printf("after WriteClassStm, Stat reports %lu bytes\n",
                static_cast<unsigned long>(st.cbSize.QuadPart));
    std::printf("last Release returns %lu\n", stream->Release());

    CStreamX* global = new CStreamX;
    global->AddRef();
    global->Write("global", 6);
    ULONG size = 0;
    global->GetSize(&size);
    void* block = nullptr;
    global->GetBuffer(&block);
    std::printf("CStreamX: %lu bytes, block starts with \"%.6s\"\n", size, static_cast<const char*>(block));
    global->ReleaseBuffer();
    std::printf("last Release returns %lu\n", global->Release());
}

static DemoSection section(QUORVEX_DEMO_ORDER, "stream", &Run);
