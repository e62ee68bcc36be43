/// @file quorvex_module.h
/// The module's own sample exports.
///
/// Quorvex.dll is a class library for 32-bit Windows hosts. Loading it runs
/// nothing of the library's own: its entry function returns TRUE for every
/// reason and the module has no global objects. The three sample exports show
/// that a host links to the module:
/// @code
/// #include "quorvex_module.h"
/// int answer = fnQuorvex();   // 42
/// nQuorvex = 7;               // the module's own variable, 0 at load
/// @endcode
#ifndef QUORVEX_MODULE_H
#define QUORVEX_MODULE_H

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex_export.h"

/// The module's sample class; it has no data and declares no destructor.
class QUORVEX_API CQuorvex {
public:
    /// Does nothing.
    CQuorvex();
    /// Copies nothing; returns this object.
    CQuorvex& operator=(const CQuorvex&);
};

/// An exported variable; 0 when the module is loaded. No library code touches it.
extern QUORVEX_API int nQuorvex;

/// Returns 42.
QUORVEX_API int fnQuorvex();

#pragma pack(pop)

#endif
