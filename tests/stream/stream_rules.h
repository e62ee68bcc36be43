// The storage rules of CStream written out plainly, for the models that the
// random-sequence tests compare streams with: how many pages a size needs,
// what the constructor reserves, and what SetSize and Reset do to the pages.
#ifndef QUORVEX_STREAM_RULES_H
#define QUORVEX_STREAM_RULES_H

#include "stream_probe.h"

namespace qstream {

// Byte counts and positions of the models (ULarge makes the ULARGE_INTEGER of one).
typedef unsigned __int64 u64;
typedef __int64 i64;

// Sizes and reservations stay below 4 GiB.
const u64 kAddressLimit = 0x100000000ull;

// Pages that hold `n` bytes.
inline long PagesFor(u64 n)
{
    return static_cast<long>((n + kPage - 1) / kPage);
}

// Pages that CStream(initial, step) reserves; 0 for no area. An initial size
// above the step gets the smallest multiple of the step above it, one at or
// below the step gets one step; 4 GiB or more is not reserved.
inline long InitialReservation(DWORD initial, DWORD step)
{
    if (!initial)
        return 0;
    const u64 bytes = initial > step ? (initial / step + 1) * static_cast<u64>(step) : step;
    return bytes / kPage * kPage >= kAddressLimit ? 0 : static_cast<long>(bytes / kPage);
}

// What SetSize(n) does to a stream with `committed` of `reserved` pages.
struct Resize {
    enum Kind {
        kRefused,  // STG_E_MEDIUMFULL, nothing changes
        kSame,     // the page count stays
        kShrink,   // pages past `pages` are decommitted; the reservation stays
        kInPlace,  // pages up to `pages` are committed in the reservation
        kMove,     // a new area of `reserved` pages, the data up to the end moved into it
    } kind;
    long pages;     // committed pages afterwards
    long reserved;  // reserved pages afterwards
};

inline Resize ResizeFor(u64 n, long committed, long reserved, bool hasArea, DWORD step)
{
    if (n > kAddressLimit - kPage)
        return {Resize::kRefused, committed, reserved};
    const long pages = PagesFor(n);
    if (pages == committed)
        return {Resize::kSame, pages, reserved};
    if (pages < committed)
        return {Resize::kShrink, pages, reserved};
    if (hasArea && pages <= reserved)
        return {Resize::kInPlace, pages, reserved};
    // The smallest multiple of the step above the committed bytes, in whole pages.
    const u64 r = (static_cast<u64>(pages) * kPage / step + 1) * step / kPage;
    if (r * kPage >= kAddressLimit)
        return {Resize::kRefused, committed, reserved};
    return {Resize::kMove, pages, static_cast<long>(r)};
}

// Whether Reset(size, keep) calls SetSize(size) after it has set the position
// and the end to 0 (and, without `keep`, released the area): it keeps a larger
// committed size as it is.
inline bool ResetSetsSize(DWORD size, int keep, long committed)
{
    return !keep || size >= static_cast<u64>(committed) * kPage;
}

}  // namespace qstream

#endif
