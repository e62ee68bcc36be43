/// @file quorvex/scale.hpp
/// A scale set in one line.
#ifndef QUORVEX_SCALE_HPP
#define QUORVEX_SCALE_HPP

#include "quorvex/config.hpp"
#include "quorvex_scale.h"

#endif
