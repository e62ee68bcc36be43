// A host's mistake: the CString itself passed where Format takes its text.
#include "quorvex_string.h"

void Title(CString& line, const CString& name)
{
    line.Format(L"title=%s", name);
}
