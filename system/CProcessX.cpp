#include "quorvex_system.h"

#include <cwchar>
#include <vector>

CProcessX::CProcessX() {}

CProcessX::~CProcessX() {}

CProcessX& CProcessX::operator=(const CProcessX&)
{
    return *this;
}

namespace {

// The result that reports a failed system call: HRESULT_FROM_WIN32 of its error
// (0x8007xxxx). A program that ran may exit with such a value too; the caller
// cannot tell the two apart.
unsigned long LastErrorResult()
{
    const DWORD dwError = GetLastError();
    return static_cast<unsigned long>(dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL);
}

}  // namespace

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
    std::vector<wchar_t> commandLine(pszCommandLine, pszCommandLine + nLength + 1);

    // The child inherits the caller's inheritable handles, so that a host can hand it
    // what it has marked inheritable (redirected standard handles, say); the handles
    // of this library are all made non-inheritable.
    PROCESS_INFORMATION processInfo = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                        nullptr, &startupInfo, &processInfo))
        return LastErrorResult();

    // A wait or a query that fails gives the error, not an exit code that was never read.
    DWORD dwExitCode = 0;
    unsigned long nResult;
    if (WaitForSingleObject(processInfo.hProcess, dwTimeout) == WAIT_FAILED ||
        !GetExitCodeProcess(processInfo.hProcess, &dwExitCode))
        nResult = LastErrorResult();
    else
        nResult = dwExitCode;
    CloseHandle(processInfo.hProcess);
    CloseHandle(processInfo.hThread);
    return nResult;
}
