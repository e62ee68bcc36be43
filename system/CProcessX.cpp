#include "quorvex_system.h"

#include <cwchar>

CProcessX::CProcessX()
{
}

CProcessX::~CProcessX()
{
}

CProcessX& CProcessX::operator=(const CProcessX&)
{
    return *this;
}

unsigned long CProcessX::ExecuteAndWaitForCompletion(const wchar_t* pszCommandLine, unsigned short wShow,
                                                     unsigned long dwTimeout)
{
    if (!pszCommandLine)
        return static_cast<unsigned long>(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));

    STARTUPINFOW startupInfo = {};
    startupInfo.cb = sizeof startupInfo;
    startupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startupInfo.wShowWindow = wShow;

    // CreateProcessW may write into its command line; the caller's string stays as it is.
    const size_t nLength = std::wcslen(pszCommandLine);
    wchar_t* pszCopy = new wchar_t[nLength + 1];
    std::wmemcpy(pszCopy, pszCommandLine, nLength + 1);

    PROCESS_INFORMATION processInfo = {};
    if (!CreateProcessW(NULL, pszCopy, NULL, NULL, TRUE, NORMAL_PRIORITY_CLASS, NULL, NULL, &startupInfo,
                        &processInfo)) {
        const DWORD dwError = GetLastError();
        delete[] pszCopy;
        return static_cast<unsigned long>(dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL);
    }

    WaitForSingleObject(processInfo.hProcess, dwTimeout);
    DWORD dwExitCode = 0;
    GetExitCodeProcess(processInfo.hProcess, &dwExitCode);
    CloseHandle(processInfo.hProcess);
    CloseHandle(processInfo.hThread);
    delete[] pszCopy;
    return dwExitCode;
}
