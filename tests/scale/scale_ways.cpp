#include "scale_ways.h"

#include "exported_scale.h"

static_assert(QUORVEX_SCALE_X87_HERE, "this file is compiled with the default x87 arithmetic");

namespace qtest {

namespace {

// At namespace scope, so the lambdas below need no capture and convert to plain function pointers.
const ExportedScale g_exported;

}  // namespace

std::vector<ScaleWay> ScaleWays()
{
    std::vector<ScaleWay> ways = {MemberCalls("x87 host"), MemberPointerCalls("x87 host, out of line")};
    for (const ScaleWay& way : Sse2HostWays())
        ways.push_back(way);
    for (const ScaleWay& way : DebugHostWays())
        ways.push_back(way);
    if (g_exported.Found()) {
        const ScaleWay exported = {
            "exported copies",
            [](CScale& s, double d) { return g_exported.toScreenDouble(&s, d); },
            [](CScale& s, __int64 ll) { return g_exported.toScreenInteger(&s, ll); },
            [](CScale& s, int n, double& d) { g_exported.toValueDouble(&s, n, d); },
            [](CScale& s, int n, __int64& ll) { g_exported.toValueInteger(&s, n, ll); },
        };
        ways.push_back(exported);
        const ScaleWay earlier = {
            "helpers, as an earlier x87 host calls them",
            [](CScale& s, double d) { return g_exported.toScreenFar(&s, d); },
            [](CScale& s, __int64 ll) { return g_exported.toScreenInteger(&s, ll); },
            [](CScale& s, int n, double& d) { d = g_exported.toValueFar(&s, n); },
            [](CScale& s, int n, __int64& ll) { g_exported.toValueInteger(&s, n, ll); },
        };
        ways.push_back(earlier);
    }
    return ways;
}

}  // namespace qtest
