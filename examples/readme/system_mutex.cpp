#include "quorvex_system.h"

#include <cstdio>
#include <thread>

int main()
{
    CSynchMutex lock(false, nullptr);
    if (!lock.IsOpen())
        return 1;
    // [abandoned]
    // A thread takes the mutex and ends without releasing it: the mutex is abandoned.
    std::thread([&lock] { lock.WaitOne(INFINITE); }).join();

    bool acquired = lock.WaitOne(INFINITE);  // false: yet this thread now owns the mutex
    bool released = false;
    if (!acquired)
        released = lock.Release();  // true only when the false meant "abandoned"
    lock.Close();
    // [abandoned]
    std::printf("acquired=%d released=%d\n", acquired, released);
    return !acquired && released ? 0 : 1;
}
