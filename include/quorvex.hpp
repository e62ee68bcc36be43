/// @file quorvex.hpp
/// Every header of the layer `namespace quorvex`, and with them every fixed header.
#ifndef QUORVEX_HPP
#define QUORVEX_HPP

#include "quorvex.h"
#include "quorvex/commandset.hpp"
#include "quorvex/stream.hpp"
#include "quorvex/string.hpp"
#include "quorvex/array.hpp"
#include "quorvex/scale.hpp"
#include "quorvex/system.hpp"

#endif
