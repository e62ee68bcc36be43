#include "quorvex_scale.h"

#include <cstdio>

int main()
{
    // [CScale]
    CScale axis;  // the constructor sets nothing: set the fields you use
    axis.m_dMin = 0.0;
    axis.m_dMax = 100.0;
    axis.m_nScreenMin = 400;  // screen y grows downwards
    axis.m_nScreenMax = 0;

    int y = axis.ToScreen(25.0);  // 300: multiply, then divide, then truncate toward zero
    double value = 0.0;
    axis.ToValue(y, value);  // 25.0
    // [CScale]
    std::printf("25 -> %d -> %g\n", y, value);
    return y == 300 && value == 25.0 ? 0 : 1;
}
