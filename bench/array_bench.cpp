// Appending to a typed array, whose buffer grows linearly by m_nGrowStep,
// against std::vector, which grows by a factor.
#include "harness.h"
#include "quorvex_array.h"

#include <string>
#include <functional>
#include <vector>

namespace {

void BenchAppend(qbench::Table& table, int count, int step, int repetitions)
{
    auto time = [repetitions](const std::function<void()>& work) {
        // Without repetitions one timed run, for work too slow to repeat under Wine.
        return repetitions > 0 ? qbench::Median(work, repetitions) : qbench::Seconds(work);
    };
    double library = time([&] {
        CIntArray a;
        a.m_nGrowStep = step;
        for (int i = 0; i < count; ++i)
            a.Append(i);
        qbench::Consume(a.m_nCapacity);
    });
    double peer = time([&] {
        std::vector<int> v;
        for (int i = 0; i < count; ++i)
            v.push_back(i);
        qbench::Consume(v.back());
    });
    table.Row("Append x " + std::to_string(count) + ", step " + std::to_string(step), library,
              "std::vector<int>::push_back", peer);
}

}  // namespace

int main()
{
    qbench::Table table("CIntArray::Append");
    BenchAppend(table, 100000, 100, 5);
    BenchAppend(table, 1000000, 100, 0);
    BenchAppend(table, 100000, 100000, 5);
    BenchAppend(table, 1000000, 100000, 5);
    table.Note("1,000,000 with step 100: one run each, no warm-up (about 15 s under Wine)");
    table.Note("each growth copies the whole buffer: n elements cost about n*n/(2*step) copies");
    return 0;
}
