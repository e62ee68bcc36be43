/// @file quorvex_export.h
/// The export macro of Quorvex.dll, and the checks that refuse a host which
/// cannot use this build.
///
/// QUORVEX_API marks each exported class and function: dllexport while the
/// module itself is built (QUORVEX_BUILD defined), dllimport in host programs.
///
/// `std::wstring`, `std::vector` and exceptions cross the module boundary, so a
/// host must lay them out as the module does: mingw-w64 GCC or clang targeting
/// mingw, with the same libstdc++ in its default settings. Every public header
/// includes this one, so a host compiled with MSVC or clang-cl, with another
/// C++ runtime (libc++ among them) or none found, with `_GLIBCXX_DEBUG` or with
/// `_GLIBCXX_USE_CXX11_ABI=0`, without exceptions or before C++11 stops here with
/// an `#error` that names the setting.
#ifndef QUORVEX_EXPORT_H
#define QUORVEX_EXPORT_H

// The refusals stay one line each, as the refused-host check reads them.
// clang-format off
#if !defined(QUORVEX_DOXYGEN)
#if defined(_MSC_VER)
#error "Quorvex.dll is built with mingw-w64 against libstdc++; a compiler that defines _MSC_VER (MSVC, clang-cl) has another C++ ABI and runtime: build the host with i686-w64-mingw32-g++ or clang --target=i686-w64-mingw32"
#endif
#if __cplusplus < 201103L
#error "Quorvex needs C++11 or later"
#endif
#if !defined(__cpp_exceptions)
#error "Quorvex needs C++ exceptions: it throws std::bad_alloc across the module boundary"
#endif
#if defined(_GLIBCXX_DEBUG)
#error "_GLIBCXX_DEBUG changes the layout of the std::vector that Quorvex.dll passes to the host: build the host without _GLIBCXX_DEBUG (_GLIBCXX_ASSERTIONS keeps the layout)"
#endif
// A standard header makes libstdc++ define its version and, unless the host
// already did, _GLIBCXX_USE_CXX11_ABI. Without one, name what is missing.
#if defined(__has_include)
#if !__has_include(<cstddef>)
#error "No C++ standard headers found: Quorvex's hosts compile against the libstdc++ of mingw-w64 GCC 12; with clang, name its headers (-isystem /usr/lib/gcc/i686-w64-mingw32/12-posix/include/c++ -isystem /usr/lib/gcc/i686-w64-mingw32/12-posix/include/c++/i686-w64-mingw32, not -stdlib=libc++) or configure with the toolchain file share/Quorvex/i686-w64-mingw32-clang.cmake"
#endif
#if __has_include(<cstddef>)
#include <cstddef>
#endif
#else
#include <cstddef>
#endif
#if defined(_LIBCPP_VERSION)
#error "Quorvex.dll passes std::wstring and std::vector of libstdc++ to the host, and this host compiles against libc++ (-stdlib=libc++): build it against the libstdc++ of mingw-w64 GCC 12"
#endif
#if !defined(__GLIBCXX__)
#error "Quorvex.dll passes std::wstring and std::vector of libstdc++ to the host: build the host against the libstdc++ of mingw-w64 GCC, not another C++ runtime"
#endif
#if defined(_GLIBCXX_USE_CXX11_ABI) && _GLIBCXX_USE_CXX11_ABI == 0
#error "_GLIBCXX_USE_CXX11_ABI=0 selects the old std::wstring, which Quorvex.dll does not use: build the host without _GLIBCXX_USE_CXX11_ABI=0"
#endif
#endif
// clang-format on

#if defined(QUORVEX_DOXYGEN)
/// Exports a class or function from Quorvex.dll, or imports it into a host.
#define QUORVEX_API
#elif defined(QUORVEX_BUILD)
#define QUORVEX_API __declspec(dllexport)
#else
#define QUORVEX_API __declspec(dllimport)
#endif

#endif
