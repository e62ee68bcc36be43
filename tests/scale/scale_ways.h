// The ways a host reaches CScale's conversions, so that one table of cases runs
// through each: the code of a host built with the default x87 arithmetic (whose
// double conversions run in the SSE2 instructions that the header writes out)
// and that of a host built with SSE2 arithmetic (which the compiler makes of the
// header's expressions), each inline and through out-of-line copies, the
// module's exported copies found by name, and its double helpers as a host built
// with an earlier header calls them for every value.
#ifndef QUORVEX_TESTS_SCALE_WAYS_H
#define QUORVEX_TESTS_SCALE_WAYS_H

#include "quorvex_scale.h"

#include <vector>

namespace qtest {

struct ScaleWay {
    const char* name;
    int (*toScreenDouble)(CScale&, double);
    int (*toScreenInteger)(CScale&, __int64);
    void (*toValueDouble)(CScale&, int, double&);
    void (*toValueInteger)(CScale&, int, __int64&);
};

// The ways of a translation unit compiled with -msse2 -mfpmath=sse.
std::vector<ScaleWay> Sse2HostWays();
// The ways of a translation unit compiled without optimisation.
std::vector<ScaleWay> DebugHostWays();

namespace {

// The members as the including translation unit calls them: inline where its
// arithmetic lets the header define them, imported otherwise. Each unit keeps a
// copy of its own, compiled with its own flags.
inline ScaleWay MemberCalls(const char* name)
{
    ScaleWay way = {
        name,
        [](CScale& s, double d) { return s.ToScreen(d); },
        [](CScale& s, __int64 ll) { return s.ToScreen(ll); },
        [](CScale& s, int n, double& d) { s.ToValue(n, d); },
        [](CScale& s, int n, __int64& ll) { s.ToValue(n, ll); },
    };
    return way;
}

// The members called through pointers, which make the unit emit out-of-line
// copies of its own; the linker keeps one of each unit's copies.
inline ScaleWay MemberPointerCalls(const char* name)
{
    static int (CScale::*volatile toScreenDouble)(double) = &CScale::ToScreen;
    static int (CScale::*volatile toScreenInteger)(__int64) = &CScale::ToScreen;
    static void (CScale::*volatile toValueDouble)(int, double&) = &CScale::ToValue;
    static void (CScale::*volatile toValueInteger)(int, __int64&) = &CScale::ToValue;
    ScaleWay way = {
        name,
        [](CScale& s, double d) { return (s.*toScreenDouble)(d); },
        [](CScale& s, __int64 ll) { return (s.*toScreenInteger)(ll); },
        [](CScale& s, int n, double& d) { (s.*toValueDouble)(n, d); },
        [](CScale& s, int n, __int64& ll) { (s.*toValueInteger)(n, ll); },
    };
    return way;
}

}  // namespace

// Every way: this host's x87 code, the SSE2 host's, the exported copies and helpers.
std::vector<ScaleWay> ScaleWays();

}  // namespace qtest

#endif
