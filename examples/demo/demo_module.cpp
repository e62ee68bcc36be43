#include "demo.h"
#include "quorvex_module.h"

#include <cstdio>

static void Run()
{
    CQuorvex sample;
    CQuorvex other;
    other = sample;
    std::printf("fnQuorvex() = %d, nQuorvex at load = %d\n", fnQuorvex(), nQuorvex);
}

static DemoSection section(QUORVEX_DEMO_ORDER, "module", &Run);
