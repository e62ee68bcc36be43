/// @file quorvex_export.h
/// The export macro of Quorvex.dll.
///
/// QUORVEX_API marks each exported class and function: dllexport while the
/// module itself is built (QUORVEX_BUILD defined), dllimport in host programs.
#ifndef QUORVEX_EXPORT_H
#define QUORVEX_EXPORT_H

#if defined(QUORVEX_DOXYGEN)
/// Exports a class or function from Quorvex.dll, or imports it into a host.
#define QUORVEX_API
#elif defined(QUORVEX_BUILD)
#define QUORVEX_API __declspec(dllexport)
#else
#define QUORVEX_API __declspec(dllimport)
#endif

#endif
