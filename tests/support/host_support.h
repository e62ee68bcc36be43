// Helpers of the host programs that the tests and the benchmarks build: unique
// kernel-object names, the executable's folder, child processes, a temporary
// folder, new files, handle checks and an address-space squeeze. Nothing here
// uses GoogleTest.
#ifndef QUORVEX_HOST_SUPPORT_H
#define QUORVEX_HOST_SUPPORT_H

#include <windows.h>

#include <string>
#include <vector>

namespace qtest {

// A name no other process uses: prefix, process id and a counter.
std::wstring UniqueName(const wchar_t* prefix);

// The folder of the running executable, with a trailing backslash.
std::wstring ExeFolder();

// The full path of a module loaded in this process.
std::wstring ModulePath(HMODULE module);

// An ASCII text (a command-line argument) as a wide string.
std::wstring Wide(const char* text);

// True when the handle value refers to an open handle of this process.
bool HandleIsOpen(HANDLE handle);

// Writes `bytes` to a new file at `path` (replacing one of that name) with the
// platform's own calls; true when all of them were written.
bool WriteNewFile(const std::wstring& path, const std::string& bytes);

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& Path() const { return m_path; }
    // Path of an entry inside the folder.
    std::wstring File(const wchar_t* name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// The command line that runs a program of the executable's folder: its quoted
// path, a space and the arguments.
std::wstring CommandLine(const wchar_t* exeName, const std::wstring& arguments);

// Starts a program of the executable's folder with a command line; the process
// handle is closed with the object, which ends a process that still runs then.
// Wait() returns the exit code, or ~0u on timeout.
class ChildProcess {
public:
    ChildProcess(const wchar_t* exeName, const std::wstring& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_process != nullptr; }
    DWORD Wait(DWORD timeout = 60000);
    HANDLE Handle() const { return m_process; }

private:
    HANDLE m_process = nullptr;
};

// Reserves the free address space, all but a window of `window` bytes, in
// blocks of a page and up, until the object goes: allocations that need more
// than the window fail meanwhile. Check results after it has gone, since
// reporting a failure needs memory.
class AddressSpaceHog {
public:
    explicit AddressSpaceHog(SIZE_T window = 0);
    ~AddressSpaceHog();
    AddressSpaceHog(const AddressSpaceHog&) = delete;
    AddressSpaceHog& operator=(const AddressSpaceHog&) = delete;

private:
    std::vector<void*> m_blocks;
};

// An HRESULT as "0x8007000E".
std::string HrText(HRESULT hr);

}  // namespace qtest

#endif
