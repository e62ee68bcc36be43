#include "quorvex_system.h"
#include "test_support.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace {

TEST(Timer, ElapsedZeroRestartsEveryTime)
{
    CTimer timer;
    timer.m_dwStart = GetTickCount() - 5000;
    for (int i = 0; i < 3; ++i) {
        const DWORD before = GetTickCount();
        EXPECT_TRUE(timer.Elapsed(0));
        // Restarted by this call: the start lies between the readings around it.
        EXPECT_LE(timer.m_dwStart - before, GetTickCount() - before);
    }
}

TEST(Timer, RestartsFromTheCallNotFromTheIntervalsEnd)
{
    const DWORD before = GetTickCount();
    CTimer timer;
    EXPECT_LE(timer.m_dwStart - before, GetTickCount() - before);
    EXPECT_FALSE(timer.Elapsed(60000));

    // Five seconds late for a one-second interval: the next one counts from now.
    timer.m_dwStart -= 5000;
    const DWORD start = timer.m_dwStart;
    EXPECT_TRUE(timer.Elapsed(1000));
    // Moving the start on by the interval alone would give a difference of 1000, and the next call
    // would be due at once.
    EXPECT_GE(timer.m_dwStart - start, 5000u);
    EXPECT_FALSE(timer.Elapsed(1000));
    EXPECT_FALSE(timer.Elapsed(60000));

    // A timer that was not due keeps its start.
    const DWORD kept = timer.m_dwStart;
    EXPECT_FALSE(timer.Elapsed(60000));
    EXPECT_EQ(kept, timer.m_dwStart);

    // Assignment takes the start, whatever either timer held.
    timer.m_dwStart = 12345u;
    CTimer copy;
    // A junk value that the assignment has to replace.
    copy.m_dwStart = qtest::kPoison;
    EXPECT_EQ(&copy, &(copy = timer));
    EXPECT_EQ(12345u, copy.m_dwStart);
    EXPECT_EQ(12345u, CTimer(timer).m_dwStart);
}

TEST(Timer, ElapsedAcrossTheWrapOfTheTickCount)
{
    const DWORD now = GetTickCount();
    // Keeps the sums below from overflowing: now + 1000 + 60000 has to fit in 32 bits.
    if (now > 0xF0000000u)
        GTEST_SKIP() << "the tick count is about to wrap";
    // A start 1000 ms below the wrap point: the tick count has since wrapped past 0
    // and now + 1000 ms have passed.
    CTimer timer;
    // This is 2^32 - 1000, so now minus the start, taken modulo 2^32, equals now + 1000.
    timer.m_dwStart = 0xFFFFFFFFu - 999u;
    const DWORD passed = now + 1000u;
    EXPECT_FALSE(timer.Elapsed(passed + 60000u));
    EXPECT_EQ(0xFFFFFFFFu - 999u, timer.m_dwStart);
    EXPECT_TRUE(timer.Elapsed(passed));
    // The start was moved to the present, shortly after now.
    EXPECT_LT(timer.m_dwStart - now, 60000u);

    // An interval whose end lies past the wrap point is not yet over.
    timer.m_dwStart = GetTickCount() - 10;
    // Only about 10 ms have passed. Start plus interval would wrap to a value below the current
    // tick count and look overdue, so the elapsed time has to be compared instead.
    EXPECT_FALSE(timer.Elapsed(0xFFFFFF00u));
}

class ProcessX : public ::testing::Test {
protected:
    std::wstring ChildCommand(const std::wstring& arguments) const
    {
        return qtest::CommandLine(L"system_child.exe", arguments);
    }
};

TEST_F(ProcessX, ReturnsTheExitCode)
{
    // 259 is absent because a timeout returns the same value; 258 and 260 on either side must come
    // through unchanged.
    for (unsigned long code : {0ul, 3ul, 258ul, 260ul}) {
        const std::wstring command = ChildCommand(L"exit " + std::to_wstring(code));
        EXPECT_EQ(code, CProcessX::ExecuteAndWaitForCompletion(command.c_str(), SW_HIDE, INFINITE));
    }
    const std::wstring command = ChildCommand(L"exit 3");
    EXPECT_EQ(3ul, CProcessX::ExecuteAndWaitForCompletion(command.c_str(), SW_SHOWNORMAL, 60000));

    CProcessX a;
    CProcessX b;
    EXPECT_EQ(&a, &(a = b));
}

TEST_F(ProcessX, TheProgramGetsTheShowState)
{
    const std::wstring command = ChildCommand(L"show");
    // The child answers 1000 when it was given no show state, so a forgotten one cannot pass for
    // SW_HIDE, which is 0.
    for (unsigned short show : {SW_HIDE, SW_SHOWMINNOACTIVE, SW_SHOWNORMAL})
        EXPECT_EQ(show, CProcessX::ExecuteAndWaitForCompletion(command.c_str(), show, 60000));
}

TEST_F(ProcessX, LeavesTheCallersStringAlone)
{
    std::wstring text = ChildCommand(L"exit 3");
    // CreateProcessW may write into the command line it is given, so the caller's buffer is
    // compared with an untouched copy afterwards.
    std::wstring buffer = text;
    EXPECT_EQ(3ul, CProcessX::ExecuteAndWaitForCompletion(buffer.c_str(), SW_HIDE, INFINITE));
    EXPECT_EQ(text, buffer);
    EXPECT_EQ(text.size(), std::wcslen(buffer.c_str()));
}

// A command line that ends at the last character before a page that cannot be
// read: the call reads no further than the terminator.
TEST_F(ProcessX, ReadsTheCommandLineNoFurtherThanItsTerminator)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    BYTE* pages = static_cast<BYTE*>(
        VirtualAlloc(nullptr, 2 * info.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(nullptr, pages);
    DWORD former = 0;
    ASSERT_TRUE(VirtualProtect(pages + info.dwPageSize, info.dwPageSize, PAGE_NOACCESS, &former));
    const std::wstring command = ChildCommand(L"exit 3");
    wchar_t* text = reinterpret_cast<wchar_t*>(pages + info.dwPageSize) - (command.size() + 1);
    std::wmemcpy(text, command.c_str(), command.size() + 1);
    EXPECT_EQ(3ul, CProcessX::ExecuteAndWaitForCompletion(text, SW_HIDE, 60000));
    EXPECT_TRUE(VirtualFree(pages, 0, MEM_RELEASE));
}

TEST_F(ProcessX, RunsAQuotedPathWithASpace)
{
    qtest::TempDir dir;
    const std::wstring folder = dir.File(L"with space");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // The program and the modules it loads, copied into the folder.
    const std::wstring source = qtest::ExeFolder();
    ASSERT_TRUE(CopyFileW((source + L"system_child.exe").c_str(), (folder + L"\\child.exe").c_str(), TRUE));
    WIN32_FIND_DATAW find;
    HANDLE search = FindFirstFileW((source + L"*.dll").c_str(), &find);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    do {
        ASSERT_TRUE(
            CopyFileW((source + find.cFileName).c_str(), (folder + L"\\" + find.cFileName).c_str(), TRUE));
    } while (FindNextFileW(search, &find));
    FindClose(search);

    const std::wstring command = L"\"" + folder + L"\\child.exe\" exit 3";
    EXPECT_EQ(3ul, CProcessX::ExecuteAndWaitForCompletion(command.c_str(), SW_HIDE, 60000));
}

TEST_F(ProcessX, TheProgramInheritsInheritableHandles)
{
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    const std::wstring command = ChildCommand(L"signal " + std::to_wstring(reinterpret_cast<UINT_PTR>(event)));
    EXPECT_EQ(0ul, CProcessX::ExecuteAndWaitForCompletion(command.c_str(), SW_HIDE, 60000));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, 0));
    CloseHandle(event);
}

TEST_F(ProcessX, TimeoutLeavesTheProgramRunning)
{
    const std::wstring mapName = qtest::UniqueName(L"qsys_map");
    const std::wstring readyName = qtest::UniqueName(L"qsys_ready");
    const std::wstring quitName = qtest::UniqueName(L"qsys_quit");
    CSharedMemory memory;
    ASSERT_TRUE(memory.Create(mapName.c_str(), sizeof(DWORD), INVALID_HANDLE_VALUE));
    CSynchEvent ready;
    ASSERT_TRUE(ready.Create(true, false, readyName.c_str()));
    CSynchEvent quit;
    ASSERT_TRUE(quit.Create(true, false, quitName.c_str()));

    // The program waits for the quit event, which is not set before the call returns.
    const std::wstring command = ChildCommand(L"hold " + mapName + L" " + readyName + L" " + quitName);
    // A timeout of 0 returns right after the start with STILL_ACTIVE, which is 259.
    EXPECT_EQ(259ul, CProcessX::ExecuteAndWaitForCompletion(command.c_str(), SW_HIDE, 0));

    // The child writes its process id before it signals ready, so the id can be read after this
    // wait.
    ASSERT_TRUE(ready.WaitOne(30000));
    const DWORD id = *static_cast<DWORD*>(memory.Read(0, sizeof(DWORD)));
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, id);
    ASSERT_NE(nullptr, process);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(STILL_ACTIVE, code);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(process, 0));
    // The quit event is never set, so the child is ended here rather than left to its own
    // 60-second timeout.
    EXPECT_TRUE(TerminateProcess(process, 7));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(process, 30000));
    CloseHandle(process);
    quit.Close();
    ready.Close();
    memory.Close();
}

TEST_F(ProcessX, ProgramThatCannotStart)
{
    qtest::TempDir dir;
    const std::wstring missing = L"\"" + dir.File(L"no such program.exe") + L"\"";
    const std::wstring notAProgram = dir.File(L"text.exe");
    // The file exists and has the right extension but holds only text, so starting it fails for
    // another reason than a missing file.
    ASSERT_TRUE(qtest::WriteNewFile(notAProgram, "not a program"));

    for (const std::wstring& command : {missing, notAProgram}) {
        SCOPED_TRACE(std::string(command.begin(), command.end()));
        const unsigned long result = CProcessX::ExecuteAndWaitForCompletion(command.c_str(), SW_HIDE, INFINITE);
        // The high word marks a Win32 error wrapped in an HRESULT, and the low word is the error
        // code, which must not be 0.
        EXPECT_EQ(0x80070000ul, result & 0xFFFF0000ul) << std::hex << result;
        EXPECT_NE(0x80070000ul, result);
    }
    // The low word 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(0x80070002ul, CProcessX::ExecuteAndWaitForCompletion(missing.c_str(), SW_HIDE, INFINITE));
    EXPECT_EQ(static_cast<unsigned long>(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER)),
              CProcessX::ExecuteAndWaitForCompletion(nullptr, SW_HIDE, INFINITE));
}

}  // namespace
