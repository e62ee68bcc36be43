/// @file quorvex/system.hpp
/// System objects for C++17 hosts: standard locks and names taken as views.
#ifndef QUORVEX_SYSTEM_HPP
#define QUORVEX_SYSTEM_HPP

#include "quorvex/config.hpp"
#include "quorvex_system.h"

#endif
