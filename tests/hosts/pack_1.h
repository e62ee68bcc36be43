// Included before every file of the packed layout checks: GoogleTest, the
// system and the standard headers come first, under their own packing, and the
// library's headers then meet a host's #pragma pack(1).
#include "test_support.h"
#pragma pack(1)
