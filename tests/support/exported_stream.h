// The module's own copies of the CStream members that the public header defines
// inline, found by their exported names, so that a host can call them out of line.
#ifndef QUORVEX_EXPORTED_STREAM_H
#define QUORVEX_EXPORTED_STREAM_H

#include "quorvex_stream.h"

#include <windows.h>

#include <cstring>

namespace qtest {

struct ExportedStream {
    typedef long(__thiscall* WriteByteFn)(CStream*, unsigned char);
    typedef long(__thiscall* WriteCharFn)(CStream*, wchar_t);
    typedef unsigned char(__thiscall* GetByteFn)(CStream*, bool);

    ExportedStream()
    {
        Find(writeByte, "_ZN7CStream5WriteEh");
        Find(writeChar, "_ZN7CStream5WriteEw");
        Find(getByte, "_ZN7CStream7GetByteEb");
    }

    bool Found() const { return writeByte && writeChar && getByte; }

    // The export named `name` as a function of type Fn (null if there is none).
    template <class Fn>
    static void Find(Fn& fn, const char* name)
    {
        const FARPROC found = GetProcAddress(GetModuleHandleW(L"Quorvex.dll"), name);
        static_assert(sizeof fn == sizeof found, "function pointers of one size");
        std::memcpy(&fn, &found, sizeof fn);
    }

    WriteByteFn writeByte;  // CStream::Write(unsigned char)
    WriteCharFn writeChar;  // CStream::Write(wchar_t)
    GetByteFn getByte;      // CStream::GetByte(bool)
};

}  // namespace qtest

#endif
