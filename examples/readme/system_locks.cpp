#include "quorvex/system.hpp"

#include <cstdio>
#include <mutex>
#include <thread>

int main()
{
    // [locks]
    // A counter under a named mutex that other processes reach by the same name.
    quorvex::mutex lock(L"Local\\ReadmeLayerLock");  // closed when it goes
    int counter = 0;
    {
        std::lock_guard<quorvex::mutex> guard(lock);
        ++counter;
    }
    quorvex::semaphore slots(2, 2);  // at most two holders at a time
    std::scoped_lock both(lock, slots);
    // [locks]

    quorvex::mutex shared;
    // [abandoned]
    // A thread takes the mutex and ends without releasing it: the mutex is abandoned.
    std::thread([&shared] { shared.lock(); }).join();
    bool repaired = false;
    try {
        std::lock_guard<quorvex::mutex> guard(shared);
    } catch (const quorvex::abandoned_mutex& abandoned) {
        // This thread owns the mutex now: repair what it guards, then release it.
        repaired = true;
        abandoned.source().unlock();
    }
    // [abandoned]
    std::printf("counter=%d repaired=%d\n", counter, repaired);
    return counter == 1 && repaired ? 0 : 1;
}
