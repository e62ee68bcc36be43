// The scale's double conversions in a host built with the compiler's default x87
// arithmetic, where the header computes them inline with the x87 unit set to
// double precision.
#include "scale_loops.h"

static_assert(QUORVEX_SCALE_X87_HERE, "this file is built with the default x87 arithmetic");

namespace qbench {

void AddX87HostRows(Table& table, CScale& s, const std::vector<double>& doubles, const qtest::ExportedScale& exported,
                    int runs)
{
    Times t = Alternating(Loop(doubles, [&s](double v) { return s.ToScreen(v); }),
                          Loop(doubles, [&s, &exported](double v) { return exported.toScreenDouble(&s, v); }), runs);
    table.Row("ToScreen(double), x87 host, inline", t.library, "exported copy, from an x87 host", t.peer, 0.75);
    std::vector<int> screens(doubles.size());
    for (size_t i = 0; i < screens.size(); ++i)
        screens[i] = s.m_nScreenMin + static_cast<int>(i % 2000);
    t = Alternating(Loop(screens,
                         [&s](int n) {
                             double v;
                             s.ToValue(n, v);
                             return static_cast<int>(v > 300.0);
                         }),
                    Loop(screens,
                         [&s, &exported](int n) {
                             double v;
                             exported.toValueDouble(&s, n, v);
                             return static_cast<int>(v > 300.0);
                         }),
                    runs);
    table.Row("ToValue(int, double&), x87 host, inline", t.library, "exported copy, from an x87 host", t.peer);
}

void AddX87HostIntegerRows(Table& table, CScale& s, const std::vector<__int64>& integers, int runs)
{
    std::vector<int> out(integers.size());
    const Times t = Alternating(StoringLoop(integers, out, [&s](__int64 v) { return s.ToScreen(v); }),
                                StoringLoop(integers, out, [&s](__int64 v) {
                                    return s.m_nScreenMin
                                           + static_cast<int>(static_cast<__int64>(s.m_nScreenMax - s.m_nScreenMin)
                                                              * (v - s.m_llMin) / (s.m_llMax - s.m_llMin));
                                }),
                                runs);
    table.Row("ToScreen(__int64), x87 host, into an array", t.library, "inline expression, into an array", t.peer);
}

}  // namespace qbench
