// The object layout that hosts build from the header, checked by the compiler.
#include "quorvex_commandset.h"
#include "entry_map.h"
#include "test_support.h"

#include <cstddef>
#include <type_traits>

// The standard map is not a standard-layout type: offsetof is the compilers'
// extension for such a type without virtual bases, quiet here on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CCommandSet, m_mapEntries) == 0);
#pragma GCC diagnostic pop

static_assert(std::is_same_v<decltype(CCommandSet::m_mapEntries), qtest::EntryMap>);
static_assert(!std::is_polymorphic_v<CCommandSet>);
static_assert(sizeof(CCommandSet) == 24);
static_assert(sizeof(CCommandSet) == sizeof(qtest::EntryMap));
static_assert(alignof(CCommandSet) == alignof(qtest::EntryMap));
