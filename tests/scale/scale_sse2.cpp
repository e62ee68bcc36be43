// Compiled with SSE2 arithmetic: every conversion of the header is inline here.
#include "scale_ways.h"

static_assert(QUORVEX_SCALE_DOUBLE_HERE, "this file is compiled with -msse2 -mfpmath=sse");

namespace qtest {

std::vector<ScaleWay> Sse2HostWays()
{
    return {MemberCalls("SSE2 host"), MemberPointerCalls("SSE2 host, out of line")};
}

}  // namespace qtest
