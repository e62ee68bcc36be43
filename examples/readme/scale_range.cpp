#include "quorvex/scale.hpp"

#include <cstdio>

int main()
{
    // [make_scale]
    CScale axis = quorvex::make_scale(0.0, 100.0, 400, 0);  // values 0 to 100 onto screen y 400 to 0
    int y = axis.ToScreen(25.0);                            // 300
    // [make_scale]
    std::printf("25 -> %d\n", y);
    return y == 300 ? 0 : 1;
}
