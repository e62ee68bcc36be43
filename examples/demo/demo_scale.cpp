#include "demo.h"
#include "quorvex_scale.h"

#include <cstdio>

static void Run()
{
    CScale axis;
    axis.m_dMin = 0.0;
    axis.m_dMax = 100.0;
    axis.m_llMin = 0;
    axis.m_llMax = 1000;
    axis.m_nScreenMin = 400;
    axis.m_nScreenMax = 0;
    double value = 0;
    axis.ToValue(300, value);
    __int64 count = 0;
    axis.ToValue(100, count);
    std::printf("values 0..100 on screen 400..0: ToScreen(25.0) = %d, ToScreen(0.1) = %d, "
                "ToValue(300) = %g\n",
                axis.ToScreen(25.0), axis.ToScreen(0.1), value);
    std::printf("integers 0..1000: ToScreen(999) = %d, ToValue(100) = %lld\n",
                axis.ToScreen(static_cast<__int64>(999)), static_cast<long long>(count));
}

static DemoSection section(QUORVEX_DEMO_ORDER, "scale", &Run);
