/*
 * Calls fnQuorvex() and exits with 0 only when it returns 42.
 */
#include "quorvex_module.h"

#include <cstdio>

int main()
{
    // [fnQuorvex]
    int answer = fnQuorvex();  // 42
    // [fnQuorvex]
    std::printf("Quorvex answers %d\n", answer);
    return answer == 42 ? 0 : 1;
}
