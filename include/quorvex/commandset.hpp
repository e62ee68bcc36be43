/// @file quorvex/commandset.hpp
/// Command sets for C++17 hosts: views in, optional answers out.
#ifndef QUORVEX_COMMANDSET_HPP
#define QUORVEX_COMMANDSET_HPP

#include "quorvex/config.hpp"
#include "quorvex_commandset.h"

#endif
