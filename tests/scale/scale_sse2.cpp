// Compiled with SSE2 arithmetic: every conversion of the header is inline here.
#include "scale_ways.h"

static_assert(QUORVEX_SCALE_DOUBLE_HERE, "this file is compiled with -msse2 -mfpmath=sse");

namespace qtest {

ScaleWay Sse2HostWay()
{
    ScaleWay way = {
        "SSE2 host",
        [](CScale& s, double d) { return s.ToScreen(d); },
        [](CScale& s, __int64 ll) { return s.ToScreen(ll); },
        [](CScale& s, int n, double& d) { s.ToValue(n, d); },
        [](CScale& s, int n, __int64& ll) { s.ToValue(n, ll); },
    };
    return way;
}

}  // namespace qtest
