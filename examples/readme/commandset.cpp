#include "quorvex_commandset.h"

#include <cstdio>

int main()
{
    // [CCommandSet]
    // Entries are separated by CR, LF or ';'; names are looked up without regard to case.
    CCommandSet set(L"Mode=Fast;Count=3\r\nScale=1,5");
    std::wstring mode = set.GetValueString(L"MODE", L"Slow");  // L"Fast"
    int count = set.GetValueInt(L"count", 0);                  // 3
    float scale = set.GetValueFloat(L"Scale", 1.0f);           // 1.5f: a comma counts as the decimal point
    int depth = set.GetValueInt(L"Depth", 8);                  // 8, the default for a missing name
    // [CCommandSet]
    std::printf("mode=%ls count=%d scale=%g depth=%d\n", mode.c_str(), count, scale, depth);
    return mode == L"Fast" && count == 3 && scale == 1.5f && depth == 8 ? 0 : 1;
}
