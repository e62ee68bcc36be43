// A host that includes the layer first.
#include "quorvex.hpp"
int main() { return fnQuorvex() == 42 ? 0 : 1; }
