// The module's own copies of the CStream members that the public header defines
// inline, found by their exported names, so that a host can call them out of line.
#ifndef QUORVEX_EXPORTED_STREAM_H
#define QUORVEX_EXPORTED_STREAM_H

#include "quorvex_stream.h"

#include "exported_function.h"

namespace qtest {

struct ExportedStream {
    typedef long(__thiscall* WriteByteFn)(CStream*, unsigned char);
    typedef long(__thiscall* WriteCharFn)(CStream*, wchar_t);
    typedef long(__thiscall* WriteWordFn)(CStream*, unsigned long);
    typedef long(__thiscall* WriteUIntFn)(CStream*, unsigned int);
    typedef long(__thiscall* ReadByteFn)(CStream*, unsigned char*);
    typedef long(__thiscall* ReadCharFn)(CStream*, wchar_t*);
    typedef long(__thiscall* ReadWordFn)(CStream*, unsigned long*);
    typedef unsigned char(__thiscall* GetByteFn)(CStream*, bool);
    typedef long(__thiscall* PutFn)(CStream*, DWORD, DWORD);
    typedef long(__thiscall* GrowForFn)(CStream*, unsigned __int64, ULONG);

    ExportedStream()
    {
        FindExport(writeByte, "_ZN7CStream5WriteEh");
        FindExport(writeChar, "_ZN7CStream5WriteEw");
        FindExport(writeWord, "_ZN7CStream5WriteEm");
        FindExport(writeUInt, "_ZN7CStream5WriteEj");
        FindExport(readByte, "_ZN7CStream4ReadEPh");
        FindExport(readChar, "_ZN7CStream4ReadEPw");
        FindExport(readWord, "_ZN7CStream4ReadEPm");
        FindExport(getByte, "_ZN7CStream7GetByteEb");
        FindExport(put, "_ZN7CStream3PutEmm");
        FindExport(growFor, "_ZN7CStream7GrowForEym");
    }

    bool Found() const
    {
        return writeByte && writeChar && writeWord && writeUInt && readByte && readChar && readWord &&
               getByte && put && growFor;
    }

    WriteByteFn writeByte;  // CStream::Write(unsigned char)
    WriteCharFn writeChar;  // CStream::Write(wchar_t)
    WriteWordFn writeWord;  // CStream::Write(unsigned long)
    WriteUIntFn writeUInt;  // CStream::Write(unsigned int)
    ReadByteFn readByte;    // CStream::Read(unsigned char*)
    ReadCharFn readChar;    // CStream::Read(wchar_t*)
    ReadWordFn readWord;    // CStream::Read(unsigned long*)
    GetByteFn getByte;      // CStream::GetByte(bool)
    PutFn put;              // CStream::Put(DWORD, DWORD), private
    GrowForFn growFor;      // CStream::GrowFor(unsigned __int64, ULONG), private
};

}  // namespace qtest

#endif
