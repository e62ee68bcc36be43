// A host built against the installed package only: one call into each family,
// and COM calls of its own (ole32, uuid) as stream hosts make them. quorvex.hpp
// brings the layer and, with it, every fixed header.
#include "quorvex.hpp"

#include <cstdio>
#include <cwchar>
#include <new>

int main()
{
    int failures = 0;
    auto check = [&failures](const char* what, bool ok) {
        std::printf("%-12s %s\n", what, ok ? "ok" : "FAILED");
        failures += ok ? 0 : 1;
    };

    check("module", fnQuorvex() == 42);

    CCommandSet set(L"Mode=Fast;Count=3");
    check("commandset", set.GetValueInt(L"count", 0) == 3);

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CStream* stream = new CStream;
    stream->AddRef();
    stream->Write(static_cast<unsigned long>(0x11223344));
    IStream* com = nullptr;
    stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&com));
    bool classWritten = com && SUCCEEDED(WriteClassStm(com, IID_IStream));
    stream->SeekToBegin();
    unsigned long number = 0;
    stream->Read(&number);
    if (com)
        com->Release();
    stream->Release();
    CoUninitialize();
    check("stream", number == 0x11223344 && classWritten);

    CString text;
    text.Format(L"%d-%s", 42, L"ab");
    check("string", std::wcscmp(text, L"42-ab") == 0);

    CDoubleArray values;
    values.Append(2.5);
    check("array", values.GetSize() == 1 && values[0] == 2.5);
    // An exception thrown in the library reaches the host's catch: both share one C++ runtime.
    CDoubleArray huge;
    huge.m_nGrowStep = 0x1FFFFF00;  // almost 4 GiB at once
    bool thrown = false;
    try {
        huge.Append(0.0);
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    check("exception", thrown && huge.GetSize() == 0);

    CScale axis;
    axis.m_dMin = 0.0;
    axis.m_dMax = 10.0;
    axis.m_nScreenMin = 0;
    axis.m_nScreenMax = 100;
    check("scale", axis.ToScreen(2.5) == 25);

    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    CTimer timer;
    check("system", CFileX::FileExists(self) && !timer.Elapsed(60000));

    return failures;
}
