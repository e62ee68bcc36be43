#include "quorvex_commandset.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cwchar>

namespace {

typedef std::map<std::wstring, std::wstring> EntryMap;

// A piece of a text by position: [begin, end).
struct Piece {
    size_t begin;
    size_t end;
};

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

// The value stored under the lowered copy of `name`, or null when it is missing.
const std::wstring* Find(const EntryMap& entries, const wchar_t* name)
{
    std::wstring key(name ? name : L"");
    LowerName(key);
    EntryMap::const_iterator it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
}

}  // namespace

CCommandSet::CCommandSet()
{
}

CCommandSet::CCommandSet(const wchar_t* text)
{
    Init(text);
}

CCommandSet::CCommandSet(std::wstring& text)
{
    Init(text);
}

CCommandSet::CCommandSet(const CCommandSet& other) : m_mapEntries(other.m_mapEntries)
{
}

CCommandSet::~CCommandSet()
{
}

CCommandSet& CCommandSet::operator=(const CCommandSet& other)
{
    if (this != &other)
        m_mapEntries = other.m_mapEntries;
    return *this;
}

void CCommandSet::Init(const wchar_t* text)
{
    // The copy keeps the text alive when it is one of this table's own values.
    const std::wstring copy(text ? text : L"");
    const wchar_t* chars = copy.c_str();

    // Everything is cut before the table is cleared, so running out of memory
    // while cutting leaves the old entries in place.
    std::vector<Piece> pieces;
    pieces.reserve(static_cast<size_t>(std::count_if(copy.begin(), copy.end(), IsEntrySeparator)) + 1);
    Cut(chars, copy.size(), IsEntrySeparator, false,
        [&pieces](size_t begin, size_t end) { pieces.push_back(Piece{begin, end}); });

    m_mapEntries.clear();
    for (const Piece& piece : pieces) {
        const wchar_t* begin = chars + piece.begin;
        const wchar_t* end = chars + piece.end;
        const wchar_t* equals = std::find(begin, end, L'=');
        std::wstring name(begin, equals);
        LowerName(name);
        std::wstring value = equals == end ? std::wstring() : std::wstring(equals + 1, end);
        m_mapEntries.insert_or_assign(std::move(name), std::move(value));
    }
}

void CCommandSet::Init(std::wstring& text)
{
    Init(text.c_str());
}

std::vector<std::wstring> CCommandSet::Split(const std::wstring& text, const std::wstring& separators)
{
    std::vector<std::wstring> pieces;
    const wchar_t* chars = text.data();
    Cut(
        chars, text.size(),
        [&separators](wchar_t c) { return separators.find(c) != std::wstring::npos; },
        separators == L"\r\n",
        [&pieces, chars](size_t begin, size_t end) { pieces.emplace_back(chars + begin, end - begin); });
    return pieces;
}

std::wstring CCommandSet::Trim(const wchar_t* text)
{
    if (!text)
        return std::wstring();
    size_t begin = 0;
    size_t end = std::wcslen(text);
    TrimRange(text, begin, end);
    return std::wstring(text + begin, end - begin);
}

std::wstring CCommandSet::Trim(std::wstring text)
{
    size_t begin = 0;
    size_t end = text.size();
    TrimRange(text.data(), begin, end);
    text.erase(end);
    text.erase(0, begin);
    return text;
}

std::wstring CCommandSet::GetValueString(const wchar_t* name, const wchar_t* defaultValue)
{
    if (const std::wstring* value = Find(m_mapEntries, name))
        return *value;
    return std::wstring(defaultValue ? defaultValue : L"");
}

std::wstring CCommandSet::GetValueStringUpper(const wchar_t* name, const wchar_t* defaultValue)
{
    std::wstring result = GetValueString(name, defaultValue);
    for (wchar_t& c : result) {
        if (c < 256)
            c = static_cast<unsigned char>(std::toupper(c));
    }
    return result;
}

int CCommandSet::GetValueInt(const wchar_t* name, int defaultValue)
{
    const std::wstring* value = Find(m_mapEntries, name);
    return value ? _wtoi(value->c_str()) : defaultValue;
}

float CCommandSet::GetValueFloat(const wchar_t* name, float defaultValue)
{
    const std::wstring* value = Find(m_mapEntries, name);
    if (!value)
        return defaultValue;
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
