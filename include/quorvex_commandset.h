/// @file quorvex_commandset.h
/// Command sets: named text values parsed from one text (CCommandSet).
#ifndef QUORVEX_COMMANDSET_H
#define QUORVEX_COMMANDSET_H

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex_export.h"

#include <map>
#include <string>
#include <vector>

// The standard types that cross the module boundary keep the layout the module
// has for them. A host that included <map>, <string> or <vector> under a
// #pragma pack of its own has them packed, and its first call would fault.
#if !defined(QUORVEX_DOXYGEN) && defined(__GLIBCXX__)
static_assert(sizeof(std::wstring) == 24 && alignof(std::wstring) == 4,
              "std::wstring was laid out under a #pragma pack of the host: include <string> before the "
              "#pragma pack or after its pop, so that it has the layout Quorvex.dll gives it");
static_assert(sizeof(std::_Rb_tree_node_base) == 16 && alignof(std::_Rb_tree_node_base) == 4 &&
                  sizeof(std::_Rb_tree_header) == 20 && alignof(std::_Rb_tree_header) == 4 &&
                  sizeof(std::_Rb_tree_node<std::pair<const std::wstring, std::wstring>>) == 64 &&
                  alignof(std::_Rb_tree_node<std::pair<const std::wstring, std::wstring>>) == 4 &&
                  sizeof(std::map<std::wstring, std::wstring>) == 24 &&
                  alignof(std::map<std::wstring, std::wstring>) == 4,
              "std::map was laid out under a #pragma pack of the host: include <map> before the "
              "#pragma pack or after its pop, so that it has the layout Quorvex.dll gives it");
static_assert(sizeof(std::vector<std::wstring>) == 12 && alignof(std::vector<std::wstring>) == 4,
              "std::vector was laid out under a #pragma pack of the host: include <vector> before the "
              "#pragma pack or after its pop, so that it has the layout Quorvex.dll gives it");
#endif

/// A table of named text values built from a command-set text.
///
/// A command-set text holds `name=value` entries separated by carriage
/// returns, line feeds or semicolons. Each entry is trimmed, cut at its first
/// '=', and its name lowered (characters below 256 through the runtime's
/// `tolower`), so lookups ignore the case of 'A' to 'Z'. A later entry with the
/// same name replaces an earlier one. Values are read back as text, upper-case
/// text, `int` or `float`, each with a default for a missing name. Null text
/// pointers are taken as the empty text.
/// Lowering, white space and number conversion follow the C runtime's current
/// locale. Strings and vectors returned by value belong to the caller; hosts use
/// the same shared C++ runtime as the module.
/// @snippet commandset.cpp CCommandSet
/// @difference `CCommandSet` null texts
/// - Contract: Left open.
/// - Quorvex: A null text, name or default counts as the empty text.
/// - Why: No crash.
/// - Host: Nothing.
class QUORVEX_API CCommandSet {
public:
    /// Creates an object with an empty table.
    CCommandSet();
    /// Creates the table from `pszText` as `Init` does; a null `pszText` is taken as the empty text.
    CCommandSet(const wchar_t* pszText);
    /// Creates the table from the characters of `strText` up to its first NUL; `strText` is not changed.
    CCommandSet(std::wstring& strText);
    /// Creates an independent copy of every entry of `src`.
    CCommandSet(const CCommandSet& src);
    /// Destroys every entry.
    ~CCommandSet();
    /// Replaces this table by a copy of the entries of `src`; returns this object.
    /// When memory runs out, the table is left exactly as it was.
    CCommandSet& operator=(const CCommandSet& src);

    /// Replaces the whole table by the entries of `pszText`; a null `pszText` is taken as the empty text.
    /// @difference `CCommandSet::Init`, assignment
    /// - Contract: A failure while storing entries leaves the old entries gone and part of the new ones stored.
    /// - Quorvex: The new table is built completely before it replaces the old one: running out of memory
    ///   leaves the table exactly as it was.
    /// - Why: Half a table is lost data.
    /// - Host: Nothing: after a `std::bad_alloc` the old table is whole.
    void Init(const wchar_t* pszText);
    /// As `Init(const wchar_t*)` on the characters of `strText` up to its first NUL; `strText` is not changed.
    void Init(std::wstring& strText);

    /// Cuts `strText` at every character of `strSeparators` and trims each piece; always returns at least one
    /// piece. When `strSeparators` is exactly CR then LF, a CR LF pair is one separator.
    static std::vector<std::wstring> Split(const std::wstring& strText, const std::wstring& strSeparators);
    /// Returns `pszText` without white space (codes below 256 for which `isspace` holds) at either end; a null
    /// `pszText` gives the empty string.
    static std::wstring Trim(const wchar_t* pszText);
    /// As `Trim(const wchar_t*)` on the characters of `strText` up to its first NUL.
    static std::wstring Trim(std::wstring strText);

    /// Returns the stored value of the entry `pszName`, or a copy of `pszDefault` when it is missing; a null
    /// `pszName` or `pszDefault` is taken as the empty text.
    std::wstring GetValueString(const wchar_t* pszName, const wchar_t* pszDefault);
    /// Returns `GetValueString(pszName, pszDefault)` with characters below 256 upper-cased by the runtime's
    /// `toupper`; null pointers as there.
    std::wstring GetValueStringUpper(const wchar_t* pszName, const wchar_t* pszDefault);
    /// Returns the value of `pszName` converted by `_wtoi` (0 when not a number; beyond `int` range, whatever
    /// `_wtoi` gives), or `nDefault` when missing; a null `pszName` is the empty name.
    int GetValueInt(const wchar_t* pszName, int nDefault);
    /// Returns the value of `pszName` as a `float`, or `fDefault` when it is missing; the first comma of the
    /// value counts as the decimal point. The value is converted by `_wtof` and rounded to `float` (beyond its
    /// range: infinity); a null `pszName` is the empty name.
    float GetValueFloat(const wchar_t* pszName, float fDefault);
    /// Returns the empty string for every index; the entries are not enumerated.
    std::wstring GetName(int nIndex);

    /// The entry table: lowered entry name to entry value.
    std::map<std::wstring, std::wstring> m_mapEntries;
};

#pragma pack(pop)

#endif
