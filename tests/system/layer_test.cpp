// The layer over the fixed classes of this family, as a C++20 host uses it.
#include "quorvex/system.hpp"

static_assert(QUORVEX_HAS_SPAN, "the test programs are C++20 hosts, so they reach the layer's C++20 parts");
