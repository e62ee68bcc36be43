#include "quorvex_string.h"

#include <windows.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <stdio.h>

namespace {

const int kBlock = 512;

// The largest request that still rounds up to a capacity an int can hold.
const int kMaxChars = INT_MAX - (kBlock - 1);

// Characters needed for a text of nLength characters and its terminator; a
// request that cannot be met stays above kMaxChars instead of overflowing.
int WithTerminator(int nLength)
{
    return nLength < INT_MAX ? nLength + 1 : INT_MAX;
}

// Formats the n characters that the runtime measured, and a terminator, into
// `to`; an empty text when the runtime fails. Returns the length written.
int WriteFormatted(wchar_t* to, int n, const wchar_t* pszFormat, va_list args)
{
    const int length = _vswprintf_c_l(to, n + 1, pszFormat, nullptr, args);
    if (length < 0) {
        to[0] = L'\0';
        return 0;
    }
    return length;
}

// Room on the stack for the texts of most calls of Format that cannot be
// written straight into the buffer.
const int kLocalChars = 512;

// A new array of nChars characters, the one way the buffers are made:
// std::bad_alloc when there is no room, as for more than an object may hold.
wchar_t* NewChars(int nChars)
{
    return new wchar_t[nChars];
}

// Ends an argument list on every way out of the scope.
struct ArgsEnd {
    va_list& list;
    ~ArgsEnd() { va_end(list); }
};

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// True when c, not the terminator, is one of the characters of `set`.
bool OneOf(wchar_t c, const wchar_t* set)
{
    for (; *set; ++set) {
        if (c == *set)
            return true;
    }
    return false;
}

// True when the runtime, formatting `format` with `args`, may read the
// `bytes` bytes at `area`: the format lies there, a text argument (%s, %S)
// points there, or a conversion uses a size or a type whose arguments the
// runtimes take differently (ll, L, z, j, t, q; a, A, F, n, Z and the others),
// which are not followed and are taken to read it. The arguments are followed
// as the runtime takes them: a width or precision `*` takes an int, the
// integer types an int (I64: 64 bits), the floating types a double, c and C an
// int, s, S and p a pointer.
bool MayRead(const wchar_t* format, va_list args, const void* area, size_t bytes)
{
    const UINT_PTR first = reinterpret_cast<UINT_PTR>(area);
    const auto inside = [first, bytes](const void* p) { return reinterpret_cast<UINT_PTR>(p) - first < bytes; };
    if (inside(format))
        return true;
    va_list list;
    va_copy(list, args);
    const ArgsEnd end{list};
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%')
            continue;
        if (*++p == L'%')
            continue;
        while (OneOf(*p, L"-+ #0"))
            ++p;
        // The width, then the precision after a point.
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (*p != L'.')
                    break;
                ++p;
            }
            if (*p == L'*') {
                (void)va_arg(list, int);
                ++p;
            } else {
                while (IsDigit(*p))
                    ++p;
            }
        }
        // The size, one bit each: none, h, l, w, I or I32, I64.
        const unsigned kPlain = 1, kHalf = 2, kLong = 4, kWide = 8, kWord = 16, kQuad = 32;
        unsigned size = kPlain;
        if (OneOf(*p, L"hlw")) {
            size = *p == L'h' ? kHalf : *p == L'l' ? kLong : kWide;
            ++p;
        } else if (*p == L'I') {
            size = kWord;
            if (p[1] == L'6' && p[2] == L'4') {
                size = kQuad;
                p += 2;
            } else if (p[1] == L'3' && p[2] == L'2') {
                p += 2;
            }
            ++p;
        }
        // The sizes that the type takes, and its argument.
        unsigned sizes;
        enum {
            kInt,
            kDouble,
            kText,
            kPointer
        } argument = kInt;
        if (OneOf(*p, L"diouxX")) {
            sizes = kPlain | kHalf | kLong | kWord | kQuad;
        } else if (OneOf(*p, L"eEfgG")) {
            sizes = kPlain | kLong;
            argument = kDouble;
        } else if (OneOf(*p, L"cC")) {
            sizes = kPlain | kHalf | kLong | kWide;
        } else if (OneOf(*p, L"sS")) {
            sizes = kPlain | kHalf | kLong | kWide;
            argument = kText;
        } else if (*p == L'p') {
            sizes = kPlain;
            argument = kPointer;
        } else {
            return true;
        }
        if (!(sizes & size))
            return true;
        if (argument == kDouble)
            (void)va_arg(list, double);
        else if (size == kQuad)
            (void)va_arg(list, __int64);
        else if (argument == kInt)
            (void)va_arg(list, int);
        else if (inside(va_arg(list, const void*)) && argument == kText)
            return true;
    }
    return false;
}

}  // namespace

CString::CString() : m_pszBuffer(nullptr), m_nCapacity(0) {}

CString::CString(const wchar_t* pszText) : m_pszBuffer(nullptr), m_nCapacity(0)
{
    AssignCopy(lstrlenW(pszText), pszText);
}

CString::CString(const CString& src) : m_pszBuffer(nullptr), m_nCapacity(0)
{
    AssignCopy(lstrlenW(src.m_pszBuffer), src.m_pszBuffer);
}

CString::~CString()
{
    Release();
}

CString& CString::operator=(const CString& src)
{
    AssignCopy(lstrlenW(src.m_pszBuffer), src.m_pszBuffer);
    return *this;
}

const CString& CString::operator=(const wchar_t* pszText)
{
    AssignCopy(lstrlenW(pszText), pszText);
    return *this;
}

CString::operator const wchar_t*() const
{
    return m_pszBuffer;
}

int CString::GetLength()
{
    return m_pszBuffer ? lstrlenW(m_pszBuffer) : 0;
}

void CString::AllocBeforeWrite(int nChars)
{
    if (m_nCapacity > nChars)
        return;
    Release();
    if (nChars > kMaxChars)
        throw std::bad_alloc();
    // A request of 0 still needs room for a terminator.
    int capacity = nChars > 0 ? (nChars + (kBlock - 1)) / kBlock * kBlock : kBlock;
    m_pszBuffer = NewChars(capacity);
    m_nCapacity = capacity;
}

void CString::AssignCopy(int nLength, const wchar_t* pszSource)
{
    if (nLength < 0)
        nLength = 0;
    int nChars = WithTerminator(nLength);
    if (m_nCapacity > nChars) {
        if (nLength > 0)
            std::memmove(m_pszBuffer, pszSource, nLength * sizeof(wchar_t));
    } else {
        // The source may lie in the old buffer: free that only after the copy.
        // The capacity is not above nChars, so AllocBeforeWrite replaces the buffer.
        std::unique_ptr<wchar_t[]> old(m_pszBuffer);
        m_pszBuffer = nullptr;
        AllocBeforeWrite(nChars);
        if (nLength > 0)
            std::memcpy(m_pszBuffer, pszSource, nLength * sizeof(wchar_t));
    }
    m_pszBuffer[nLength] = L'\0';
}

void CString::Release()
{
    delete[] m_pszBuffer;
    m_pszBuffer = nullptr;
    m_nCapacity = 0;
}

void CString::Format(const wchar_t* pszFormat, ...)
{
    // No format: the empty text, as a null text gives.
    if (!pszFormat) {
        AssignCopy(0, nullptr);
        return;
    }
    va_list args;
    va_start(args, pszFormat);
    const ArgsEnd end{args};
    va_list measureArgs;
    va_copy(measureArgs, args);
    const int n = _vscwprintf(pszFormat, measureArgs);
    va_end(measureArgs);
    if (n < 0) {
        AllocBeforeWrite(1);
        m_pszBuffer[0] = L'\0';
        return;
    }
    const int nChars = WithTerminator(n);
    if (m_nCapacity > nChars) {
        // The buffer stays. The text goes straight into it, unless the format or an
        // argument may read it: then the text is made elsewhere and copied in, and
        // when there is no room for it the string stays as it was.
        if (!MayRead(pszFormat, args, m_pszBuffer, m_nCapacity * sizeof(wchar_t))) {
            WriteFormatted(m_pszBuffer, n, pszFormat, args);
            return;
        }
        wchar_t local[kLocalChars];
        wchar_t* text = local;
        std::unique_ptr<wchar_t[]> area;
        if (nChars > kLocalChars) {
            area.reset(NewChars(nChars));
            text = area.get();
        }
        const int length = WriteFormatted(text, n, pszFormat, args);
        std::memcpy(m_pszBuffer, text, (length + 1) * sizeof(wchar_t));
        return;
    }
    // The buffer is replaced: the old one goes only after the text is written.
    std::unique_ptr<wchar_t[]> old(m_pszBuffer);
    m_pszBuffer = nullptr;
    AllocBeforeWrite(nChars);
    WriteFormatted(m_pszBuffer, n, pszFormat, args);
}

void CString::FormatValue(double dValue, int nMaxWidth, int nDecimals)
{
    // A non-finite value has no digits to give up; the runtime's own texts for
    // them would be shortened by the loop below into what reads as a number.
    if (!std::isfinite(dValue)) {
        const wchar_t* name = std::isnan(dValue) ? L"nan" : dValue < 0 ? L"-inf" : L"inf";
        AssignCopy(lstrlenW(name), name);
        return;
    }

    // Each attempt may use 80 characters, terminator included. A text without
    // decimals that is longer gets the wide area: any double has at most 309
    // integer digits. One more character in front takes the sign.
    const int kLimit = 80;
    const int kWideLimit = 320;
    wchar_t work[1 + kWideLimit];
    wchar_t* digits = work + 1;

    const unsigned width =
        nMaxWidth < 0 ? 0u - static_cast<unsigned>(nMaxWidth) : static_cast<unsigned>(nMaxWidth);
    const double magnitude = std::fabs(dValue);
    // A text with p decimals has at least p + 2 characters, so precisions above
    // kLimit - 3 never fit the limit and need no attempt.
    int p = nDecimals < 0 ? 0 : nDecimals < kLimit - 3 ? nDecimals : kLimit - 3;
    int length;
    for (;; --p) {
        length = _swprintf_c_l(digits, kLimit, L"%.*f", nullptr, p, magnitude);
        if ((length >= 0 && static_cast<unsigned>(length) <= width) || p == 0)
            break;
    }
    if (length < 0)
        length = _swprintf_c_l(digits, kWideLimit, L"%.0f", nullptr, magnitude);

    const wchar_t* text = digits;
    if (dValue < 0) {
        work[0] = L'-';
        text = work;
        ++length;
    }
    AssignCopy(length, text);
}
