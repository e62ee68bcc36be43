#include "host_support.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace qtest {

std::wstring UniqueName(const wchar_t* prefix)
{
    static LONG counter;
    wchar_t suffix[64];
    // The increment is atomic, so threads get different numbers; the first call in process 1234
    // with prefix "map" gives "map_1234_1".
    swprintf(suffix, 64, L"_%lu_%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
    return std::wstring(prefix) + suffix;
}

std::wstring ModulePath(HMODULE module)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, n);
}

std::wstring ExeFolder()
{
    std::wstring path = ModulePath(nullptr);
    // Without a separator, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring Wide(const char* text)
{
    return std::wstring(text, text + std::strlen(text));
}

bool HandleIsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

bool WriteNewFile(const std::wstring& path, const std::string& bytes)
{
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return done && written == bytes.size();
}

static void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attribute is cleared first; data still
            // holds the old attributes for the directory test below.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        // An open search handle would keep the folder in use and stop its removal below.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

TempDir::TempDir()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    m_path = std::wstring(base) + UniqueName(L"quorvex_test");
    CreateDirectoryW(m_path.c_str(), nullptr);
}

TempDir::~TempDir()
{
    RemoveTree(m_path);
}

std::wstring CommandLine(const wchar_t* exeName, const std::wstring& arguments)
{
    return L"\"" + ExeFolder() + exeName + L"\" " + arguments;
}

ChildProcess::ChildProcess(const wchar_t* exeName, const std::wstring& arguments)
{
    std::wstring commandLine = CommandLine(exeName, arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info)) {
        CloseHandle(info.hThread);
        m_process = info.hProcess;
    }
}

ChildProcess::~ChildProcess()
{
    if (m_process) {
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process, 1);
        CloseHandle(m_process);
    }
}

DWORD ChildProcess::Wait(DWORD timeout)
{
    if (!m_process || WaitForSingleObject(m_process, timeout) != WAIT_OBJECT_0)
        return ~0u;
    DWORD code = ~0u;
    GetExitCodeProcess(m_process, &code);
    return code;
}

AddressSpaceHog::AddressSpaceHog(SIZE_T window)
{
    // Room for the pointers is taken first, because push_back could not grow the vector once the
    // address space is full. The capacity also bounds the loops below.
    m_blocks.reserve(32768);
    // Held while the blocks are taken, from 1 GiB down to 4 KiB, then released to leave one
    // contiguous gap.
    void* kept = window ? VirtualAlloc(nullptr, window, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    for (SIZE_T size = SIZE_T(1) << 30; size >= 0x1000; size /= 2) {
        while (m_blocks.size() < m_blocks.capacity()) {
            void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
            if (!block)
                break;
            m_blocks.push_back(block);
        }
    }
    if (kept)
        VirtualFree(kept, 0, MEM_RELEASE);
}

AddressSpaceHog::~AddressSpaceHog()
{
    for (void* block : m_blocks)
        VirtualFree(block, 0, MEM_RELEASE);
}

std::string HrText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

}  // namespace qtest
