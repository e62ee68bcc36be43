// What a case of format_cases.txt sees: the string headers, and values of
// every kind for its statement, which format_cases.py puts in the body of a
// function of its own.
#ifndef QUORVEX_TEST_FORMAT_CASE_H
#define QUORVEX_TEST_FORMAT_CASE_H

#include "quorvex_string.h"

#include <cstddef>
#include <string>
#if __cplusplus >= 201703L
#include "quorvex/string.hpp"

#include <string_view>
extern const std::wstring_view wideView;
extern const std::string_view narrowView;
#endif

struct Point {
    int x, y;
};
union Bits {
    int i;
    float f;
};
enum Colour {
    red
};
enum class Size : long long {
    big
};
enum class Small : unsigned char {
    one
};
class Derived : public CString {};

extern CString s;
extern const CString name;
extern const Derived derived;
extern const std::wstring wide;
extern const std::string narrow;
extern const Point point;
extern const Bits bits;
extern const wchar_t* const text;
extern wchar_t* const buffer;
extern const wchar_t chars[5];
extern const char* const bytes;
extern const unsigned char* const ubytes;
extern const bool b;
extern const char c;
extern const wchar_t wc;
extern const short sh;
extern const unsigned short us;
extern const int i;
extern const unsigned u;
extern const long l;
extern const unsigned long ul;
extern const long long ll;
extern const unsigned long long ull;
extern const std::size_t z;
extern const std::ptrdiff_t pd;
extern const float f;
extern const double d;
extern const long double ld;
extern void* const p;
extern const int* const ip;
extern int Point::*const member;
extern const Colour colour;
extern const Size size;
extern const Small small;
void Function();

#if __cplusplus >= 201703L
// A host's own function that hands its format and arguments on.
template <class... Args>
void Log(quorvex::format_string<Args...> format, const Args&... args)
{
    quorvex::format(s, format, args...);
}
#endif

#endif
