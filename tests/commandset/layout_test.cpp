#include "quorvex_commandset.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

typedef std::map<std::wstring, std::wstring> EntryMap;

// The standard map is not a standard-layout type, so the field's offset is
// measured on an object rather than with offsetof.
TEST(CommandSetLayout, OneMapFieldAndNothingElse)
{
    static_assert(std::is_same<decltype(CCommandSet::m_mapEntries), EntryMap>::value,
                  "the entry table is an ordered map of wide strings");
    static_assert(!std::is_polymorphic<CCommandSet>::value, "no virtual functions");
    EXPECT_EQ(24u, sizeof(CCommandSet));
    EXPECT_EQ(sizeof(EntryMap), sizeof(CCommandSet));
    EXPECT_EQ(alignof(EntryMap), alignof(CCommandSet));
    CCommandSet set;
    EXPECT_EQ(static_cast<void*>(&set), static_cast<void*>(&set.m_mapEntries));
}

}  // namespace
