// CScale's conversions in a host built with the compiler's default x87
// arithmetic, where the header runs the double ones in SSE2 instructions that
// it writes out: against the call of the module's copy that such a host made
// before, and the 64-bit one against its expression written out.
#include "scale_loops.h"

#include <cstdio>

static_assert(QUORVEX_SCALE_X87_HERE, "this file is built with the default x87 arithmetic");

int main()
{
    CScale s = qbench::BenchScale();
    const std::vector<double> doubles = qbench::BenchDoubles();
    const std::vector<__int64> integers = qbench::BenchIntegers();
    const qtest::ExportedScale exported;
    if (!exported.Found()) {
        std::fprintf(stderr, "the module exports no copies of the CScale conversions\n");
        return 1;
    }
    const int kRuns = 7;
    qbench::Table table("CScale in a host built for x87, 10,000,000 values");
    qbench::Times t = qbench::Alternating(
        qbench::Loop(doubles, [&s](double v) { return s.ToScreen(v); }),
        qbench::Loop(doubles, [&s, &exported](double v) { return exported.toScreenDouble(&s, v); }), kRuns);
    table.Row("ToScreen(double), x87 host, inline", t.library, "exported copy", t.peer, 0.75);
    std::vector<int> screens(doubles.size());
    for (size_t i = 0; i < screens.size(); ++i)
        screens[i] = s.m_nScreenMin + static_cast<int>(i % 2000);
    t = qbench::Alternating(qbench::Loop(screens,
                                         [&s](int n) {
                                             double v;
                                             s.ToValue(n, v);
                                             return static_cast<int>(v > 300.0);
                                         }),
                            qbench::Loop(screens,
                                         [&s, &exported](int n) {
                                             double v;
                                             exported.toValueDouble(&s, n, v);
                                             return static_cast<int>(v > 300.0);
                                         }),
                            kRuns);
    table.Row("ToValue(int, double&), x87 host, inline", t.library, "exported copy", t.peer);
    std::vector<int> out(integers.size());
    t = qbench::Alternating(
        qbench::StoringLoop(integers, out, [&s](__int64 v) { return s.ToScreen(v); }),
        qbench::StoringLoop(integers, out,
                            [&s](__int64 v) {
                                return s.m_nScreenMin +
                                       static_cast<int>(static_cast<__int64>(s.m_nScreenMax - s.m_nScreenMin) *
                                                        (v - s.m_llMin) / (s.m_llMax - s.m_llMin));
                            }),
        kRuns);
    table.Row("ToScreen(__int64), x87 host, into an array", t.library, "inline expression, into an array",
              t.peer);
    return 0;
}
