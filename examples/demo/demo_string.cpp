#include "demo.h"
#include "quorvex_string.h"

#include <cstdio>

static void Run()
{
    CString text(L"abc");
    std::printf("CString(L\"abc\"): length %d, capacity %d\n", text.GetLength(), text.m_nCapacity);
    text.Format(L"%d-%s", 42, L"ab");
    std::printf("Format(L\"%%d-%%s\", 42, L\"ab\") = %ls\n", static_cast<const wchar_t*>(text));
    const struct {
        double value;
        int width;
        int decimals;
    } values[] = {{3.14159, 10, 3}, {3.14159, 4, 3}, {-3.14159, 4, 3}, {12345.678, 3, 2}};
    for (const auto& v : values) {
        text.FormatValue(v.value, v.width, v.decimals);
        std::printf("FormatValue(%g, %d, %d) = %ls\n", v.value, v.width, v.decimals,
                    static_cast<const wchar_t*>(text));
    }
    CString copy(text);
    text = L"changed";
    std::printf("a copy keeps its own text: %ls / %ls\n", static_cast<const wchar_t*>(copy),
                static_cast<const wchar_t*>(text));
}

static DemoSection section(QUORVEX_DEMO_ORDER, "string", &Run);
