// A host that includes a standard header (QUORVEX_PACKED_HEADER) under a
// #pragma pack(1) of its own, and the library after it.
#pragma pack(push, 1)
#include QUORVEX_PACKED_HEADER
#pragma pack(pop)
#include "quorvex.h"
int main() { return fnQuorvex() == 42 ? 0 : 1; }
