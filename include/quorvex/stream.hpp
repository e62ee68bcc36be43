/// @file quorvex/stream.hpp
/// Memory streams for C++17 hosts: streams made with one reference, held by an
/// owning COM pointer, and cursors that read and write a CStream at the speed
/// of a loop over a vector.
#ifndef QUORVEX_STREAM_HPP
#define QUORVEX_STREAM_HPP

#include "quorvex/config.hpp"
#include "quorvex_stream.h"

#include <wrl/client.h>

namespace quorvex {

// ---- Ownership

/// The owning COM pointer of the layer: the platform's own, `Microsoft::WRL::ComPtr` of the
/// mingw-w64 headers. It calls Release when it goes or is reset, AddRef when copied; `Get()` lends
/// the interface to a call, `As(&other)` asks for another interface with a reference of its own.
template <class Interface>
using com_ptr = Microsoft::WRL::ComPtr<Interface>;

/// A new CStream (of `initial_size` reserved bytes and a reservation step of `grow_by`, as its
/// constructor takes them) with exactly one reference, the pointer's: the pointer's last Release
/// deletes it. Throws std::bad_alloc when memory runs out.
/// @snippet stream_ownership.cpp make_stream
inline com_ptr<CStream> make_stream(DWORD initial_size = 0, DWORD grow_by = 4096)
{
    return com_ptr<CStream>(new CStream(initial_size, grow_by));
}

/// A new CStreamX with exactly one reference, the pointer's, as make_stream gives a CStream.
inline com_ptr<CStreamX> make_stream_x()
{
    return com_ptr<CStreamX>(new CStreamX);
}

// ---- Cursors

}  // namespace quorvex

#endif
