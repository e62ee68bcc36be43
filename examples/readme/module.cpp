#include "quorvex_module.h"

#include <cstdio>

int main()
{
    std::printf("Quorvex answers %d\n", fnQuorvex());
    return fnQuorvex() == 42 ? 0 : 1;
}
