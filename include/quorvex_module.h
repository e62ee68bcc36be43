/// @file quorvex_module.h
/// The module's own sample exports: CQuorvex, nQuorvex and fnQuorvex.
///
/// Quorvex.dll is a class library for 32-bit Windows hosts. Loading it runs
/// nothing of the library's own: its entry function returns TRUE for every
/// reason and the module has no global objects. The three sample exports show
/// that a host links to the module:
/// @snippet module.cpp fnQuorvex
/// @difference Export table, data
/// - Contract: The only exported data are `nQuorvex` and the interface tables of `CStream` and `CStreamX`.
/// - Quorvex: The type information of `CStream` and `CStreamX` is exported too, whichever compiler built the
///   module (clang before version 15 by a linker directive): both builds export the same names.
/// - Why: GCC exports it with the interface table of every exported class and cannot leave it out; a host
///   linked against either build's import library runs with either module.
/// - Host: Nothing: a host linked against either build's import library runs with either module.
#ifndef QUORVEX_MODULE_H
#define QUORVEX_MODULE_H

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex_export.h"

/// The module's sample class; it has no data and declares no destructor.
class QUORVEX_API CQuorvex {
public:
    /// @name Construction and assignment
    /// @{

    /// The class has no data: constructing an object and assigning one set nothing.
    CQuorvex();
    CQuorvex& operator=(const CQuorvex&);
    /// @}
};

/// An exported variable; 0 when the module is loaded. No library code touches it.
extern QUORVEX_API int nQuorvex;

/// Returns 42.
QUORVEX_API int fnQuorvex();

#pragma pack(pop)

#endif
