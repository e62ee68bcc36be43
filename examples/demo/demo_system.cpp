#include "demo.h"
#include "quorvex_system.h"

#include <cstdio>
#include <string>

namespace {

// GetTempPathW ends the folder with a backslash, so the name follows directly; process 1234 gets
// quorvex_demo.txt_1234.
std::wstring TempPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name + L"_" + std::to_wstring(GetCurrentProcessId());
}

void Files()
{
    const std::wstring path = TempPath(L"quorvex_demo.txt");
    CFileX file;
    if (!file.Open(path.c_str(), CFileX::OpenCreate)) {
        std::printf("could not create a file in the temporary folder\n");
        return;
    }
    file.Write("hello, file", 11);
    const long end = file.Seek(0, CFileX::SeekEnd);
    file.Seek(7, CFileX::SeekBegin);
    // The zeroed buffer and the size less one keep a terminator: 7 bytes are asked for, and the 4
    // left after offset 7 give "file".
    char tail[8] = {};
    const DWORD read = file.Read(tail, sizeof tail - 1);
    file.Close();
    std::printf("wrote 11 bytes, end at %ld, read %lu from offset 7: \"%s\"\n", end, read, tail);

    CFileStatusX status;
    if (CFileX::GetStatus(path.c_str(), status)) {
        SYSTEMTIME written;
        // The conversion applies no time zone, so the printed time is UTC.
        FileTimeToSystemTime(&status.m_ftLastWrite, &written);
        std::printf("status: %lu bytes, last written %04u-%02u-%02u %02u:%02u UTC\n", status.m_dwSize,
                    written.wYear, written.wMonth, written.wDay, written.wHour, written.wMinute);
    }
    std::printf("exists: %s; after deleting: ", CFileX::FileExists(path.c_str()) ? "yes" : "no");
    DeleteFileW(path.c_str());
    std::printf("%s\n", CFileX::FileExists(path.c_str()) ? "yes" : "no");
}

void SharedMemoryAndLocks()
{
    const std::wstring name = L"Local\\QuorvexDemo_" + std::to_wstring(GetCurrentProcessId());
    CSharedMemory creator;
    CSharedMemory opener;
    if (!creator.Create((name + L"_map").c_str(), 100, INVALID_HANDLE_VALUE) ||
        !opener.Open((name + L"_map").c_str())) {
        std::printf("could not make the shared memory\n");
        return;
    }
    creator.Write(const_cast<char*>("shared bytes"), 0, 13);
    std::printf("created 100 bytes, opened %d (whole pages): \"%s\"; a write past the end: %s\n",
                opener.m_nSize, static_cast<const char*>(opener.Read(0, 13)),
                creator.Write(const_cast<char*>("x"), 100, 1) ? "accepted" : "refused");
    opener.Close();
    creator.Close();

    CSynchMutex mutex(false, (name + L"_lock").c_str());
    const bool got = mutex.WaitOne(INFINITE);
    const bool released = mutex.Release();
    const bool releasedAgain = mutex.Release();
    std::printf("mutex: taken %s, released %s, released again %s\n", got ? "yes" : "no",
                released ? "yes" : "no", releasedAgain ? "yes" : "no");
    mutex.Close();

    CSynchEvent event;
    event.Create(false, false, (name + L"_event").c_str());
    const bool before = event.WaitOne(0);
    event.SetEvent();
    const bool first = event.WaitOne(0);
    const bool second = event.WaitOne(0);
    std::printf("auto-reset event: before %d, after SetEvent %d, then %d\n", before, first, second);
    event.Close();

    CSynchSemaphore semaphore;
    semaphore.Create(2, 2, (name + L"_sem").c_str());
    int taken = 0;
    while (taken < 5 && semaphore.WaitOne(0))
        ++taken;
    std::printf("semaphore of 2: %d waits passed; releases:", taken);
    for (int i = 0; i < 3; ++i)
        std::printf(" %s", semaphore.Release() ? "ok" : "refused (at the maximum)");
    std::printf("\n");
    semaphore.Close();
}

void TimerAndProcess()
{
    CTimer timer;
    const bool zero = timer.Elapsed(0);
    const bool minute = timer.Elapsed(60000);
    std::printf("timer: Elapsed(0) %d, then Elapsed(60000) %d\n", zero, minute);

    // The code given to exit comes back as the return value, here 3.
    const unsigned long code = CProcessX::ExecuteAndWaitForCompletion(L"cmd.exe /c exit 3", SW_HIDE, 30000);
    std::printf("\"cmd.exe /c exit 3\" returned %lu\n", code);
    const unsigned long failed =
        CProcessX::ExecuteAndWaitForCompletion(L"\"no such program.exe\"", SW_HIDE, 30000);
    std::printf("a missing program returned 0x%08lX\n", failed);
}

void Run()
{
    Files();
    SharedMemoryAndLocks();
    TimerAndProcess();
}

DemoSection section(QUORVEX_DEMO_ORDER, "system", &Run);

}  // namespace
