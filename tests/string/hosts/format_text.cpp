// The same call with the CString's text, among the arguments Format takes.
#include "quorvex_string.h"

#include <cstddef>

void Title(CString& line, const CString& name)
{
    line.Format(L"title=%s", (const wchar_t*)name);
    line.Format(L"title=%s", static_cast<const wchar_t*>(name));
    const wchar_t chars[] = L"text";
    line.Format(L"%d %u %c %s %f %p %s", 1, 2u, L'x', chars, 1.5f, nullptr, L"literal");
    line.Format(L"no arguments");
    line.Format(name, 7);
}
