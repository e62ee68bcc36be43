// A host that includes the library first.
#include "quorvex.h"
int main() { return fnQuorvex() == 42 ? 0 : 1; }
