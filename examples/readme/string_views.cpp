#include "quorvex/string.hpp"

#include <cstdio>
#include <string>
#include <string_view>

int main()
{
    // [views]
    std::wstring name = L"report-2027.txt";
    CString title;
    quorvex::assign(title, std::wstring_view(name).substr(0, 6));  // L"report": copied, terminated
    std::wstring_view text = quorvex::view(title);                 // borrowed until title changes
    bool starts = text.substr(0, 3) == L"rep";
    quorvex::assign(title, std::wstring_view(L"ab\0cd", 5));  // L"ab": a CString ends at a NUL
    // [views]
    std::printf("%ls %d %d\n", static_cast<const wchar_t*>(title), starts, title.GetLength());
    return starts && title.GetLength() == 2 ? 0 : 1;
}
