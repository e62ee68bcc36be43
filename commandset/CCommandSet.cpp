#include "quorvex_commandset.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cwchar>

namespace {

typedef std::map<std::wstring, std::wstring> EntryMap;

// Characters from 256 up are never white space and never change case.
bool IsSpace(wchar_t c)
{
    return c < 256 && std::isspace(c) != 0;
}

void LowerName(std::wstring& name)
{
    for (wchar_t& c : name) {
        if (c < 256)
            c = static_cast<unsigned char>(std::tolower(c));
    }
}

// Narrows [begin, end) of `text` to the part before its first NUL, without
// white space at either end.
void TrimRange(const wchar_t* text, size_t& begin, size_t& end)
{
    if (const wchar_t* nul = std::wmemchr(text + begin, L'\0', end - begin))
        end = static_cast<size_t>(nul - text);
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
}

// Calls onPiece(begin, end) for every trimmed piece of text[0, length) in text
// order, the last one too (also when it is empty). With pairCrLf a CR directly
// followed by LF is one separator.
template <class IsSeparator, class OnPiece>
void Cut(const wchar_t* text, size_t length, IsSeparator isSeparator, bool pairCrLf, OnPiece onPiece)
{
    size_t start = 0;
    for (size_t p = 0; p < length; ++p) {
        if (!isSeparator(text[p]))
            continue;
        size_t begin = start;
        size_t end = p;
        TrimRange(text, begin, end);
        onPiece(begin, end);
        if (pairCrLf && text[p] == L'\r' && p + 1 < length && text[p + 1] == L'\n')
            ++p;
        start = p + 1;
    }
    size_t end = length;
    TrimRange(text, start, end);
    onPiece(start, end);
}

bool IsEntrySeparator(wchar_t c)
{
    return c == L'\r' || c == L'\n' || c == L';';
}

// The value stored under the lowered copy of `pszName`, or null when it is missing.
const std::wstring* Find(const EntryMap& entries, const wchar_t* pszName)
{
    std::wstring key(pszName ? pszName : L"");
    LowerName(key);
    EntryMap::const_iterator it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
}

}  // namespace

CCommandSet::CCommandSet() {}

CCommandSet::CCommandSet(const wchar_t* pszText)
{
    Init(pszText);
}

CCommandSet::CCommandSet(std::wstring& strText)
{
    Init(strText);
}

CCommandSet::CCommandSet(const CCommandSet& src) : m_mapEntries(src.m_mapEntries) {}

CCommandSet::~CCommandSet() {}

CCommandSet& CCommandSet::operator=(const CCommandSet& src)
{
    // The map's own assignment empties the table before it copies, so running
    // out of memory would leave it empty or partial: copy aside, then swap.
    if (this != &src) {
        EntryMap copy(src.m_mapEntries);
        m_mapEntries.swap(copy);
    }
    return *this;
}

void CCommandSet::Init(const wchar_t* pszText)
{
    // The new table is built aside and swapped in whole, so running out of
    // memory anywhere leaves the old one. The text may be one of the old
    // table's own values; it stays alive until the swap.
    const wchar_t* chars = pszText ? pszText : L"";
    EntryMap entries;
    Cut(chars, std::wcslen(chars), IsEntrySeparator, false, [&entries, chars](size_t begin, size_t end) {
        const wchar_t* first = chars + begin;
        const wchar_t* last = chars + end;
        const wchar_t* equals = std::find(first, last, L'=');
        std::wstring name(first, equals);
        LowerName(name);
        entries.insert_or_assign(std::move(name),
                                 equals == last ? std::wstring() : std::wstring(equals + 1, last));
    });
    m_mapEntries.swap(entries);
}

void CCommandSet::Init(std::wstring& strText)
{
    Init(strText.c_str());
}

std::vector<std::wstring> CCommandSet::Split(const std::wstring& strText, const std::wstring& strSeparators)
{
    std::vector<std::wstring> pieces;
    const wchar_t* chars = strText.data();
    Cut(
        chars, strText.size(),
        [&strSeparators](wchar_t c) { return strSeparators.find(c) != std::wstring::npos; },
        strSeparators == L"\r\n",
        [&pieces, chars](size_t begin, size_t end) { pieces.emplace_back(chars + begin, end - begin); });
    return pieces;
}

std::wstring CCommandSet::Trim(const wchar_t* pszText)
{
    if (!pszText)
        return std::wstring();
    size_t begin = 0;
    size_t end = std::wcslen(pszText);
    TrimRange(pszText, begin, end);
    return std::wstring(pszText + begin, end - begin);
}

std::wstring CCommandSet::Trim(std::wstring strText)
{
    size_t begin = 0;
    size_t end = strText.size();
    TrimRange(strText.data(), begin, end);
    strText.erase(end);
    strText.erase(0, begin);
    return strText;
}

std::wstring CCommandSet::GetValueString(const wchar_t* pszName, const wchar_t* pszDefault)
{
    if (const std::wstring* value = Find(m_mapEntries, pszName))
        return *value;
    return std::wstring(pszDefault ? pszDefault : L"");
}

std::wstring CCommandSet::GetValueStringUpper(const wchar_t* pszName, const wchar_t* pszDefault)
{
    std::wstring result = GetValueString(pszName, pszDefault);
    for (wchar_t& c : result) {
        if (c < 256)
            c = static_cast<unsigned char>(std::toupper(c));
    }
    return result;
}

int CCommandSet::GetValueInt(const wchar_t* pszName, int nDefault)
{
    const std::wstring* value = Find(m_mapEntries, pszName);
    return value ? _wtoi(value->c_str()) : nDefault;
}

float CCommandSet::GetValueFloat(const wchar_t* pszName, float fDefault)
{
    const std::wstring* value = Find(m_mapEntries, pszName);
    if (!value)
        return fDefault;
    std::wstring number(*value);
    size_t comma = number.find(L',');
    if (comma != std::wstring::npos)
        number[comma] = L'.';
    return static_cast<float>(_wtof(number.c_str()));
}

std::wstring CCommandSet::GetName(int)
{
    return std::wstring();
}
