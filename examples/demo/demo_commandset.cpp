#include "demo.h"
#include "quorvex_commandset.h"

#include <cstdio>
#include <string>
#include <vector>

static void Run()
{
    const wchar_t* text = L"Mode=Fast; Count=3\r\nScale=1,5;Verbose;Title = Report";
    CCommandSet set(text);
    std::printf("parsed \"Mode=Fast; Count=3{CR}{LF}Scale=1,5;Verbose;Title = Report\" into %u entries:\n",
                static_cast<unsigned>(set.m_mapEntries.size()));
    for (const auto& entry : set.m_mapEntries)
        std::printf("  '%ls' -> '%ls'\n", entry.first.c_str(), entry.second.c_str());
    std::printf("(CR and LF separate on their own, so the pair leaves the empty entry '' -> '')\n");

    std::printf("GetValueString(\"MODE\", \"Slow\")      = '%ls'\n",
                set.GetValueString(L"MODE", L"Slow").c_str());
    std::printf("GetValueStringUpper(\"mode\", \"\")     = '%ls'\n",
                set.GetValueStringUpper(L"mode", L"").c_str());
    std::printf("GetValueInt(\"count\", 0)             = %d\n", set.GetValueInt(L"count", 0));
    std::printf("GetValueInt(\"depth\", 8)             = %d (missing: the default)\n",
                set.GetValueInt(L"depth", 8));
    std::printf("GetValueInt(\"verbose\", 1)           = %d (present with an empty value)\n",
                set.GetValueInt(L"verbose", 1));
    std::printf("GetValueFloat(\"scale\", 1)           = %g (the comma is the decimal point)\n",
                set.GetValueFloat(L"scale", 1.0f));
    std::printf("GetValueString(\"title\", \"none\")     = '%ls' (the name is 'title ')\n",
                set.GetValueString(L"title", L"none").c_str());

    std::vector<std::wstring> pieces = CCommandSet::Split(L" a , b ,, c ", L",");
    std::printf("Split(\" a , b ,, c \", \",\") gives %u pieces:", static_cast<unsigned>(pieces.size()));
    for (const std::wstring& piece : pieces)
        std::printf(" '%ls'", piece.c_str());
    std::printf("\nTrim(\"\\t padded \\t\") = '%ls'\n", CCommandSet::Trim(L"\t padded \t").c_str());
}

static DemoSection s(QUORVEX_DEMO_ORDER, "command sets", &Run);
