// Memory streams: 64 MiB written as 1-byte, 4-byte and 64 KiB writes, then read
// back in 4 KiB reads, against the system's global-memory stream, the shell's
// memory stream, std::vector and plain memcpy, all in this one process. Then the
// typed access that serialisers use, value by value on 16 MiB, against
// std::vector and a bounds-checked cursor: the members that the header defines
// inline, and the module's own copies of them called out of line. Last, the
// cursors of the header-only layer, on 16 MiB and on 64 KiB, against a cursor
// over a vector and push_back.
#include "exported_stream.h"
#include "harness.h"
#include "quorvex/stream.hpp"
#include "quorvex_stream.h"

#include <objbase.h>
#include <shlwapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const ULONG kTotal = 64u << 20;
const ULONG kBig = 64u << 10;
const ULONG kSmall = 4u << 10;
const DWORD kLargeStep = 64u << 20;
const ULONG kDefaultStepTotal = 4u << 20;  // the default step moves the data every other page
// Writes to the system streams cost more the longer they get: they run on less data.
const ULONG kPeerTotal = 1u << 20;
const ULONG kChunkPeerTotal = 8u << 20;
// The typed-access rows run on 16 MiB.
const ULONG kTyped = 16u << 20;

// Counts how often growth moved the data to a new area.
class MoveCounter : public CStream {
public:
    explicit MoveCounter(DWORD step) : CStream(0, step) {}
    int moves = 0;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override
    {
        BYTE* before = m_pBuf;
        HRESULT hr = CStream::SetSize(size);
        if (m_pBuf != before)
            ++moves;
        return hr;
    }
    using CStream::SetSize;
};

// The typed members as a host calls them: compiled inline from the header (the
// rows that carry the goals)...
struct InlineMembers {
    std::string name;
    static double Goal(double goal) { return goal; }
    long Write(CStream& s, unsigned char v) const { return s.Write(v); }
    long Write(CStream& s, wchar_t v) const { return s.Write(v); }
    long Write(CStream& s, unsigned long v) const { return s.Write(v); }
    long Read(CStream& s, unsigned char* v) const { return s.Read(v); }
    long Read(CStream& s, wchar_t* v) const { return s.Read(v); }
    long Read(CStream& s, unsigned long* v) const { return s.Read(v); }
    unsigned char GetByte(CStream& s) const { return s.GetByte(true); }
};

// ...or the module's exported copies, called out of line.
struct ExportedMembers {
    std::string name = "exported, ";
    static double Goal(double) { return 0.0; }
    qtest::ExportedStream e;
    long Write(CStream& s, unsigned char v) const { return e.writeByte(&s, v); }
    long Write(CStream& s, wchar_t v) const { return e.writeChar(&s, v); }
    long Write(CStream& s, unsigned long v) const { return e.writeWord(&s, v); }
    long Read(CStream& s, unsigned char* v) const { return e.readByte(&s, v); }
    long Read(CStream& s, wchar_t* v) const { return e.readChar(&s, v); }
    long Read(CStream& s, unsigned long* v) const { return e.readWord(&s, v); }
    unsigned char GetByte(CStream& s) const { return e.getByte(&s, true); }
};

// A bounds-checked cursor over bytes in memory, as a host would write one.
class Cursor {
public:
    Cursor(const BYTE* begin, ULONG count) : m_p(begin), m_end(begin + count) {}
    unsigned char GetByte()
    {
        if (m_p == m_end)
            throw -1;
        return *m_p++;
    }
    template <class T>
    bool Read(T* value)
    {
        if (static_cast<size_t>(m_end - m_p) < sizeof(T))
            return false;
        std::memcpy(value, m_p, sizeof(T));
        m_p += sizeof(T);
        return true;
    }

private:
    const BYTE* m_p;
    const BYTE* m_end;
};

std::string MiB(ULONG bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

// Times `library` and `peer` in turns, so that the system's noise falls on both
// alike, and adds their row. Work that takes less than 50 ms is timed more often.
void Row(qbench::Table& table, const std::string& work, const std::function<void()>& library,
         const std::string& peer, const std::function<void()>& peerWork, double goal = 0.0)
{
    const int repetitions = qbench::Seconds(library) < 0.05 ? 21 : 7;
    const qbench::Times times = qbench::Alternating(library, peerWork, repetitions);
    table.Row(work, times.library, peer, times.peer, goal);
}

// Writes `total` bytes as values of type T through `members`.
template <class T, class Members>
void WriteValues(const Members& members, CStream& s, ULONG total)
{
    for (ULONG i = 0; i < total; i += sizeof(T))
        members.Write(s, static_cast<T>(i));
    qbench::Consume(s.m_nEndPos);
}

// Sums `count` bytes of the stream from its start through GetByte(true).
template <class Members>
unsigned long SumBytes(const Members& members, CStream& s, ULONG count)
{
    s.SeekToBegin();
    unsigned long sum = 0;
    for (ULONG i = 0; i < count; ++i)
        sum += members.GetByte(s);
    return sum;
}

// Sums `count` bytes of the stream from its start, read as values of type T.
template <class T, class Members>
unsigned long SumValues(const Members& members, CStream& s, ULONG count)
{
    s.SeekToBegin();
    unsigned long sum = 0;
    T value = 0;
    for (ULONG i = 0; i < count; i += sizeof value) {
        members.Read(s, &value);
        sum += value;
    }
    return sum;
}

// The same sums through a cursor over the same bytes.
unsigned long SumCursorBytes(const BYTE* bytes, ULONG count)
{
    Cursor c(bytes, count);
    unsigned long sum = 0;
    for (ULONG i = 0; i < count; ++i)
        sum += c.GetByte();
    return sum;
}

template <class T>
unsigned long SumCursorValues(const BYTE* bytes, ULONG count)
{
    Cursor c(bytes, count);
    unsigned long sum = 0;
    T value = 0;
    for (ULONG i = 0; i < count; i += sizeof value) {
        c.Read(&value);
        sum += value;
    }
    return sum;
}

// Writes `total` bytes as values of type T, inline, into a fresh stream.
template <class T>
void WriteFresh(ULONG total)
{
    CStream s(0, kLargeStep);
    WriteValues<T>(InlineMembers(), s, total);
}

// Pushes `total` bytes as values of type T into a vector from empty...
template <class T>
void PushFresh(ULONG total)
{
    std::vector<T> v;
    for (ULONG i = 0; i < total; i += sizeof(T))
        v.push_back(static_cast<T>(i));
    qbench::Consume(v.back());
}

// ...or into one that keeps its capacity.
template <class T>
void PushKept(std::vector<T>& v, ULONG total)
{
    v.clear();
    for (ULONG i = 0; i < total; i += sizeof(T))
        v.push_back(static_cast<T>(i));
    qbench::Consume(v.back());
}

// What a fresh stream spends on its pages alone: `total` bytes committed page by
// page, as the writes grow it, each page touched once.
void CommitPages(ULONG total)
{
    CStream s(0, kLargeStep);
    const ULONG page = s.m_dwPageSize;
    for (ULONG size = page; size <= total; size += page) {
        s.SetSize(static_cast<unsigned __int64>(size));
        s.m_pBuf[size - 1] = 1;
    }
    qbench::Consume(s.m_nSize);
}

// The peer of writes into a fresh stream: the vector's pushes, plus the page
// commits that the stream's storage policy imposes.
template <class T>
std::function<void()> PushAndCommit(ULONG total)
{
    return [total] {
        PushFresh<T>(total);
        CommitPages(total);
    };
}

IStream* GlobalStream()
{
    IStream* s = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    return s;
}

IStream* ShellStream()
{
    return SHCreateMemStream(nullptr, 0);
}

void WriteChunks(IStream* s, const BYTE* data, ULONG total, ULONG chunk)
{
    for (ULONG done = 0; done < total; done += chunk)
        s->Write(data + done, chunk, nullptr);
}

void ReadChunks(IStream* s, BYTE* buffer, ULONG total)
{
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got;
    for (ULONG done = 0; done < total; done += kSmall)
        s->Read(buffer, kSmall, &got);
}

// A system stream filled with `total` bytes, sized first; the caller releases it.
IStream* Filled(IStream* s, const BYTE* data, ULONG total)
{
    ULARGE_INTEGER size;
    size.QuadPart = total;
    s->SetSize(size);
    WriteChunks(s, data, total, kBig);
    return s;
}

double TimeStream(IStream* (*make)(), const BYTE* data, ULONG total, ULONG chunk)
{
    return qbench::Median(
        [&] {
            IStream* s = make();
            WriteChunks(s, data, total, chunk);
            s->Release();
        },
        3);
}

// 1- and 4-byte writes of 64 MiB into fresh streams, and of 1 MiB against the system's streams.
void SmallWrites(qbench::Table& table, const BYTE* data)
{
    const std::function<void()> bytes = [] { WriteFresh<unsigned char>(kTotal); };
    Row(table, "1-byte Write(unsigned char), 64 MiB step", bytes, "vector push_back + page commits",
        PushAndCommit<unsigned char>(kTotal), 1.0);
    Row(table, "1-byte Write(unsigned char), 64 MiB step", bytes, "vector push_back",
        [] { PushFresh<unsigned char>(kTotal); });
    table.Row("page commits alone, 64 MiB", qbench::Median([] { CommitPages(kTotal); }), "vector push_back",
              qbench::Median([] { PushFresh<unsigned char>(kTotal); }));
    const double bytesPeer = qbench::Median([] { WriteFresh<unsigned char>(kPeerTotal); });
    table.Row("1-byte Write, 64 MiB step, 1 MiB", bytesPeer, "global stream Write 1 B, 1 MiB",
              TimeStream(GlobalStream, data, kPeerTotal, 1), 0.2);
    table.Row("1-byte Write, 64 MiB step, 1 MiB", bytesPeer, "SHCreateMemStream 1 B, 1 MiB",
              TimeStream(ShellStream, data, kPeerTotal, 1));

    const std::function<void()> words = [] { WriteFresh<unsigned long>(kTotal); };
    Row(
        table, "4-byte Write(unsigned long), 64 MiB step", words, "vector insert 4 B + page commits",
        [] {
            std::vector<unsigned char> v;
            for (ULONG i = 0; i < kTotal; i += 4) {
                const unsigned long value = i;
                const unsigned char* p = reinterpret_cast<const unsigned char*>(&value);
                v.insert(v.end(), p, p + 4);
            }
            qbench::Consume(v.back());
            CommitPages(kTotal);
        },
        1.0);
    Row(table, "4-byte Write(unsigned long), 64 MiB step", words, "vector push_back x4", [] {
        std::vector<unsigned char> v;
        for (ULONG i = 0; i < kTotal; i += 4) {
            v.push_back(static_cast<unsigned char>(i));
            v.push_back(static_cast<unsigned char>(i >> 8));
            v.push_back(static_cast<unsigned char>(i >> 16));
            v.push_back(static_cast<unsigned char>(i >> 24));
        }
        qbench::Consume(v.back());
    });
    const double wordsPeer = qbench::Median([] { WriteFresh<unsigned long>(kPeerTotal); });
    table.Row("4-byte Write, 64 MiB step, 1 MiB", wordsPeer, "global stream Write 4 B, 1 MiB",
              TimeStream(GlobalStream, data, kPeerTotal, 4), 0.2);
    table.Row("4-byte Write, 64 MiB step, 1 MiB", wordsPeer, "SHCreateMemStream 4 B, 1 MiB",
              TimeStream(ShellStream, data, kPeerTotal, 4));
}

// The same typed writes into memory that is already committed: the cost of the
// calls alone, against a vector that keeps its capacity.
void KeptPageWrites(qbench::Table& table)
{
    CStream s(0, kLargeStep);
    WriteValues<unsigned char>(InlineMembers(), s, kTotal);
    std::vector<unsigned char> v;
    v.reserve(kTotal);
    const std::function<void()> kept = [&] { PushKept(v, kTotal); };
    Row(
        table, "1-byte Write after Reset(0, 1)",
        [&] {
            s.Reset(0, 1);
            WriteValues<unsigned char>(InlineMembers(), s, kTotal);
        },
        "push_back, capacity kept", kept, 1.0);
    Row(
        table, "4-byte Write after Reset(0, 1)",
        [&] {
            s.Reset(0, 1);
            WriteValues<unsigned long>(InlineMembers(), s, kTotal);
        },
        "push_back, capacity kept", kept);
}

// 64 KiB writes: into fresh pages, and into a stream that keeps its pages.
void ChunkWrites(qbench::Table& table, const BYTE* data, const std::function<void()>& copyAll)
{
    const std::function<void()> chunks = [&] {
        CStream s(0, kLargeStep);
        WriteChunks(&s, data, kTotal, kBig);
        qbench::Consume(s.m_nEndPos);
    };
    Row(
        table, "64 KiB Write, fresh stream, 64 MiB step", chunks, "memcpy into fresh pages",
        [&] {
            void* pages = VirtualAlloc(nullptr, kTotal, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
            std::memcpy(pages, data, kTotal);
            qbench::Consume(static_cast<BYTE*>(pages)[kTotal / 2]);
            VirtualFree(pages, 0, MEM_RELEASE);
        },
        2.0);
    Row(table, "64 KiB Write, fresh stream, 64 MiB step", chunks, "vector insert 64 KiB", [&] {
        std::vector<unsigned char> v;
        for (ULONG done = 0; done < kTotal; done += kBig)
            v.insert(v.end(), data + done, data + done + kBig);
        qbench::Consume(v.back());
    });
    CStream kept(0, kLargeStep);
    WriteChunks(&kept, data, kTotal, kBig);
    Row(
        table, "64 KiB Write after Reset(0, 1)",
        [&] {
            kept.Reset(0, 1);
            WriteChunks(&kept, data, kTotal, kBig);
            qbench::Consume(kept.m_nEndPos);
        },
        "memcpy 64 MiB", copyAll, 2.0);
    const double chunksPeer = qbench::Median([&] {
        CStream s(0, kLargeStep);
        WriteChunks(&s, data, kChunkPeerTotal, kBig);
        qbench::Consume(s.m_nEndPos);
    });
    table.Row("64 KiB Write, fresh stream, 8 MiB", chunksPeer, "global stream 64 KiB, 8 MiB",
              TimeStream(GlobalStream, data, kChunkPeerTotal, kBig));
    table.Row("64 KiB Write, fresh stream, 8 MiB", chunksPeer, "SHCreateMemStream 64 KiB, 8 MiB",
              TimeStream(ShellStream, data, kChunkPeerTotal, kBig));
}

// 4 KiB reads of the whole data.
void ChunkReads(qbench::Table& table, const BYTE* data, const std::function<void()>& copyAll)
{
    BYTE buffer[kSmall];
    CStream s(0, kLargeStep);
    WriteChunks(&s, data, kTotal, kBig);
    const std::function<void()> reads = [&] { ReadChunks(&s, buffer, kTotal); };
    Row(table, "4 KiB Read", reads, "memcpy 64 MiB", copyAll, 2.0);
    Row(table, "4 KiB Read", reads, "memcpy 4 KiB out of a vector", [&] {
        for (ULONG done = 0; done < kTotal; done += kSmall)
            std::memcpy(buffer, data + done, kSmall);
        qbench::Consume(buffer[0]);
    });
    const double readTime = qbench::Median(reads);
    IStream* global = Filled(GlobalStream(), data, kTotal);
    IStream* shell = Filled(ShellStream(), data, kTotal);
    table.Row("4 KiB Read", readTime, "global stream Read 4 KiB",
              qbench::Median([&] { ReadChunks(global, buffer, kTotal); }, 3));
    table.Row("4 KiB Read", readTime, "SHCreateMemStream Read 4 KiB",
              qbench::Median([&] { ReadChunks(shell, buffer, kTotal); }, 3));
    global->Release();
    shell->Release();
}

// The default step of 4096 bytes, on less data: each growth past the
// reservation copies everything written so far.
void DefaultStep(qbench::Table& table, const BYTE* data, BYTE* target)
{
    const std::string small = MiB(kDefaultStepTotal);
    const double bytes = qbench::Median(
        [] {
            CStream s;
            WriteValues<unsigned char>(InlineMembers(), s, kDefaultStepTotal);
        },
        3);
    table.Row("1-byte Write, default step, " + small, bytes, "vector push_back " + small,
              qbench::Median([] { PushFresh<unsigned char>(kDefaultStepTotal); }));
    const double chunks = qbench::Median(
        [&] {
            CStream s;
            WriteChunks(&s, data, kDefaultStepTotal, kBig);
            qbench::Consume(s.m_nEndPos);
        },
        3);
    table.Row("64 KiB Write, default step, " + small, chunks, "memcpy " + small, qbench::Median([&] {
                  std::memcpy(target, data, kDefaultStepTotal);
                  qbench::Consume(target[0]);
              }));

    MoveCounter large(kLargeStep);
    WriteValues<unsigned char>(InlineMembers(), large, kTotal);
    MoveCounter byDefault(4096);
    WriteValues<unsigned char>(InlineMembers(), byDefault, kDefaultStepTotal);
    MoveCounter chunked(4096);
    WriteChunks(&chunked, data, kDefaultStepTotal, kBig);
    table.Note("new areas taken (first reservation included): 64 MiB step, 64 MiB of 1-byte writes: " +
               std::to_string(large.moves) + "; default step, " + small + " of 1-byte writes: " +
               std::to_string(byDefault.moves) + ", of 64 KiB writes: " + std::to_string(chunked.moves));
    table.Note("the default step moves the data once per two pages of 1-byte writes (8192 times for "
               "64 MiB), copying everything written so far each time");
}

// Typed writes of 16 MiB into fresh streams: the pages are committed one by one.
template <class Members>
void FreshTypedWrites(qbench::Table& table, const Members& members)
{
    const std::string mib = MiB(kTyped);
    const auto fresh = [&](auto value) {
        return [&members] {
            CStream s(0, kLargeStep);
            WriteValues<decltype(value)>(members, s, kTyped);
        };
    };
    Row(table, "1-byte Write, " + members.name + "fresh, " + mib, fresh(static_cast<unsigned char>(0)),
        "push_back from empty + page commits", PushAndCommit<unsigned char>(kTyped), members.Goal(1.0));
    Row(table, "2-byte Write(wchar_t), " + members.name + "fresh, " + mib, fresh(static_cast<wchar_t>(0)),
        "vector<wchar_t> push_back + page commits", PushAndCommit<wchar_t>(kTyped), members.Goal(1.0));
    Row(
        table, "4-byte Write(unsigned long), " + members.name + "fresh, " + mib,
        fresh(static_cast<unsigned long>(0)), "vector<unsigned long> push_back",
        [] { PushFresh<unsigned long>(kTyped); }, members.Goal(1.5));
}

// Vectors of the three widths with room for `bytes` bytes, which the peers of
// writes into warm pages fill again and again with their capacity kept.
struct Kept {
    explicit Kept(ULONG bytes)
    {
        this->bytes.reserve(bytes);
        chars.reserve(bytes / sizeof(wchar_t));
        longs.reserve(bytes / sizeof(unsigned long));
    }
    std::vector<unsigned char> bytes;
    std::vector<wchar_t> chars;
    std::vector<unsigned long> longs;
};

// Typed writes into pages already committed, then reads of the same bytes.
template <class Members>
void WarmTypedAccess(qbench::Table& table, const Members& members)
{
    const std::string mib = MiB(kTyped);
    CStream s(0, kLargeStep);
    WriteValues<unsigned char>(members, s, kTyped);
    Kept kept(kTyped);
    const auto warm = [&](auto value) {
        return [&s, &members] {
            s.Reset(0, 1);
            WriteValues<decltype(value)>(members, s, kTyped);
        };
    };
    Row(
        table, "1-byte Write, " + members.name + "warm pages, " + mib, warm(static_cast<unsigned char>(0)),
        "push_back, capacity kept", [&] { PushKept(kept.bytes, kTyped); }, members.Goal(1.0));
    Row(table, "2-byte Write, " + members.name + "warm pages, " + mib, warm(static_cast<wchar_t>(0)),
        "vector<wchar_t> push_back, kept", [&] { PushKept(kept.chars, kTyped); });
    Row(table, "4-byte Write, " + members.name + "warm pages, " + mib, warm(static_cast<unsigned long>(0)),
        "vector<unsigned long> push_back, kept", [&] { PushKept(kept.longs, kTyped); });

    const ULONG end = s.GetEndPos();
    const BYTE* bytes = s.GetBuf();
    Row(
        table, "GetByte(true), " + members.name + mib, [&] { qbench::Consume(SumBytes(members, s, end)); },
        "cursor that throws at the end", [&] { qbench::Consume(SumCursorBytes(bytes, end)); },
        members.Goal(1.2));
    Row(
        table, "Read(unsigned char*), " + members.name + mib,
        [&] { qbench::Consume(SumValues<unsigned char>(members, s, end)); }, "bounds-checked cursor, 1 B",
        [&] { qbench::Consume(SumCursorValues<unsigned char>(bytes, end)); });
    Row(
        table, "Read(wchar_t*), " + members.name + mib,
        [&] { qbench::Consume(SumValues<wchar_t>(members, s, end)); }, "bounds-checked cursor, 2 B",
        [&] { qbench::Consume(SumCursorValues<wchar_t>(bytes, end)); });
    Row(
        table, "Read(unsigned long*), " + members.name + "4 Mi values",
        [&] { qbench::Consume(SumValues<unsigned long>(members, s, end)); }, "bounds-checked cursor, 4 B",
        [&] { qbench::Consume(SumCursorValues<unsigned long>(bytes, end)); }, members.Goal(1.5));
}

// Range Write and Read of `Width` bytes at a time into warm pages, against a host
// that copies as many bytes into and out of a vector (its copies compile inline).
template <ULONG Width>
void RangeAccess(qbench::Table& table)
{
    const std::string w = std::to_string(Width) + "-byte ";
    const std::string mib = MiB(kTyped);
    CStream s(0, kLargeStep);
    WriteValues<unsigned char>(InlineMembers(), s, kTyped);
    std::vector<unsigned char> v(kTyped);
    BYTE record[Width] = {};
    qbench::Consume(static_cast<const void*>(record));  // its bytes are unknown to the optimiser
    Row(
        table, w + "range Write, warm pages, " + mib,
        [&] {
            s.Reset(0, 1);
            for (ULONG i = 0; i < kTyped; i += Width)
                s.Write(record, Width, nullptr);
            qbench::Consume(s.m_nEndPos);
        },
        "memcpy into a vector",
        [&] {
            unsigned char* p = v.data();
            for (ULONG i = 0; i < kTyped; i += Width)
                std::memcpy(p + i, record, Width);
            qbench::Consume(p[kTyped - 1]);
        });
    Row(
        table, w + "range Read, " + mib,
        [&] {
            s.SeekToBegin();
            unsigned sum = 0;
            for (ULONG i = 0; i < kTyped; i += Width) {
                s.Read(record, Width, nullptr);
                sum += record[Width - 1];
            }
            qbench::Consume(sum);
        },
        "memcpy out of a vector",
        [&] {
            const unsigned char* p = v.data();
            unsigned sum = 0;
            for (ULONG i = 0; i < kTyped; i += Width) {
                std::memcpy(record, p + i, Width);
                sum += record[Width - 1];
            }
            qbench::Consume(sum);
        });
}

// The cursors of the layer, a new one for each pass over `bytes` bytes, as many
// passes as make 16 MiB; their peers make as many passes over a vector.
ULONG Passes(ULONG bytes)
{
    return kTyped / bytes;
}

template <class T>
void CursorWrites(CStream& s, ULONG bytes)
{
    for (ULONG pass = Passes(bytes); pass; --pass) {
        s.Reset(0, 1);
        quorvex::stream_writer w(s);
        for (ULONG i = 0; i < bytes; i += sizeof(T))
            w.write(static_cast<T>(i));
    }
    qbench::Consume(s.m_nEndPos);
}

template <class T>
void PushPasses(std::vector<T>& v, ULONG bytes)
{
    for (ULONG pass = Passes(bytes); pass; --pass)
        PushKept(v, bytes);
}

template <class T>
unsigned long CursorSum(CStream& s, ULONG bytes)
{
    unsigned long sum = 0;
    for (ULONG pass = Passes(bytes); pass; --pass) {
        s.SeekToBegin();
        quorvex::stream_reader r(s);
        T value = 0;
        for (ULONG i = 0; i < bytes; i += sizeof value) {
            r.read(value);
            sum += value;
        }
    }
    return sum;
}

unsigned long CursorByteSum(CStream& s, ULONG bytes)
{
    unsigned long sum = 0;
    for (ULONG pass = Passes(bytes); pass; --pass) {
        s.SeekToBegin();
        quorvex::stream_reader r(s);
        for (ULONG i = 0; i < bytes; ++i)
            sum += r.get_byte();
    }
    return sum;
}

template <class T>
unsigned long VectorSum(const std::vector<BYTE>& v, ULONG bytes)
{
    unsigned long sum = 0;
    for (ULONG pass = Passes(bytes); pass; --pass)
        sum += SumCursorValues<T>(v.data(), bytes);
    return sum;
}

unsigned long VectorByteSum(const std::vector<BYTE>& v, ULONG bytes)
{
    unsigned long sum = 0;
    for (ULONG pass = Passes(bytes); pass; --pass)
        sum += SumCursorBytes(v.data(), bytes);
    return sum;
}

// Typed access through quorvex::stream_writer and stream_reader on warm pages of
// a stream of `bytes` bytes.
void CursorAccess(qbench::Table& table, ULONG bytes)
{
    const std::string size = bytes >= (1u << 20) ? MiB(bytes) : std::to_string(bytes >> 10) + " KiB";
    const std::string passes = Passes(bytes) > 1 ? " x" + std::to_string(Passes(bytes)) : "";
    CStream s(0, kLargeStep);
    WriteValues<unsigned char>(InlineMembers(), s, bytes);
    Kept kept(bytes);
    const std::string tail = ", " + size + passes;
    Row(
        table, "writer 1-byte write, warm pages" + tail, [&] { CursorWrites<unsigned char>(s, bytes); },
        "push_back, capacity kept", [&] { PushPasses(kept.bytes, bytes); }, 1.1);
    Row(
        table, "writer 2-byte write, warm pages" + tail, [&] { CursorWrites<wchar_t>(s, bytes); },
        "vector<wchar_t> push_back, kept", [&] { PushPasses(kept.chars, bytes); });
    Row(
        table, "writer 4-byte write, warm pages" + tail, [&] { CursorWrites<unsigned long>(s, bytes); },
        "vector<unsigned long> push_back, kept", [&] { PushPasses(kept.longs, bytes); }, 1.1);

    const std::vector<BYTE> v(s.GetBuf(), s.GetBuf() + s.GetEndPos());
    Row(
        table, "reader get_byte" + tail, [&] { qbench::Consume(CursorByteSum(s, bytes)); },
        "cursor that throws at the end", [&] { qbench::Consume(VectorByteSum(v, bytes)); }, 1.1);
    Row(
        table, "reader 1-byte read" + tail, [&] { qbench::Consume(CursorSum<unsigned char>(s, bytes)); },
        "bounds-checked cursor, 1 B", [&] { qbench::Consume(VectorSum<unsigned char>(v, bytes)); });
    Row(
        table, "reader 2-byte read" + tail, [&] { qbench::Consume(CursorSum<wchar_t>(s, bytes)); },
        "bounds-checked cursor, 2 B", [&] { qbench::Consume(VectorSum<wchar_t>(v, bytes)); });
    Row(
        table, "reader 4-byte read" + tail, [&] { qbench::Consume(CursorSum<unsigned long>(s, bytes)); },
        "bounds-checked cursor, 4 B", [&] { qbench::Consume(VectorSum<unsigned long>(v, bytes)); }, 1.1);
}

void Cursors()
{
    qbench::Table table("Memory streams: cursors of the layer (quorvex/stream.hpp), value by value");
    CursorAccess(table, kTyped);
    CursorAccess(table, 64u << 10);
}

// Copies of 1 to 16 bytes between ranges that may overlap, as the range Read and
// Write make them: the module's hand-written copy (MoveBytes in the module's
// source, written out here as it stands there) against a call of memmove.
template <class T>
void MoveEnds(BYTE* d, const BYTE* s, ULONG count)
{
    T head, tail;
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + count - sizeof tail, sizeof tail);
    std::memcpy(d, &head, sizeof head);
    std::memcpy(d + count - sizeof tail, &tail, sizeof tail);
}

[[gnu::noinline]] void MoveBytes(void* to, const void* from, ULONG count)
{
    BYTE* d = static_cast<BYTE*>(to);
    const BYTE* s = static_cast<const BYTE*>(from);
    if (count > 16)
        std::memmove(d, s, count);
    else if (count >= 8)
        MoveEnds<std::uint64_t>(d, s, count);
    else if (count >= 4)
        MoveEnds<std::uint32_t>(d, s, count);
    else if (count >= 2)
        MoveEnds<std::uint16_t>(d, s, count);
    else if (count)
        *d = *s;
}

[[gnu::noinline]] void CallMemmove(void* to, const void* from, ULONG count)
{
    std::memmove(to, from, count);
}

// 4 Mi copies of `count` bytes, or of 1 to 16 bytes in a mixed order when `count` is 0.
void ShortCopies(qbench::Table& table, ULONG count)
{
    const ULONG kCopies = 4u << 20;
    std::vector<ULONG> counts(4096);
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = count ? count : 1 + static_cast<ULONG>((i * 7 + (i >> 4)) % 16);
    std::vector<BYTE> from(4096 + 16, 0x5A);
    std::vector<BYTE> to(4096 + 16);
    const auto run = [&](void (*move)(void*, const void*, ULONG)) {
        return [&, move] {
            unsigned sum = 0;
            for (ULONG i = 0; i < kCopies; ++i) {
                const std::size_t at = i % counts.size();
                move(to.data() + at, from.data() + at, counts[at]);
                sum += to[at];
            }
            qbench::Consume(sum);
        };
    };
    const std::string what = count ? std::to_string(count) + "-byte" : "1- to 16-byte";
    Row(table, what + " copies x 4Mi, hand-written (MoveBytes)", run(MoveBytes), "memmove", run(CallMemmove));
}

}  // namespace

// "cursors" as the argument runs the cursors' table alone.
int main(int argc, char** argv)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (argc == 2 && std::strcmp(argv[1], "cursors") == 0) {
        Cursors();
        CoUninitialize();
        return 0;
    }
    std::vector<BYTE> data(kTotal);
    for (ULONG i = 0; i < kTotal; ++i)
        data[i] = static_cast<BYTE>(i * 13 + (i >> 12));
    std::vector<BYTE> target(kTotal, 1);
    const std::function<void()> copyAll = [&] {
        std::memcpy(target.data(), data.data(), kTotal);
        qbench::Consume(target[kTotal / 2]);
    };

    const ExportedMembers exported;
    if (!exported.e.Found()) {
        std::fprintf(stderr, "Quorvex.dll does not export the typed members of CStream\n");
        return 1;
    }
    {
        qbench::Table table("Memory streams: 64 MiB written, then read back in 4 KiB reads");
        SmallWrites(table, data.data());
        KeptPageWrites(table);
        ChunkWrites(table, data.data(), copyAll);
        ChunkReads(table, data.data(), copyAll);
        DefaultStep(table, data.data(), target.data());
    }
    {
        qbench::Table table("Memory streams: typed access value by value, 16 MiB");
        const InlineMembers inlined;
        FreshTypedWrites(table, inlined);
        FreshTypedWrites(table, exported);
        table.Row("page commits alone, " + MiB(kTyped), qbench::Median([] { CommitPages(kTyped); }),
                  "vector push_back from empty", qbench::Median([] { PushFresh<unsigned char>(kTyped); }));
        WarmTypedAccess(table, inlined);
        WarmTypedAccess(table, exported);
        RangeAccess<4>(table);
        RangeAccess<16>(table);
    }
    {
        qbench::Table table("Memory streams: copies of 1 to 16 bytes, hand-written against memmove");
        for (ULONG count : {0ul, 1ul, 4ul, 8ul, 16ul})
            ShortCopies(table, count);
    }
    Cursors();
    CoUninitialize();
    return 0;
}
