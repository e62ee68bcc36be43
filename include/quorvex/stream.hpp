/// @file quorvex/stream.hpp
/// Memory streams for C++17 hosts: owning pointers and cursors.
#ifndef QUORVEX_STREAM_HPP
#define QUORVEX_STREAM_HPP

#include "quorvex/config.hpp"
#include "quorvex_stream.h"

#endif
