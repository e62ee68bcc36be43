// What the scale's two benchmark programs share (one built with SSE2 arithmetic,
// one with the compiler's default x87 arithmetic): the loops that time a
// conversion over a vector of values, the scale and the values.
#ifndef QUORVEX_BENCH_SCALE_LOOPS_H
#define QUORVEX_BENCH_SCALE_LOOPS_H

#include "exported_scale.h"
#include "harness.h"
#include "quorvex_scale.h"

#include <functional>
#include <vector>

namespace qbench {

const int kScalePasses = 10;

// The sum of `convert` over every value, kScalePasses times.
template <class T, class Convert>
std::function<void()> Loop(const std::vector<T>& values, Convert convert)
{
    return [&values, convert] {
        int sum = 0;
        for (int pass = 0; pass < kScalePasses; ++pass)
            for (T v : values)
                sum += convert(v);
        Consume(sum);
    };
}

// `convert` of every value stored into `out`, kScalePasses times: the shape of a
// host that converts an array of values into an array of coordinates. The int
// stores may alias the scale's int fields, so the loop reads them again for
// every value, as it does for a scale that lives in memory.
template <class T, class Convert>
std::function<void()> StoringLoop(const std::vector<T>& values, std::vector<int>& out, Convert convert)
{
    return [&values, &out, convert] {
        for (int pass = 0; pass < kScalePasses; ++pass)
            for (size_t i = 0; i < values.size(); ++i)
                out[i] = convert(values[i]);
        Consume(out.back());
    };
}

// The scale that both programs time: values from -250 to 750 (and 64-bit values
// a billion times those) on the screen from 20 to 1900.
inline CScale BenchScale()
{
    CScale s;
    s.m_dMin = -250.0;
    s.m_dMax = 750.0;
    s.m_llMin = -250000000000LL;
    s.m_llMax = 750000000000LL;
    s.m_nScreenMin = 20;
    s.m_nScreenMax = 1900;
    return s;
}

const int kScaleValues = 1000000;

// Values from a little below the range to a little beyond it.
inline std::vector<double> BenchDoubles()
{
    std::vector<double> values(kScaleValues);
    for (int i = 0; i < kScaleValues; ++i)
        values[i] = -300.0 + i * 0.0011;
    return values;
}

inline std::vector<__int64> BenchIntegers()
{
    std::vector<__int64> values(kScaleValues);
    for (int i = 0; i < kScaleValues; ++i)
        values[i] = -300000000000LL + i * 1100000LL;
    return values;
}

}  // namespace qbench

#endif
