// What the two translation units of the scale's benchmark share: the loops that
// time a conversion over a vector of values, and the rows of the unit built with
// the compiler's default x87 arithmetic.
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

// The rows of the translation unit built for x87: the inline conversions of such
// a host against the call of the module's copy that it made before they were inline.
void AddX87HostRows(Table& table, CScale& s, const std::vector<double>& doubles, const qtest::ExportedScale& exported,
                    int runs);
// ToScreen(__int64) of such a host, into an array, against the expression written out there.
void AddX87HostIntegerRows(Table& table, CScale& s, const std::vector<__int64>& integers, int runs);

}  // namespace qbench

#endif
