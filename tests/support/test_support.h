// Shared helpers of the test programs: unique kernel-object names, a temporary
// folder, HRESULT assertions that print codes in hex, and child processes.
#ifndef QUORVEX_TEST_SUPPORT_H
#define QUORVEX_TEST_SUPPORT_H

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qtest {

// The entry table of a command set, as tests spell out expected tables.
typedef std::map<std::wstring, std::wstring> EntryMap;

// A name no other test process uses: prefix, process id and a counter.
std::wstring UniqueName(const wchar_t* prefix);

// The folder of the running executable, with a trailing backslash.
std::wstring ExeFolder();

// The full path of a module loaded in this process.
std::wstring ModulePath(HMODULE module);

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

// Starts a program of the test folder with a command line; the process handle
// is closed with the object. Wait() returns the exit code, or ~0u on timeout.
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

std::string HrText(HRESULT hr);
::testing::AssertionResult HrEqual(const char* expectedExpr, const char* actualExpr,
                                   HRESULT expected, HRESULT actual);

}  // namespace qtest

#define EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(::qtest::HrEqual, expected, actual)
#define ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(::qtest::HrEqual, expected, actual)

#endif
