#include "quorvex_module.h"

// Starts at zero, having static storage.
int nQuorvex;

CQuorvex::CQuorvex() {}

CQuorvex& CQuorvex::operator=(const CQuorvex&)
{
    return *this;
}

int fnQuorvex()
{
    return 42;
}
