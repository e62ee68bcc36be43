#include "quorvex_system.h"

#include <cstdio>

int main()
{
    // [counter]
    // A counter in shared memory under a mutex: other processes reach both by name.
    CSynchMutex lock(false, L"Local\\ReadmeCounterLock");
    CSharedMemory memory;
    if (!lock.IsOpen() || !memory.Create(L"Local\\ReadmeCounter", 4096, INVALID_HANDLE_VALUE))
        return 1;
    lock.WaitOne(INFINITE);
    int* counter = static_cast<int*>(memory.Read(0, sizeof(int)));  // null when out of range
    int value = ++*counter;
    lock.Release();
    memory.Close();  // only CFileX closes itself; the other wrappers wait for Close
    lock.Close();
    // [counter]

    // [CProcessX]
    unsigned long code = CProcessX::ExecuteAndWaitForCompletion(L"cmd.exe /c exit 3", SW_HIDE, 10000);
    // [CProcessX]
    std::printf("counter=%d exit code=%lu\n", value, code);
    return value == 1 && code == 3 ? 0 : 1;
}
