// Built against the installed package only; prints a line per family it uses.
#include "quorvex.h"

#include <cstdio>

int main()
{
    std::printf("fnQuorvex() = %d\n", fnQuorvex());
    return fnQuorvex() == 42 ? 0 : 1;
}
