// quorvex.h - every public header of Quorvex.dll in one include.
#ifndef QUORVEX_H
#define QUORVEX_H

#include "quorvex_module.h"

#endif
