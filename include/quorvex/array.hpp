/// @file quorvex/array.hpp
/// The five arrays as ranges: range-for, the standard algorithms, spans under C++20.
#ifndef QUORVEX_ARRAY_HPP
#define QUORVEX_ARRAY_HPP

#include "quorvex/config.hpp"
#include "quorvex_array.h"

#endif
