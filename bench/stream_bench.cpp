// Memory streams: 64 MiB written as 1-byte, 4-byte and 64 KiB writes, then read
// back in 4 KiB reads, against the system's global-memory stream, the shell's
// memory stream, std::vector and plain memcpy, all in this one process. Then the
// typed access that serialisers use, value by value, against std::vector: the
// members that the header defines inline, and the module's own copies of them
// called out of line.
#include "exported_stream.h"
#include "harness.h"
#include "quorvex_stream.h"

#include <objbase.h>
#include <shlwapi.h>

#include <cstring>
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

void WriteBytes(CStream& s, ULONG total)
{
    for (ULONG i = 0; i < total; ++i)
        s.Write(static_cast<unsigned char>(i));
}

void WriteWords(CStream& s, ULONG total)
{
    for (ULONG i = 0; i < total; i += 4)
        s.Write(static_cast<unsigned long>(i));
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

double TimeStream(IStream* (*make)(), const BYTE* data, ULONG total, ULONG chunk, int repetitions)
{
    return qbench::Median(
        [&] {
            IStream* s = make();
            WriteChunks(s, data, total, chunk);
            s->Release();
        },
        repetitions);
}

std::string MiB(ULONG bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

// What a fresh stream spends on its pages alone: `total` bytes committed page by
// page, as the writes grow it, each page touched once.
double CommitPages(ULONG total)
{
    return qbench::Median([&] {
        CStream s(0, kLargeStep);
        const ULONG page = s.m_dwPageSize;
        for (ULONG size = page; size <= total; size += page) {
            s.SetSize(static_cast<unsigned __int64>(size));
            s.m_pBuf[size - 1] = 1;
        }
        qbench::Consume(s.m_nSize);
    });
}

// Writes `total` bytes of 1-byte values through the module's exported member.
void WriteBytesExported(const qtest::ExportedStream& exported, CStream& s, ULONG total)
{
    for (ULONG i = 0; i < total; ++i)
        exported.writeByte(&s, static_cast<unsigned char>(i));
}

// Range Write and Read of `Width` bytes at a time into warm pages, against a host
// that copies as many bytes into and out of a vector (its copies compile inline).
template <ULONG Width>
void RangeAccess(qbench::Table& table, CStream& s, std::vector<unsigned char>& v)
{
    const std::string w = std::to_string(Width) + "-byte ";
    const std::string mib = MiB(kTyped);
    BYTE record[Width] = {};
    qbench::Consume(static_cast<const void*>(record));  // its bytes are unknown to the optimiser
    const double writes = qbench::Median([&] {
        s.Reset(0, 1);
        for (ULONG i = 0; i < kTyped; i += Width)
            s.Write(record, Width, nullptr);
        qbench::Consume(s.m_nEndPos);
    });
    const double vectorWrites = qbench::Median([&] {
        unsigned char* p = v.data();
        for (ULONG i = 0; i < kTyped; i += Width)
            std::memcpy(p + i, record, Width);
        qbench::Consume(p[kTyped - 1]);
    });
    const double reads = qbench::Median([&] {
        s.SeekToBegin();
        unsigned sum = 0;
        for (ULONG i = 0; i < kTyped; i += Width) {
            s.Read(record, Width, nullptr);
            sum += record[Width - 1];
        }
        qbench::Consume(sum);
    });
    const double vectorReads = qbench::Median([&] {
        const unsigned char* p = v.data();
        unsigned sum = 0;
        for (ULONG i = 0; i < kTyped; i += Width) {
            std::memcpy(record, p + i, Width);
            sum += record[Width - 1];
        }
        qbench::Consume(sum);
    });
    table.Row(w + "range Write, warm pages, " + mib, writes, "memcpy into a vector", vectorWrites);
    table.Row(w + "range Read, " + mib, reads, "memcpy out of a vector", vectorReads);
}

// Value-by-value access on 16 MiB: the inline members, the exported ones, and the
// standard container that a host would pick instead.
void TypedAccess(qbench::Table& table)
{
    const qtest::ExportedStream exported;
    const std::string mib = MiB(kTyped);

    // 1-byte writes into a fresh stream: the pages are committed one by one.
    const double freshBytes = qbench::Median([&] {
        CStream s(0, kLargeStep);
        WriteBytes(s, kTyped);
        qbench::Consume(s.m_nEndPos);
    });
    const double freshBytesExported = qbench::Median([&] {
        CStream s(0, kLargeStep);
        WriteBytesExported(exported, s, kTyped);
        qbench::Consume(s.m_nEndPos);
    });
    const double vectorBytes = qbench::Median([&] {
        std::vector<unsigned char> v;
        for (ULONG i = 0; i < kTyped; ++i)
            v.push_back(static_cast<unsigned char>(i));
        qbench::Consume(v.back());
    });
    table.Row("1-byte Write, fresh, 64 MiB step, " + mib, freshBytes, "vector push_back from empty", vectorBytes, 1.0);
    table.Row("1-byte Write, exported, fresh, " + mib, freshBytesExported, "vector push_back from empty", vectorBytes);

    table.Row("page commits alone, " + mib, CommitPages(kTyped), "vector push_back from empty", vectorBytes);

    // 1-byte writes into pages already committed.
    {
        CStream s(0, kLargeStep);
        WriteBytes(s, kTyped);
        std::vector<unsigned char> v;
        v.reserve(kTyped);
        const double warm = qbench::Median([&] {
            s.Reset(0, 1);
            WriteBytes(s, kTyped);
            qbench::Consume(s.m_nEndPos);
        });
        const double warmExported = qbench::Median([&] {
            s.Reset(0, 1);
            WriteBytesExported(exported, s, kTyped);
            qbench::Consume(s.m_nEndPos);
        });
        const double kept = qbench::Median([&] {
            v.clear();
            for (ULONG i = 0; i < kTyped; ++i)
                v.push_back(static_cast<unsigned char>(i));
            qbench::Consume(v.back());
        });
        table.Row("1-byte Write, warm pages, " + mib, warm, "push_back, capacity kept", kept, 1.0);
        table.Row("1-byte Write, exported, warm pages, " + mib, warmExported, "push_back, capacity kept", kept);

        // GetByte over the same bytes, against indexing the vector.
        const double getBytes = qbench::Median([&] {
            s.SeekToBegin();
            unsigned sum = 0;
            for (ULONG i = 0; i < kTyped; ++i)
                sum += s.GetByte(true);
            qbench::Consume(sum);
        });
        const double getBytesExported = qbench::Median([&] {
            s.SeekToBegin();
            unsigned sum = 0;
            for (ULONG i = 0; i < kTyped; ++i)
                sum += exported.getByte(&s, true);
            qbench::Consume(sum);
        });
        const double indexing = qbench::Median([&] {
            unsigned sum = 0;
            for (ULONG i = 0; i < kTyped; ++i)
                sum += v[i];
            qbench::Consume(sum);
        });
        table.Row("GetByte(true), " + mib, getBytes, "vector indexing", indexing, 1.0);
        table.Row("GetByte(true), exported, " + mib, getBytesExported, "vector indexing", indexing);

        // 4-byte reads: always the interface Read.
        const double words = qbench::Median([&] {
            s.SeekToBegin();
            unsigned long sum = 0, value = 0;
            for (ULONG i = 0; i < kTyped; i += 4) {
                s.Read(&value);
                sum += value;
            }
            qbench::Consume(sum);
        });
        const double vectorWords = qbench::Median([&] {
            unsigned long sum = 0, value;
            for (ULONG i = 0; i < kTyped; i += 4) {
                std::memcpy(&value, v.data() + i, 4);
                sum += value;
            }
            qbench::Consume(sum);
        });
        table.Row("Read(unsigned long*), " + mib, words, "reading 4 B out of a vector", vectorWords, 1.5);

        RangeAccess<4>(table, s, v);
        RangeAccess<16>(table, s, v);
    }

    // 2- and 4-byte writes into a fresh stream.
    const double freshChars = qbench::Median([&] {
        CStream s(0, kLargeStep);
        for (ULONG i = 0; i < kTyped; i += 2)
            s.Write(static_cast<wchar_t>(i));
        qbench::Consume(s.m_nEndPos);
    });
    const double freshCharsExported = qbench::Median([&] {
        CStream s(0, kLargeStep);
        for (ULONG i = 0; i < kTyped; i += 2)
            exported.writeChar(&s, static_cast<wchar_t>(i));
        qbench::Consume(s.m_nEndPos);
    });
    const double vectorChars = qbench::Median([&] {
        std::vector<wchar_t> v;
        for (ULONG i = 0; i < kTyped; i += 2)
            v.push_back(static_cast<wchar_t>(i));
        qbench::Consume(v.back());
    });
    table.Row("2-byte Write(wchar_t), fresh, " + mib, freshChars, "vector<wchar_t> push_back", vectorChars, 1.0);
    table.Row("2-byte Write, exported, fresh, " + mib, freshCharsExported, "vector<wchar_t> push_back", vectorChars);

    const double freshWords = qbench::Median([&] {
        CStream s(0, kLargeStep);
        WriteWords(s, kTyped);
        qbench::Consume(s.m_nEndPos);
    });
    const double vectorLongs = qbench::Median([&] {
        std::vector<unsigned long> v;
        for (ULONG i = 0; i < kTyped; i += 4)
            v.push_back(i);
        qbench::Consume(v.back());
    });
    table.Row("4-byte Write(unsigned long), fresh, " + mib, freshWords, "vector<unsigned long> push_back", vectorLongs, 1.5);
}

}  // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::vector<BYTE> data(kTotal);
    for (ULONG i = 0; i < kTotal; ++i)
        data[i] = static_cast<BYTE>(i * 13 + (i >> 12));
    std::vector<BYTE> target(kTotal, 1);
    BYTE buffer[kSmall];

    const double copyLimit = qbench::Median([&] {
        std::memcpy(target.data(), data.data(), kTotal);
        qbench::Consume(target[kTotal / 2]);
    });

    qbench::Table table("Memory streams: 64 MiB written, then read back in 4 KiB reads");

    // 1-byte writes.
    const double bytes = qbench::Median([&] {
        CStream s(0, kLargeStep);
        WriteBytes(s, kTotal);
        qbench::Consume(s.m_nEndPos);
    });
    const double vectorBytes = qbench::Median([&] {
        std::vector<unsigned char> v;
        for (ULONG i = 0; i < kTotal; ++i)
            v.push_back(static_cast<unsigned char>(i));
        qbench::Consume(v.back());
    });
    const double bytesPeer = qbench::Median([&] {
        CStream s(0, kLargeStep);
        WriteBytes(s, kPeerTotal);
        qbench::Consume(s.m_nEndPos);
    });
    const double globalBytes = TimeStream(GlobalStream, data.data(), kPeerTotal, 1, 3);
    const double shellBytes = TimeStream(ShellStream, data.data(), kPeerTotal, 1, 3);
    table.Row("1-byte Write(unsigned char), 64 MiB step", bytes, "vector push_back", vectorBytes, 1.0);
    table.Row("page commits alone, 64 MiB", CommitPages(kTotal), "vector push_back", vectorBytes);
    table.Row("1-byte Write, 64 MiB step, 1 MiB", bytesPeer, "global stream Write 1 B, 1 MiB", globalBytes, 0.2);
    table.Row("1-byte Write, 64 MiB step, 1 MiB", bytesPeer, "SHCreateMemStream 1 B, 1 MiB", shellBytes);

    // 4-byte writes.
    const double words = qbench::Median([&] {
        CStream s(0, kLargeStep);
        WriteWords(s, kTotal);
        qbench::Consume(s.m_nEndPos);
    });
    const double vectorWords = qbench::Median([&] {
        std::vector<unsigned char> v;
        for (ULONG i = 0; i < kTotal; i += 4) {
            const unsigned long value = i;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&value);
            v.insert(v.end(), p, p + 4);
        }
        qbench::Consume(v.back());
    });
    const double vectorPushes = qbench::Median([&] {
        std::vector<unsigned char> v;
        for (ULONG i = 0; i < kTotal; i += 4) {
            v.push_back(static_cast<unsigned char>(i));
            v.push_back(static_cast<unsigned char>(i >> 8));
            v.push_back(static_cast<unsigned char>(i >> 16));
            v.push_back(static_cast<unsigned char>(i >> 24));
        }
        qbench::Consume(v.back());
    });
    const double wordsPeer = qbench::Median([&] {
        CStream s(0, kLargeStep);
        WriteWords(s, kPeerTotal);
        qbench::Consume(s.m_nEndPos);
    });
    const double globalWords = TimeStream(GlobalStream, data.data(), kPeerTotal, 4, 3);
    const double shellWords = TimeStream(ShellStream, data.data(), kPeerTotal, 4, 3);
    table.Row("4-byte Write(unsigned long), 64 MiB step", words, "vector insert 4 B", vectorWords, 1.0);
    table.Row("4-byte Write(unsigned long), 64 MiB step", words, "vector push_back x4", vectorPushes, 1.0);
    table.Row("4-byte Write, 64 MiB step, 1 MiB", wordsPeer, "global stream Write 4 B, 1 MiB", globalWords, 0.2);
    table.Row("4-byte Write, 64 MiB step, 1 MiB", wordsPeer, "SHCreateMemStream 4 B, 1 MiB", shellWords);

    // The same typed writes into memory that is already committed: the cost of the
    // calls alone, against a vector that keeps its capacity.
    {
        CStream s(0, kLargeStep);
        WriteBytes(s, kTotal);
        std::vector<unsigned char> v;
        v.reserve(kTotal);
        const double keptBytes = qbench::Median([&] {
            s.Reset(0, 1);
            WriteBytes(s, kTotal);
            qbench::Consume(s.m_nEndPos);
        });
        const double keptWords = qbench::Median([&] {
            s.Reset(0, 1);
            WriteWords(s, kTotal);
            qbench::Consume(s.m_nEndPos);
        });
        const double keptVector = qbench::Median([&] {
            v.clear();
            for (ULONG i = 0; i < kTotal; ++i)
                v.push_back(static_cast<unsigned char>(i));
            qbench::Consume(v.back());
        });
        table.Row("1-byte Write after Reset(0, 1)", keptBytes, "push_back, capacity kept", keptVector, 1.0);
        table.Row("4-byte Write after Reset(0, 1)", keptWords, "push_back, capacity kept", keptVector);
    }

    // 64 KiB writes: into fresh pages, and into a stream that keeps its pages.
    const double chunks = qbench::Median([&] {
        CStream s(0, kLargeStep);
        WriteChunks(&s, data.data(), kTotal, kBig);
        qbench::Consume(s.m_nEndPos);
    });
    const double freshCopy = qbench::Median([&] {
        void* pages = VirtualAlloc(nullptr, kTotal, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        std::memcpy(pages, data.data(), kTotal);
        qbench::Consume(static_cast<BYTE*>(pages)[kTotal / 2]);
        VirtualFree(pages, 0, MEM_RELEASE);
    });
    CStream kept(0, kLargeStep);
    WriteChunks(&kept, data.data(), kTotal, kBig);
    const double keptChunks = qbench::Median([&] {
        kept.Reset(0, 1);
        WriteChunks(&kept, data.data(), kTotal, kBig);
        qbench::Consume(kept.m_nEndPos);
    });
    const double vectorChunks = qbench::Median([&] {
        std::vector<unsigned char> v;
        for (ULONG done = 0; done < kTotal; done += kBig)
            v.insert(v.end(), data.data() + done, data.data() + done + kBig);
        qbench::Consume(v.back());
    });
    const double chunksPeer = qbench::Median([&] {
        CStream s(0, kLargeStep);
        WriteChunks(&s, data.data(), kChunkPeerTotal, kBig);
        qbench::Consume(s.m_nEndPos);
    });
    table.Row("64 KiB Write, fresh stream, 64 MiB step", chunks, "memcpy into fresh pages", freshCopy, 2.0);
    table.Row("64 KiB Write, fresh stream, 64 MiB step", chunks, "vector insert 64 KiB", vectorChunks);
    table.Row("64 KiB Write after Reset(0, 1)", keptChunks, "memcpy 64 MiB", copyLimit, 2.0);
    table.Row("64 KiB Write, fresh stream, 8 MiB", chunksPeer, "global stream 64 KiB, 8 MiB",
              TimeStream(GlobalStream, data.data(), kChunkPeerTotal, kBig, 3));
    table.Row("64 KiB Write, fresh stream, 8 MiB", chunksPeer, "SHCreateMemStream 64 KiB, 8 MiB",
              TimeStream(ShellStream, data.data(), kChunkPeerTotal, kBig, 3));

    // 4 KiB reads of the whole data.
    {
        CStream s(0, kLargeStep);
        WriteChunks(&s, data.data(), kTotal, kBig);
        const double reads = qbench::Median([&] { ReadChunks(&s, buffer, kTotal); });
        IStream* global = Filled(GlobalStream(), data.data(), kTotal);
        IStream* shell = Filled(ShellStream(), data.data(), kTotal);
        const double vectorReads = qbench::Median([&] {
            for (ULONG done = 0; done < kTotal; done += kSmall)
                std::memcpy(buffer, data.data() + done, kSmall);
            qbench::Consume(buffer[0]);
        });
        table.Row("4 KiB Read", reads, "memcpy 64 MiB", copyLimit, 2.0);
        table.Row("4 KiB Read", reads, "memcpy 4 KiB out of a vector", vectorReads);
        table.Row("4 KiB Read", reads, "global stream Read 4 KiB",
                  qbench::Median([&] { ReadChunks(global, buffer, kTotal); }, 3));
        table.Row("4 KiB Read", reads, "SHCreateMemStream Read 4 KiB",
                  qbench::Median([&] { ReadChunks(shell, buffer, kTotal); }, 3));
        global->Release();
        shell->Release();
    }

    // The default step of 4096 bytes, on less data: each growth past the
    // reservation copies everything written so far.
    const std::string small = MiB(kDefaultStepTotal);
    const double defaultBytes = qbench::Median(
        [&] {
            CStream s;
            WriteBytes(s, kDefaultStepTotal);
            qbench::Consume(s.m_nEndPos);
        },
        3);
    const double vectorSmall = qbench::Median([&] {
        std::vector<unsigned char> v;
        for (ULONG i = 0; i < kDefaultStepTotal; ++i)
            v.push_back(static_cast<unsigned char>(i));
        qbench::Consume(v.back());
    });
    const double defaultChunks = qbench::Median(
        [&] {
            CStream s;
            WriteChunks(&s, data.data(), kDefaultStepTotal, kBig);
            qbench::Consume(s.m_nEndPos);
        },
        3);
    const double copySmall = qbench::Median([&] {
        std::memcpy(target.data(), data.data(), kDefaultStepTotal);
        qbench::Consume(target[0]);
    });
    table.Row("1-byte Write, default step, " + small, defaultBytes, "vector push_back " + small, vectorSmall);
    table.Row("64 KiB Write, default step, " + small, defaultChunks, "memcpy " + small, copySmall);

    TypedAccess(table);

    MoveCounter large(kLargeStep);
    WriteBytes(large, kTotal);
    MoveCounter byDefault(4096);
    WriteBytes(byDefault, kDefaultStepTotal);
    MoveCounter chunked(4096);
    WriteChunks(&chunked, data.data(), kDefaultStepTotal, kBig);
    table.Note("new areas taken (first reservation included): 64 MiB step, 64 MiB of 1-byte writes: " +
               std::to_string(large.moves) + "; default step, " + small + " of 1-byte writes: " +
               std::to_string(byDefault.moves) + ", of 64 KiB writes: " + std::to_string(chunked.moves));
    table.Note("the default step moves the data once per two pages of 1-byte writes (8192 times for "
               "64 MiB), copying everything written so far each time");
    CoUninitialize();
    return 0;
}
