/// @file quorvex_string.h
/// The library's wide-character string (CString).
#ifndef QUORVEX_STRING_H
#define QUORVEX_STRING_H

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex_export.h"

#include <type_traits>

/// A wide-character string whose buffer is sized in blocks of 512 characters.
///
/// A CString owns a zero-terminated UTF-16 text in a heap buffer that the
/// module allocates in whole blocks of 512 characters and never shrinks while
/// the string holds it. Format fills it printf-style in the C runtime's own
/// wide format language (`%%s` takes a wide text); FormatValue writes a number
/// with as many decimals as fit a width. Copies are independent; a pointer to
/// the text is borrowed until the string next changes. When an allocation
/// fails, std::bad_alloc passes to the caller and the string holds no buffer,
/// unless the operation did not need to replace it: then the string is unchanged.
/// @snippet string.cpp CString
class QUORVEX_API CString {
public:
    /// The zero-terminated text; null while the string holds no buffer.
    wchar_t* m_pszBuffer;
    /// Characters the buffer has room for, terminator included; a multiple of 512, 0 without a buffer.
    int m_nCapacity;

    /// A string that holds no buffer.
    CString();
    /// A copy of pszText; a null pszText gives an empty text.
    CString(const wchar_t* pszText);
    /// An independent copy of the text of src (an empty text when src holds no buffer).
    CString(const CString& src);
    /// Frees the buffer.
    ~CString();

    /// Copies the text of src into this string's own buffer (an empty text when src holds none).
    CString& operator=(const CString& src);
    /// Copies pszText; a null pszText gives an empty text. Its own text pointer leaves the text as it was.
    const CString& operator=(const wchar_t* pszText);
    /// The text, or null while the string holds no buffer.
    operator const wchar_t*() const;
    /// Characters before the first zero character; 0 without a buffer.
    int GetLength();

    /// Replaces the text by pszFormat formatted with the arguments (C runtime wide format language).
    /// The format and the arguments may point into this string's own text: the result is made from
    /// the text they held when the call began.
    /// A result that fits the buffer goes straight into it and allocates nothing, unless the format or a text
    /// argument (%s, %S) lies in the buffer, or a conversion has a size or type that runtimes take in different
    /// ways (other than h, l, w, I, I32, I64 and the types d i o u x X e E f g G c C s S p): then the text is
    /// made in a working area, on the heap beyond 511 characters, and when that cannot be had the call throws
    /// std::bad_alloc with the string unchanged.
    /// When the runtime cannot measure the result, the string holds a buffer with an empty text.
    /// A null pszFormat gives an empty text without calling the runtime, keeping the buffer (512 without one).
    void Format(const wchar_t* pszFormat, ...);
    /// Calls the Format above with the same arguments; a CString given as an argument (which
    /// would be passed as its bytes) stops the compile: pass its text, (const wchar_t*)name.
    template <class... Args>
    void Format(const wchar_t* pszFormat, const Args&... args)
    {
        static_assert(!AnyString<Args...>::value,
                      "CString::Format formats texts, not CString objects: pass (const wchar_t*)name");
        (this->*static_cast<void (CString::*)(const wchar_t*, ...)>(&CString::Format))(pszFormat, args...);
    }
    /// Writes dValue with nDecimals decimals, or fewer until the text of its magnitude fits |nMaxWidth|
    /// characters, the decimal point included: FormatValue(100, 6, 3) gives "100.00". A minus sign comes on top.
    /// A negative nDecimals is taken as 0.
    /// A text over 79 characters never fits a width; when even the text without decimals is that long, it stands in full.
    /// Infinities and NaN give "inf", "-inf" and "nan", whatever the width and the decimals.
    void FormatValue(double dValue, int nMaxWidth, int nDecimals);

protected:
    /// Makes room for nChars characters: keeps the buffer when its capacity exceeds nChars, otherwise
    /// replaces it (old text dropped) by one of nChars rounded up to 512; 0 gets 512, a negative count nothing.
    void AllocBeforeWrite(int nChars);
    /// Replaces the text by the nLength raw characters at pszSource and a terminator; the source may lie in
    /// this string's own text. A negative nLength is taken as 0.
    void AssignCopy(int nLength, const wchar_t* pszSource);
    /// Frees the buffer; the string then holds none.
    void Release();

private:
    // True when one of the types is CString or derives from it.
    template <class... Types>
    struct AnyString : std::false_type {};
    template <class Type, class... Types>
    struct AnyString<Type, Types...>
        : std::integral_constant<bool, std::is_base_of<CString, Type>::value || AnyString<Types...>::value> {};
};

#pragma pack(pop)

#endif
