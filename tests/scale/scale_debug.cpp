// Compiled without optimisation, as a host's debug build is, and first in the
// program, so that the header's out-of-line copies that every unit shares are
// this unit's: the inline code must give its results with nothing kept in registers.
#include "scale_ways.h"

static_assert(QUORVEX_SCALE_X87_HERE, "this file is compiled with the default x87 arithmetic");

namespace qtest {

std::vector<ScaleWay> DebugHostWays()
{
    return {MemberCalls("x87 host, unoptimised"), MemberPointerCalls("x87 host, unoptimised, out of line")};
}

}  // namespace qtest
