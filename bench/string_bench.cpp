// CString's formatting against the runtime's one-pass formatters on the same
// work: Format measures and then writes, FormatValue retries with fewer decimals.
#include "harness.h"
#include "quorvex_string.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

const int kFormats = 1000000;
const int kValues = 200000;

// One pass of the runtime's counted formatter, called through a variable
// argument list as Format is.
int OnePass(wchar_t* buffer, size_t count, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

void BenchFormat()
{
    qbench::Table table("CString::Format: an integer, a wide string and a double");
    CString s;
    s.Format(L"%d %s %.2f", 0, L"wide", 0.0);
    const wchar_t* buffer = s;
    bool moved = false;
    double library = qbench::Median(
        [&] {
            for (int i = 0; i < kFormats; ++i) {
                s.Format(L"%d %s %.2f", i, L"wide", i * 0.25);
                moved |= static_cast<const wchar_t*>(s) != buffer;
            }
            qbench::Consume(s.m_pszBuffer[0]);
        },
        3);
    wchar_t fixed[512];
    double peer = qbench::Median(
        [&] {
            for (int i = 0; i < kFormats; ++i)
                OnePass(fixed, 512, L"%d %s %.2f", i, L"wide", i * 0.25);
            qbench::Consume(fixed[0]);
        },
        3);
    table.Row("Format x 1,000,000", library, "_vsnwprintf, fixed buffer", peer, 2.2);
    table.Note(moved ? "the buffer was replaced after the first call"
                     : "one buffer of 512 characters served every call after the first");
}

void BenchFormatValue()
{
    qbench::Table table("CString::FormatValue: 6 decimals, a width that forces 3 retries");
    CString s;
    double library = qbench::Median(
        [&] {
            for (int i = 0; i < kValues; ++i)
                s.FormatValue(1234.567891 + (i % 1000) * 1e-7, 8, 6);
            qbench::Consume(s.m_pszBuffer[0]);
        },
        3);
    wchar_t fixed[81];
    double peer = qbench::Median(
        [&] {
            for (int i = 0; i < kValues; ++i)
                _snwprintf(fixed, 81, L"%.*f", 3, 1234.567891 + (i % 1000) * 1e-7);
            qbench::Consume(fixed[0]);
        },
        3);
    table.Row("FormatValue x 200,000", library, "_snwprintf of the final text", peer);
    char note[128];
    std::snprintf(note, sizeof note, "last text: %ls (4 formats per call)", static_cast<const wchar_t*>(s));
    table.Note(note);
}

}  // namespace

int main()
{
    BenchFormat();
    BenchFormatValue();
    return 0;
}
