#include "quorvex/string.hpp"

#include <cstdio>
#include <cwchar>

int main()
{
    // [format]
    CString line;
    quorvex::format(line, L"%s: %d items, %hs", L"cart", 3, "paid");  // with C++20, checked as it compiles
    // quorvex::format(line, L"%d", 2.5);              stops the compile: %d takes an integer
    // quorvex::format(line, L"%s", std::wstring());   stops it in every standard: pass .c_str()

    const wchar_t* loaded = L"%s=%I64d";  // a format made at run time
    quorvex::format(line, quorvex::runtime_format(loaded), L"total", 1LL << 40);
    bool refused = false;
    try {
        quorvex::format(line, quorvex::runtime_format(loaded), L"total", 7);  // %I64d takes 64 bits
    } catch (const quorvex::format_error& error) {                            // error.what() gives the reason
        refused = true;                                                       // and the text stays as it was
    }
    // [format]
    std::printf("%ls\n", static_cast<const wchar_t*>(line));
    return refused && std::wcscmp(line, L"total=1099511627776") == 0 ? 0 : 1;
}
