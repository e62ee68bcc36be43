/// @file quorvex.h
/// Every public header of Quorvex.dll in one include.
#ifndef QUORVEX_H
#define QUORVEX_H

#include "quorvex_module.h"
#include "quorvex_commandset.h"
#include "quorvex_stream.h"
#include "quorvex_string.h"
#include "quorvex_array.h"
#include "quorvex_scale.h"
#include "quorvex_system.h"

#endif
