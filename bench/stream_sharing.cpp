// The cost of copying and releasing a CStream whose area other copies share,
// with few and with many shared areas alive: the module lists the users of each
// shared area in a table keyed by base, so the cost should not grow with their
// number. The peer is the standard hash set doing the same bookkeeping.
#include "harness.h"
#include "quorvex_stream.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const int kOperations = 200000;
// A stride that visits the areas in an order with no locality.
const std::size_t kStride = 7919;

// `count` streams with an area each, and a copy of each kept alive, so that
// `count` shared areas are listed.
class SharedAreas {
public:
    explicit SharedAreas(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            CStream* source = new CStream(0, 4096);
            source->AddRef();
            source->Write(static_cast<unsigned char>(i));
            CStream* copy = new CStream(*source);
            copy->AddRef();
            m_streams.push_back(source);
            m_streams.push_back(copy);
        }
    }
    ~SharedAreas()
    {
        for (CStream* s : m_streams)
            s->Release();
    }
    SharedAreas(const SharedAreas&) = delete;
    SharedAreas& operator=(const SharedAreas&) = delete;

    std::size_t Count() const { return m_streams.size() / 2; }
    const CStream& Source(std::size_t i) const { return *m_streams[2 * i]; }
    bool AllHaveAreas() const
    {
        for (const CStream* s : m_streams) {
            if (!s->m_pBuf)
                return false;
        }
        return true;
    }

private:
    std::vector<CStream*> m_streams;
};

// One copy of a shared stream made and let go, kOperations times.
void CopyAndRelease(const SharedAreas& areas)
{
    std::size_t at = 0;
    for (int k = 0; k < kOperations; ++k) {
        at = (at + kStride) % areas.Count();
        const CStream copy(areas.Source(at));
        qbench::Consume(copy.m_pBuf);
    }
}

// The same bookkeeping in a standard hash set: the set holds an entry for each of
// the streams above, and each operation adds one and takes it out again.
void InsertAndErase(std::unordered_set<std::uint64_t>& set, std::size_t count)
{
    std::size_t at = 0;
    for (int k = 0; k < kOperations; ++k) {
        at = (at + kStride) % count;
        const std::uint64_t key = (std::uint64_t(at) << 32) | 0xFFFFFFFFu;
        set.insert(key);
        set.erase(key);
    }
    qbench::Consume(set.size());
}

std::string Areas(std::size_t count)
{
    char text[64];
    std::snprintf(text, sizeof text, "%zu shared areas", count);
    return text;
}

}  // namespace

int main()
{
    qbench::Table table("CStream copies: copy and release with many shared areas alive");
    // Each area is a reservation of its own, at least 64 KiB of address space: a
    // 32-bit process holds about 30,000 of them.
    const std::size_t counts[] = {1000, 16000};
    double first = 0.0;
    for (std::size_t count : counts) {
        SharedAreas areas(count);
        if (!areas.AllHaveAreas()) {
            table.Note("not enough address space for " + Areas(count));
            continue;
        }
        std::unordered_set<std::uint64_t> set;
        for (std::size_t i = 0; i < 2 * count; ++i)
            set.insert(i);
        const qbench::Times t = qbench::Alternating([&] { CopyAndRelease(areas); },
                                                    [&] { InsertAndErase(set, count); }, 5);
        table.Row("copy + release x 200,000, " + Areas(count), t.library,
                  "unordered_set insert + erase, " + std::to_string(2 * count) + " entries", t.peer);
        if (first == 0.0) {
            first = t.library;
        } else {
            table.Row("copy + release x 200,000, " + Areas(count), t.library,
                      "the same with " + Areas(counts[0]), first, 2.0);
        }
    }
    return 0;
}
