// The areas that copies of CStream share. A copy refers to its source's area;
// the table lists the objects that use each area that more than one object
// uses, so that the area is released once, by its last owner, and a shrink
// through one object keeps the pages that another still counts as committed.
//
// Pages committed in a shared area are those that the object with the most
// committed pages counts; each object commits and decommits with that in mind.
// The table is empty and costs nothing until a stream with an area is copied;
// the first copy takes a spare heap block of 64 KiB, which the table keeps while
// anything is listed.
// It is a standard hash map keyed by base, so that listing, finding and removing
// an owner costs the same however many areas are shared. Its first 8 areas, with up
// to 8 owners each, take a block of the module's own, so that copies made when the
// heap has nothing left succeed until it is full.
#ifndef QUORVEX_SHARED_AREAS_H
#define QUORVEX_SHARED_AREAS_H

#include "quorvex_stream.h"

namespace shared_areas {

// False while no area is shared: one atomic read, no lock. True when one is;
// look the stream up under the lock.
bool AnyListed();

// Holds the table's lock for a scope when `take` is true.
class Guard {
public:
    explicit Guard(bool take);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool m_held;
};

// With the lock held: lists `copy` as an owner of the area of `source` (listing
// `source` too). Other owners read the copy's count once the lock is released, so
// the caller gives it its new fields first. Throws std::bad_alloc, changing
// nothing, when the table cannot grow; it hands the spare's memory to the heap
// first, so that the exception can be thrown and caught when the heap is
// exhausted.
void Join(const CStream& source, const CStream& copy);

// With the lock held: the most pages that another owner of `s`'s area counts
// as committed, or any count of `enough` or more once one is found; 0 when
// the area is not listed.
long OthersPages(const CStream& s, long enough);

// With the lock held: `s`, which counted `formerPages` committed pages and now
// counts fewer, decommits those of them that no other owner counts.
void Trim(const CStream& s, long formerPages);

// With the lock held: `s` stops using its area. Pages that only `s` counted
// are decommitted; the last remaining owner leaves the table too. False when
// `s` was not listed: it was the only owner, and releasing the area is the caller's.
bool Leave(const CStream& s);

}  // namespace shared_areas

#endif
