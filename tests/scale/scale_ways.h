// The ways a host reaches CScale's conversions, so that one table of cases runs
// through each: the code of a host built with the default x87 arithmetic (integer
// conversions inline, double ones called in the module), that of a host built with
// SSE2 arithmetic (every conversion inline), and the module's exported copies found
// by name.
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

// The way of a translation unit compiled with -msse2 -mfpmath=sse.
ScaleWay Sse2HostWay();

// Every way: this host's x87 code, the SSE2 host's, the exported copies.
std::vector<ScaleWay> ScaleWays();

}  // namespace qtest

#endif
