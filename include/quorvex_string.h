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
/// @difference `CString` failed allocation
/// - Contract: Left open: the rule frees the old buffer and sets the capacity first.
/// - Quorvex: `std::bad_alloc` reaches the host and the string holds no buffer (null text, capacity 0), unless
///   the operation did not need to replace the buffer: a `Format` whose result fits it leaves the string
///   unchanged, text and capacity.
/// - Why: A capacity without a buffer would be written through; a buffer that the result fits is not the
///   string's to lose.
/// - Host: After a `std::bad_alloc`, expects a null text (and capacity 0) until the string is assigned again,
///   except after a `Format` into a buffer that its result fits.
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
    /// @difference `CString` copy constructor
    /// - Contract: Not among the operations.
    /// - Quorvex: Offered: an independent copy, as the assignment makes.
    /// - Why: The compiler's own would share one buffer and free it twice.
    /// - Host: Nothing.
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
    /// @difference `CString::Format` over its own text
    /// - Contract: Writes the text straight into the buffer, which the allocation rule may just have freed.
    /// - Quorvex: The format and any argument may point into the string's own text: the result is made from the
    ///   text they held when the call began. The allocation rule and its capacities hold. A buffer that stays
    ///   receives the text straight, allocating nothing, unless the format or a text argument lies in the buffer
    ///   or a conversion has a size or type that runtimes take in different ways: then the text is made in a
    ///   working area (on the stack up to 512 characters, else on the heap), and when that cannot be had
    ///   `std::bad_alloc` leaves the string unchanged. A buffer that is replaced is freed after the write.
    /// - Why: Formatting a string from itself gave an empty or garbled text: lost data.
    /// - Host: Nothing.
    /// @difference `CString::Format` measure failure
    /// - Contract: Left open.
    /// - Quorvex: The string holds a buffer with an empty text.
    /// - Why: A defined, usable string.
    /// - Host: Nothing.
    /// @difference `CString::Format` null format
    /// - Contract: The format must not be null.
    /// - Quorvex: A null format gives the empty text without calling the runtime; a buffer stays, a string
    ///   without one gets 512 characters.
    /// - Why: The runtime took the null as an invalid parameter; a null text gives the empty text everywhere
    ///   else.
    /// - Host: Nothing.
    void Format(const wchar_t* pszFormat, ...);
    /// Calls the Format above with the same arguments; an argument of class type (a CString,
    /// a std::wstring, a view, any struct, class or union, which would be passed as its bytes)
    /// stops the compile: pass its text, name.c_str() or (const wchar_t*)name. An enumeration goes as
    /// its underlying type, which the runtime reads whole.
    /// @difference `CString::Format` given an object
    /// - Contract: A variadic `Format(const wchar_t*, ...)`: an argument of class type (a `CString`, a
    ///   `std::wstring`, a view, any struct, class or union) goes through as its bytes, and GCC compiles it
    ///   without a word.
    /// - Quorvex: An inline template overload in the header checks the arguments and forwards them to the
    ///   exported `Format`; an argument of class type among them stops the compile with "pass the text,
    ///   name.c_str() or (const wchar_t*)name". Numbers, characters, pointers, `nullptr` and enumerations (as their
    ///   underlying type) go through. The exported names do not change.
    /// - Why: The call printed garbage.
    /// - Host: Passes the text of a string object: `name.c_str()`, `(const wchar_t*)name`.
    template <class... Args>
    void Format(const wchar_t* pszFormat, const Args&... args)
    {
        static_assert(
            !AnyClass<Args...>::value,
            "CString::Format takes numbers, characters, pointers and texts, not objects of class type (CString, std::wstring, std::wstring_view, a struct): pass the text, name.c_str() or (const wchar_t*)name");
        (this->*static_cast<void (CString::*)(const wchar_t*, ...)>(&CString::Format))(pszFormat,
                                                                                       Passed(args)...);
    }
    /// Writes dValue with nDecimals decimals, or fewer until the text of its magnitude fits |nMaxWidth|
    /// characters, the decimal point included: FormatValue(100, 6, 3) gives "100.00". A minus sign comes on top.
    /// @difference `CString::FormatValue` negative decimals
    /// - Contract: Left open.
    /// - Quorvex: Taken as 0.
    /// - Why: A defined text.
    /// - Host: Nothing.
    /// @difference `CString::FormatValue` long numbers
    /// - Contract: Left open (80 characters or more without decimals).
    /// - Quorvex: A text over 79 characters never fits a width; when even the text without decimals is that
    ///   long, it stands in full.
    /// - Why: Every double has a complete text.
    /// - Host: Nothing.
    /// @difference `CString::FormatValue` infinities and NaN
    /// - Contract: The runtime's texts, shortened like numbers.
    /// - Quorvex: `inf`, `-inf` and `nan`, whatever the width and the decimals.
    /// - Why: Shortening gave texts that read as numbers.
    /// - Host: Nothing.
    void FormatValue(double dValue, int nMaxWidth, int nDecimals);

protected:
    /// Makes room for nChars characters: keeps the buffer when its capacity exceeds nChars, otherwise
    /// replaces it (old text dropped) by one of nChars rounded up to 512.
    /// @difference `CString::AllocBeforeWrite(0)`
    /// - Contract: Makes room for the count rounded up to 512 characters.
    /// - Quorvex: A count of 0 gives a buffer of 512 characters (the rounding gives 0); a negative count
    ///   changes nothing.
    /// - Why: A string that holds a buffer always has room for its terminator.
    /// - Host: A derived class that calls it with 0 gets a buffer of 512 characters.
    void AllocBeforeWrite(int nChars);
    /// Replaces the text by the nLength raw characters at pszSource and a terminator; the source may lie in
    /// this string's own text.
    /// @difference `CString::AssignCopy` negative length
    /// - Contract: Left open (copies `nLength` characters).
    /// - Quorvex: A negative length is taken as 0: the text becomes empty.
    /// - Why: A negative count would copy from before the source or past the buffer.
    /// - Host: Nothing.
    void AssignCopy(int nLength, const wchar_t* pszSource);
    /// Frees the buffer; the string then holds none.
    void Release();

private:
    // True when one of the types is a class or a union: such a value cannot go
    // through the variable argument list as the runtime reads it.
    template <class... Types>
    struct AnyClass : std::false_type {
    };
    template <class Type, class... Types>
    struct AnyClass<Type, Types...>
        : std::integral_constant<bool, std::is_class<Type>::value || std::is_union<Type>::value ||
                                           AnyClass<Types...>::value> {
    };
    // An argument as the variable argument list takes it: an enumeration as its underlying
    // type (a scoped one is not promoted there, so the runtime would read bytes beyond it).
    template <class Type>
    static typename std::enable_if<std::is_enum<Type>::value, typename std::underlying_type<Type>::type>::type
    Passed(const Type& value)
    {
        return static_cast<typename std::underlying_type<Type>::type>(value);
    }
    template <class Type>
    static typename std::enable_if<!std::is_enum<Type>::value, const Type&>::type Passed(const Type& value)
    {
        return value;
    }
};

#pragma pack(pop)

#endif
