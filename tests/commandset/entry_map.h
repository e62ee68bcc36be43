// The entry table of a command set, as the command-set tests spell out expected tables.
#ifndef QUORVEX_ENTRY_MAP_H
#define QUORVEX_ENTRY_MAP_H

#include <map>
#include <string>

namespace qtest {

typedef std::map<std::wstring, std::wstring> EntryMap;

}  // namespace qtest

#endif
