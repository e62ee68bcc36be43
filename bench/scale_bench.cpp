// CScale::ToScreen against the same expression written inline: the double and the
// integer conversion, each as the header defines it inline and as the module's
// exported copy called out of line. This program is built with SSE2 arithmetic;
// bench_scale_x87 times a host built for x87.
#include "scale_loops.h"

#include <cstdio>
#include <functional>
#include <vector>

static_assert(QUORVEX_SCALE_DOUBLE_HERE, "the benchmark is built with -msse2 -mfpmath=sse");

namespace {

using qbench::kScalePasses;
using qbench::Loop;

// The same sum with the loop kept scalar, for a peer that the compiler would
// otherwise turn into vector instructions, two values at a time.
#if defined(__clang__)
template <class T, class Convert>
std::function<void()> ScalarLoop(const std::vector<T>& values, Convert convert)
{
    return [&values, convert] {
        int sum = 0;
        for (int pass = 0; pass < kScalePasses; ++pass) {
#pragma clang loop vectorize(disable) interleave(disable)
            for (T v : values)
                sum += convert(v);
        }
        qbench::Consume(sum);
    };
}
#else
template <class T, class Convert>
[[gnu::optimize("no-tree-vectorize")]] void ScalarSum(const std::vector<T>& values, Convert convert)
{
    int sum = 0;
    for (int pass = 0; pass < kScalePasses; ++pass)
        for (T v : values)
            sum += convert(v);
    qbench::Consume(sum);
}

template <class T, class Convert>
std::function<void()> ScalarLoop(const std::vector<T>& values, Convert convert)
{
    return [&values, convert] { ScalarSum(values, convert); };
}
#endif

}  // namespace

int main()
{
    CScale s = qbench::BenchScale();
    const std::vector<double> doubles = qbench::BenchDoubles();
    const std::vector<__int64> integers = qbench::BenchIntegers();
    const int kValues = static_cast<int>(doubles.size());
    // Products of the span and the distance beyond 64 bits: the exact path in 96 bits.
    CScale wide = s;
    wide.m_llMin = -(1LL << 62);
    wide.m_llMax = 1LL << 62;
    std::vector<__int64> wideIntegers(kValues);
    for (int i = 0; i < kValues; ++i)
        wideIntegers[i] = -(1LL << 62) + i * 9223372036854LL;

    const qtest::ExportedScale exported;
    if (!exported.Found()) {
        std::fprintf(stderr, "the module exports no copies of the CScale conversions\n");
        return 1;
    }
    const int kRuns = 7;
    qbench::Table table("CScale::ToScreen, 10,000,000 values");

    const auto expression = [&s](double v) {
        return s.m_nScreenMin + static_cast<int>(static_cast<double>(s.m_nScreenMax - s.m_nScreenMin) *
                                                 (v - s.m_dMin) / (s.m_dMax - s.m_dMin));
    };
    const auto doubleExpression = Loop(doubles, expression);
    const auto doubleInline = Loop(doubles, [&s](double v) { return s.ToScreen(v); });
    qbench::Times t = qbench::Alternating(doubleInline, doubleExpression, kRuns);
    table.Row("ToScreen(double), inline", t.library, "inline expression", t.peer, 1.2);
    t = qbench::Alternating(doubleInline, ScalarLoop(doubles, expression), kRuns);
    table.Row("ToScreen(double), inline", t.library, "inline expression, scalar", t.peer);
    t = qbench::Alternating(Loop(doubles, [&s, &exported](double v) { return exported.toScreenDouble(&s, v); }),
                            doubleExpression, kRuns);
    table.Row("ToScreen(double), exported copy", t.library, "inline expression", t.peer);

    const auto integerExpression = Loop(integers, [&s](__int64 v) {
        return s.m_nScreenMin + static_cast<int>(static_cast<__int64>(s.m_nScreenMax - s.m_nScreenMin) *
                                                 (v - s.m_llMin) / (s.m_llMax - s.m_llMin));
    });
    const auto integerInline = Loop(integers, [&s](__int64 v) { return s.ToScreen(v); });
    t = qbench::Alternating(integerInline, integerExpression, kRuns);
    table.Row("ToScreen(__int64), inline", t.library, "inline expression", t.peer, 1.2);
    t = qbench::Alternating(
        Loop(integers, [&s, &exported](__int64 v) { return exported.toScreenInteger(&s, v); }),
        integerExpression, kRuns);
    table.Row("ToScreen(__int64), exported copy", t.library, "inline expression", t.peer);

    // A host that converts an array into an array, with stores that may alias the
    // scale's fields.
    std::vector<int> out(kValues);
    t = qbench::Alternating(
        qbench::StoringLoop(integers, out, [&s](__int64 v) { return s.ToScreen(v); }),
        qbench::StoringLoop(integers, out,
                            [&s](__int64 v) {
                                return s.m_nScreenMin +
                                       static_cast<int>(static_cast<__int64>(s.m_nScreenMax - s.m_nScreenMin) *
                                                        (v - s.m_llMin) / (s.m_llMax - s.m_llMin));
                            }),
        kRuns);
    table.Row("ToScreen(__int64), into an array", t.library, "inline expression, into an array", t.peer, 1.5);

    // Whole values on 0 to 1000 over 0 to 2000: every quotient a whole number,
    // each decided exactly out of line.
    CScale grid = s;
    grid.m_dMin = 0.0;
    grid.m_dMax = 1000.0;
    grid.m_nScreenMin = 0;
    grid.m_nScreenMax = 2000;
    std::vector<double> wholes(kValues);
    for (int i = 0; i < kValues; ++i)
        wholes[i] = i % 1001;
    t = qbench::Alternating(
        Loop(wholes, [&grid](double v) { return grid.ToScreen(v); }),
        ScalarLoop(wholes,
                   [&grid](double v) {
                       return grid.m_nScreenMin +
                              static_cast<int>(static_cast<double>(grid.m_nScreenMax - grid.m_nScreenMin) *
                                               (v - grid.m_dMin) / (grid.m_dMax - grid.m_dMin));
                   }),
        kRuns);
    table.Row("ToScreen(double), whole quotients", t.library, "inline expression, scalar", t.peer);

    // The exact path has no 64-bit expression to compare with: its peer is the
    // fast path on values whose products fit.
    t = qbench::Alternating(Loop(wideIntegers, [&wide](__int64 v) { return wide.ToScreen(v); }), integerInline,
                            kRuns);
    table.Row("ToScreen(__int64), product beyond 64 bits", t.library, "ToScreen, product in 64", t.peer);
    return 0;
}
