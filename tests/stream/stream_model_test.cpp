// Random operation sequences on CStream against a reference model of the storage
// and access rules: positions, ends, committed and reserved pages, where the data
// lies, and every committed byte are compared after each operation. The members
// that the header defines inline run once as the host compiled them and once as
// the module exports them.
#include "quorvex_stream.h"
#include "stream_rules.h"
#include "exported_stream.h"
#include "test_support.h"

#include <cstring>
#include <random>
#include <vector>

using qstream::i64;
using qstream::kAddressLimit;
using qstream::kPage;
using qstream::Large;
using qstream::Resize;
using qstream::u64;
using qstream::ULarge;
using qtest::kPoison;

namespace {

// The storage rules applied to committed bytes kept in a vector; a move is a
// new vector that receives the data up to the end.
class Model {
public:
    // A step of 0 counts as one page. The reservation is initialised before hasArea reads it,
    // since members follow their declaration order. With initial 10000 and step 4096, 10000 / 4096
    // + 1 gives 3 pages reserved and none committed; initial 0 gives no area.
    Model(DWORD initial, DWORD step)
        : reserved(qstream::InitialReservation(initial, step ? step : kPage)), hasArea(reserved != 0),
          m_step(step ? step : kPage)
    {
    }

    // Changes nothing when ResizeFor refuses. Afterwards mem holds exactly the committed bytes,
    // which Write and Compare rely on.
    HRESULT SetSize(u64 n)
    {
        const Resize r = qstream::ResizeFor(n, committed, reserved, hasArea, m_step);
        if (r.kind == Resize::kRefused)
            return STG_E_MEDIUMFULL;
        if (r.kind == Resize::kMove) {
            std::vector<BYTE> fresh(static_cast<size_t>(r.pages) * kPage, 0);
            // Bytes past the end are not carried over, so they read as zero in the new area. With
            // an end of 0 there may be no old data to copy from.
            if (end)
                std::memcpy(fresh.data(), mem.data(), static_cast<size_t>(end));
            mem.swap(fresh);
            hasArea = true;
            moved = true;
        }
        committed = r.pages;
        reserved = r.reserved;
        // Cutting the vector on a shrink and filling with zeros on growth makes a page that was
        // decommitted and committed again read as zero.
        mem.resize(static_cast<size_t>(Size()), 0);
        // The end comes down only when the page count falls. With one page and the end at 200,
        // SetSize(100) still needs one page and leaves the end at 200; SetSize(0) sets it to 0.
        if (r.kind == Resize::kShrink && end > n)
            end = n;
        return S_OK;
    }

    // Grows through SetSize, so a refused size leaves position, end and bytes as they were. With
    // one page and the position at 4090, 10 bytes need 4100 and commit a second page.
    HRESULT Write(const BYTE* data, ULONG cb)
    {
        u64 newPos = pos + cb;
        if (newPos > Size()) {
            HRESULT hr = SetSize(newPos);
            if (FAILED(hr))
                return hr;
        }
        std::memcpy(mem.data() + pos, data, cb);
        pos = newPos;
        if (pos > end)
            end = pos;
        return S_OK;
    }

    HRESULT Read(BYTE* out, ULONG cb, ULONG* got)
    {
        // The position can lie past the end after a shrink or SetEndPos, so that is tested before
        // the subtraction, which would wrap. Position 10, end 12 and cb 4 give 2 bytes and S_OK;
        // no bytes, also for cb 0, give S_FALSE and leave the output untouched.
        u64 n = pos >= end ? 0 : (pos + cb > end ? end - pos : cb);
        *got = static_cast<ULONG>(n);
        if (!n)
            return S_FALSE;
        std::memcpy(out, mem.data() + pos, static_cast<size_t>(n));
        pos += n;
        return S_OK;
    }

    HRESULT Seek(i64 d, DWORD origin, u64* newPos)
    {
        i64 target;
        if (origin == STREAM_SEEK_SET) {
            // An offset from the beginning is taken as unsigned, so -1 is a huge value and lands
            // on the end, while -1 from position 0 with STREAM_SEEK_CUR lands on 0.
            u64 t = static_cast<u64>(d);
            target = static_cast<i64>(t > end ? end : t);
        } else if (origin == STREAM_SEEK_CUR || origin == STREAM_SEEK_END) {
            target = static_cast<i64>(origin == STREAM_SEEK_CUR ? pos : end) + d;
            if (target < 0)
                target = 0;
            if (static_cast<u64>(target) > end)
                target = static_cast<i64>(end);
        } else {
            return STG_E_INVALIDFUNCTION;
        }
        pos = static_cast<u64>(target);
        *newPos = pos;
        return S_OK;
    }

    void SetEndPos(DWORD e)
    {
        // An end equal to the size asks for one byte more, so the stream gets a spare page: with
        // 4096 bytes committed, an end of 4096 commits a second page, and an end of 0 without
        // pages commits the first.
        if (e >= Size())
            SetSize(e == Size() ? e + 1ull : e);
        // A refused SetSize leaves the size too small, and then the end stays where it was.
        if (e <= Size())
            end = e;
    }

    // Position and end are 0 before SetSize runs, so a move copies nothing. Without keep the page
    // counts are 0 too, so Reset(0, 0) leaves the stream without an area.
    HRESULT Reset(DWORD size, int keep)
    {
        pos = end = 0;
        if (!keep) {
            hasArea = false;
            mem.clear();
            committed = reserved = 0;
        }
        return qstream::ResetSetsSize(size, keep, committed) ? SetSize(size) : S_OK;
    }

    u64 Size() const { return static_cast<u64>(committed) * kPage; }

    u64 pos = 0, end = 0;
    long committed = 0;
    long reserved;
    bool hasArea;
    bool moved = false;
    std::vector<BYTE> mem;

private:
    u64 m_step;
};

class Runner {
public:
    // With `exported` null the inline members run; otherwise the module's copies.
    Runner(unsigned seed, DWORD initial, DWORD step, const qtest::ExportedStream* exported)
        : m_rng(seed), m_stream(initial, step), m_model(initial, step), m_exported(exported)
    {
    }

    // ASSERT macros leave just the function they stand in, so the loop itself asks for a fatal
    // failure before it goes on.
    void Run(int operations)
    {
        Compare("construction");
        for (int i = 0; i < operations && !testing::Test::HasFatalFailure(); ++i) {
            BYTE* before = m_stream.m_pBuf;
            m_model.moved = false;
            m_freshArea = false;
            Step();
            // A move must change the address and free the old area if there was one; any other
            // operation must keep the address. Reset without keep is exempt, because the area it
            // may reserve can land on the address just released.
            if (!m_freshArea) {
                ASSERT_EQ(m_model.moved, before != m_stream.m_pBuf) << m_what << " at " << i;
                if (m_model.moved && before) {
                    ASSERT_TRUE(qstream::IsFree(before)) << m_what;
                }
            }
            Compare(m_what);
        }
    }

private:
    unsigned char GetByte(bool advance)
    {
        return m_exported ? m_exported->getByte(&m_stream, advance) : m_stream.GetByte(advance);
    }

    u64 Pick(u64 n) { return std::uniform_int_distribution<u64>(0, n - 1)(m_rng); }

    // A distance or size near a place where the rules change.
    u64 Interesting()
    {
        const u64 bases[] = {0,
                             m_model.end,
                             m_model.pos,
                             m_model.Size(),
                             static_cast<u64>(m_model.reserved) * kPage,
                             (Pick(kMaxPages) + 1) * kPage,
                             Pick(kMaxPages * kPage)};
        u64 base = bases[Pick(sizeof bases / sizeof bases[0])];
        // The jitter is -2 to 2, which reaches both sides of a limit: base 4096 gives 4094 to
        // 4098. A sum below zero becomes 0, and the result is capped at 40 pages.
        i64 jitter = static_cast<i64>(Pick(5)) - 2;
        if (jitter < 0 && base < static_cast<u64>(-jitter))
            return 0;
        u64 v = base + jitter;
        return v > kMaxPages * kPage ? kMaxPages * kPage : v;
    }

    void Step()
    {
        HRESULT expected, actual;
        switch (Pick(14)) {
        case 0:
        case 1: {
            ULONG cb = static_cast<ULONG>(Pick(4) == 0 ? Pick(3 * kPage) : Pick(64));
            if (m_model.pos + cb > kMaxPages * kPage)
                cb = 0;
            std::vector<BYTE> data(cb + 1);
            for (BYTE& b : data)
                b = static_cast<BYTE>(m_rng());
            ULONG written = kPoison;
            m_what = "Write(range)";
            expected = m_model.Write(data.data(), cb);
            actual = m_stream.Write(data.data(), cb, &written);
            ASSERT_HR(expected, actual);
            ASSERT_EQ(cb, written);
            break;
        }
        case 2: {
            DWORD v = static_cast<DWORD>(m_rng());
            BYTE bytes[4];
            std::memcpy(bytes, &v, 4);
            unsigned width = static_cast<unsigned>(Pick(4));
            m_what = "typed Write";
            if (width == 0) {
                expected = m_model.Write(bytes, 1);
                actual = m_exported ? m_exported->writeByte(&m_stream, static_cast<unsigned char>(v))
                                    : m_stream.Write(static_cast<unsigned char>(v));
            } else if (width == 1) {
                expected = m_model.Write(bytes, 2);
                actual = m_exported ? m_exported->writeChar(&m_stream, static_cast<wchar_t>(v))
                                    : m_stream.Write(static_cast<wchar_t>(v));
            } else if (width == 2) {
                expected = m_model.Write(bytes, 4);
                actual = m_exported ? m_exported->writeWord(&m_stream, static_cast<unsigned long>(v))
                                    : m_stream.Write(static_cast<unsigned long>(v));
            } else {
                expected = m_model.Write(bytes, 4);
                actual = m_exported ? m_exported->writeUInt(&m_stream, static_cast<unsigned int>(v))
                                    : m_stream.Write(static_cast<unsigned int>(v));
            }
            ASSERT_HR(expected, actual);
            break;
        }
        case 3:
        case 4: {
            ULONG cb = static_cast<ULONG>(Pick(3) == 0 ? Interesting() : Pick(16));
            std::vector<BYTE> want(cb + 1, 0xA5), got(cb + 1, 0xA5);
            ULONG wantCount = 0, gotCount = kPoison;
            m_what = "Read(range)";
            expected = m_model.Read(want.data(), cb, &wantCount);
            actual = m_stream.Read(got.data(), cb, &gotCount);
            ASSERT_HR(expected, actual);
            ASSERT_EQ(wantCount, gotCount);
            ASSERT_EQ(want, got);
            break;
        }
        case 5: {
            BYTE want[4] = {0xA5, 0xA5, 0xA5, 0xA5}, got[4] = {0xA5, 0xA5, 0xA5, 0xA5};
            ULONG count;
            unsigned width = static_cast<unsigned>(Pick(3));
            m_what = "typed Read";
            if (width == 0) {
                expected = m_model.Read(want, 1, &count);
                unsigned char* b = reinterpret_cast<unsigned char*>(got);
                actual = m_exported ? m_exported->readByte(&m_stream, b) : m_stream.Read(b);
            } else if (width == 1) {
                expected = m_model.Read(want, 2, &count);
                wchar_t ch;
                std::memcpy(&ch, got, 2);
                actual = m_exported ? m_exported->readChar(&m_stream, &ch) : m_stream.Read(&ch);
                std::memcpy(got, &ch, 2);
            } else {
                expected = m_model.Read(want, 4, &count);
                unsigned long dw;
                std::memcpy(&dw, got, 4);
                actual = m_exported ? m_exported->readWord(&m_stream, &dw) : m_stream.Read(&dw);
                std::memcpy(got, &dw, 4);
            }
            ASSERT_HR(expected, actual);
            ASSERT_EQ(0, std::memcmp(want, got, 4));
            break;
        }
        case 6:
        case 7: {
            DWORD origin = static_cast<DWORD>(Pick(8) == 0 ? 3 + Pick(3) : Pick(3));
            i64 d = static_cast<i64>(Interesting());
            if (Pick(2))
                d = -d;
            if (Pick(20) == 0)
                d = Pick(2) ? -1 : 0x7FFFFFFF;
            u64 want = 0, got = kPoison;
            const u64 posBefore = m_model.pos;
            expected = m_model.Seek(d, origin, &want);
            if (Pick(2)) {
                m_what = "Seek(interface)";
                ULARGE_INTEGER place = ULarge(kPoison);
                actual = m_stream.Seek(Large(d), origin, &place);
                ASSERT_HR(expected, actual);
                got = place.QuadPart;
                if (FAILED(expected))
                    want = kPoison;
            } else {
                m_what = "Seek(member)";
                m_stream.Seek(static_cast<long>(d), origin, &got);
                if (FAILED(expected))
                    want = 0;
            }
            ASSERT_EQ(want, got);
            if (FAILED(expected)) {
                ASSERT_EQ(posBefore, m_stream.m_nCurPos);
            }
            break;
        }
        case 8: {
            u64 n = Pick(30) == 0 ? kAddressLimit + Pick(3) - 1 : Interesting();
            m_what = "SetSize";
            expected = m_model.SetSize(n);
            actual = Pick(2) ? m_stream.SetSize(n) : m_stream.SetSize(ULarge(n));
            ASSERT_HR(expected, actual);
            break;
        }
        case 9: {
            DWORD e = static_cast<DWORD>(Interesting());
            m_what = "SetEndPos";
            m_model.SetEndPos(e);
            m_stream.SetEndPos(e);
            break;
        }
        case 10: {
            DWORD size = static_cast<DWORD>(Pick(2) ? Interesting() : 0);
            int keep = static_cast<int>(Pick(2));
            m_what = keep ? "Reset(keep)" : "Reset(afresh)";
            m_freshArea = !keep;
            expected = m_model.Reset(size, keep);
            actual = m_stream.Reset(size, keep);
            ASSERT_HR(expected, actual);
            break;
        }
        case 11:
        case 12: {
            bool advance = Pick(2) != 0;
            m_what = "GetByte";
            if (m_model.pos >= m_model.end) {
                int thrown = 0;
                try {
                    GetByte(advance);
                } catch (int e) {
                    thrown = e;
                }
                ASSERT_EQ(-1, thrown);
            } else {
                BYTE want = m_model.mem[static_cast<size_t>(m_model.pos)];
                if (advance)
                    ++m_model.pos;
                ASSERT_EQ(want, GetByte(advance));
            }
            break;
        }
        default: {
            m_what = "accessors";
            ASSERT_EQ(m_model.pos >= m_model.end ? 1 : 0, m_stream.eos());
            if (Pick(2)) {
                m_model.pos = 0;
                m_stream.SeekToBegin();
            } else {
                m_model.pos = m_model.end;
                m_stream.SeekToEnd();
            }
            break;
        }
        }
    }

    void Compare(const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_EQ(m_model.pos, m_stream.m_nCurPos);
        ASSERT_EQ(m_model.end, m_stream.m_nEndPos);
        ASSERT_EQ(m_model.Size(), m_stream.m_nSize);
        ASSERT_EQ(m_model.committed, m_stream.m_nCommittedPages);
        ASSERT_EQ(m_model.reserved, m_stream.m_nReservedPages);
        ASSERT_EQ(m_model.hasArea, m_stream.m_pBuf != nullptr);
        ASSERT_EQ(static_cast<unsigned long>(m_model.pos), m_stream.GetCurPos());
        ASSERT_EQ(static_cast<unsigned long>(m_model.end), m_stream.GetEndPos());
        ASSERT_EQ(static_cast<unsigned long>(m_model.Size()), m_stream.GetSize());
        if (!m_stream.m_pBuf)
            return;
        qstream::Area area = qstream::Probe(m_stream.m_pBuf);
        ASSERT_EQ(m_model.Size(), area.committed);
        ASSERT_EQ(static_cast<u64>(m_model.reserved) * kPage, area.reserved);
        ASSERT_FALSE(area.tailCommitted);
        // Covers the committed bytes past the end too, so stale or uncleared data shows.
        ASSERT_EQ(0, std::memcmp(m_model.mem.data(), m_stream.m_pBuf, m_model.mem.size()));
    }

    static const u64 kMaxPages = 40;
    std::mt19937 m_rng;
    CStream m_stream;
    Model m_model;
    const qtest::ExportedStream* m_exported;
    const char* m_what = "";
    bool m_freshArea = false;
};

}  // namespace

TEST(StreamModel, RandomOperationSequences)
{
    struct Setup {
        DWORD initial, step;
    } setups[] = {{0, 4096},  {10000, 4096}, {0, 0},       {100, 1000}, {5000, 3 * 4096 + 100},
                  {1, 65536}, {0, 6000},     {4096, 4096}, {8192, 4096}};
    const qtest::ExportedStream exported;
    ASSERT_TRUE(exported.Found());
    for (const qtest::ExportedStream* path : {static_cast<const qtest::ExportedStream*>(nullptr), &exported}) {
        for (unsigned seed : {1u, 2u, 3u, 20240601u}) {
            for (const Setup& s : setups) {
                SCOPED_TRACE(testing::Message() << (path ? "exported" : "inline") << " members, seed " << seed
                                                << ", initial " << s.initial << ", step " << s.step);
                Runner runner(seed * 7919u + s.step, s.initial, s.step, path);
                runner.Run(4000);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}
