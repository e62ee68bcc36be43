#include "quorvex_string.h"

#include <cstdio>
#include <cwchar>

int main()
{
    // [CString]
    CString text(L"abc");              // the buffer holds 512 characters
    text.Format(L"%d-%s", 42, L"ab");  // the runtime's wide format language: %s takes a wide text
    bool formatted = std::wcscmp(text, L"42-ab") == 0;

    text.FormatValue(-3.14159, 4, 3);  // at most 3 decimals, as many as fit 4 characters (the point
                                       // counts, the sign comes on top)
    const wchar_t* value = text;       // borrowed until the next change of text
    // [CString]
    std::printf("%ls (capacity %d)\n", value, text.m_nCapacity);
    return formatted && std::wcscmp(value, L"-3.14") == 0 ? 0 : 1;
}
