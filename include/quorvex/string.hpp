/// @file quorvex/string.hpp
/// Strings for C++17 hosts: views in and out, checked formatting.
#ifndef QUORVEX_STRING_HPP
#define QUORVEX_STRING_HPP

#include "quorvex/config.hpp"
#include "quorvex_string.h"

#endif
