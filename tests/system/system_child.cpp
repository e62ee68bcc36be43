// A child process for the cross-process tests of the system objects. The first
// argument names what it does; kernel-object names follow. Exit codes other than
// the documented results name the step that failed (10 and up).
#include "quorvex_system.h"
#include "host_support.h"

#include <cstdlib>
#include <string>

namespace {

// map NAME COUNT: checks the pattern (i * 7 + 1) in the first COUNT bytes, writes
// them back inverted and returns m_nSize.
int Map(const wchar_t* name, int count)
{
    CSharedMemory memory;
    if (!memory.Open(name))
        return 10;
    const BYTE* bytes = static_cast<const BYTE*>(memory.Read(0, count));
    if (!bytes)
        return 11;
    std::string inverted(static_cast<size_t>(count), '\0');
    for (int i = 0; i < count; ++i) {
        if (bytes[i] != static_cast<BYTE>(i * 7 + 1))
            return 12;
        inverted[static_cast<size_t>(i)] = static_cast<char>(~bytes[i]);
    }
    if (!memory.Write(&inverted[0], 0, count))
        return 13;
    const int size = memory.m_nSize;
    memory.Close();
    return size;
}

// count MAP MUTEX GO N: N unprotected read-modify-write increments of the int at
// offset 0, each under the mutex.
int Count(const wchar_t* mapName, const wchar_t* mutexName, const wchar_t* goName, int n)
{
    CSharedMemory memory;
    CSynchMutex mutex;
    CSynchEvent go;
    if (!memory.Open(mapName) || !mutex.Open(mutexName) || !go.Open(goName))
        return 10;
    volatile int* counter = static_cast<volatile int*>(memory.Read(0, sizeof(int)));
    if (!go.WaitOne(30000))
        return 11;
    for (int i = 0; i < n; ++i) {
        if (!mutex.WaitOne(30000))
            return 12;
        const int value = *counter;
        if (i % 64 == 0)
            SwitchToThread();
        *counter = value + 1;
        if (!mutex.Release())
            return 13;
    }
    memory.Close();
    mutex.Close();
    go.Close();
    return 0;
}

// sem MAP SEMAPHORE GO N: N times takes the semaphore, counts itself among the
// holders (offset 0) and keeps the highest count seen (offset 4).
int Semaphore(const wchar_t* mapName, const wchar_t* semaphoreName, const wchar_t* goName, int n)
{
    CSharedMemory memory;
    CSynchSemaphore semaphore;
    CSynchEvent go;
    // Create of the existing semaphore gives a handle that may release it.
    if (!memory.Open(mapName) || !semaphore.Create(0, 1, semaphoreName) || !go.Open(goName))
        return 10;
    volatile LONG* holders = static_cast<volatile LONG*>(memory.Read(0, 2 * sizeof(LONG)));
    volatile LONG* highest = holders + 1;
    if (!go.WaitOne(30000))
        return 11;
    for (int i = 0; i < n; ++i) {
        if (!semaphore.WaitOne(30000))
            return 12;
        const LONG now = InterlockedIncrement(holders);
        LONG seen = *highest;
        while (now > seen) {
            const LONG before = InterlockedCompareExchange(highest, now, seen);
            if (before == seen)
                break;
            seen = before;
        }
        SwitchToThread();
        InterlockedDecrement(holders);
        if (!semaphore.Release())
            return 13;
    }
    memory.Close();
    semaphore.Close();
    go.Close();
    return 0;
}

// abandon MUTEX READY: takes the mutex, signals READY and ends still owning it.
int Abandon(const wchar_t* mutexName, const wchar_t* readyName)
{
    CSynchMutex mutex;
    CSynchEvent ready;
    if (!mutex.Open(mutexName) || !ready.Open(readyName))
        return 10;
    if (!mutex.WaitOne(30000))
        return 11;
    return ready.SetEvent() ? 0 : 12;
}

// pingpong REQUEST ANSWER N: answers N requests, then expects no further request
// within a short timeout.
int PingPong(const wchar_t* requestName, const wchar_t* answerName, int n)
{
    CSynchEvent request;
    CSynchEvent answer;
    if (!request.Open(requestName) || !answer.Open(answerName))
        return 10;
    for (int i = 0; i < n; ++i) {
        if (!request.WaitOne(30000))
            return 11;
        if (!answer.SetEvent())
            return 12;
    }
    return request.WaitOne(50) ? 13 : 0;
}

// set EVENT: signals the event.
int Set(const wchar_t* eventName)
{
    CSynchEvent event;
    if (!event.Open(eventName))
        return 10;
    return event.SetEvent() ? 0 : 11;
}

// signal HANDLE: signals the event whose handle value (in decimal) it was given,
// which it holds only when it inherited the handle.
int SignalInherited(const char* handleValue)
{
    HANDLE event = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::strtoul(handleValue, nullptr, 10)));
    return SetEvent(event) ? 0 : 10;
}

// hold MAP READY QUIT: writes its process id at offset 0, signals READY and waits
// for QUIT.
int Hold(const wchar_t* mapName, const wchar_t* readyName, const wchar_t* quitName)
{
    CSharedMemory memory;
    CSynchEvent ready;
    CSynchEvent quit;
    if (!memory.Open(mapName) || !ready.Open(readyName) || !quit.Open(quitName))
        return 10;
    DWORD id = GetCurrentProcessId();
    memory.Write(&id, 0, sizeof id);
    ready.SetEvent();
    return quit.WaitOne(60000) ? 0 : 11;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 99;
    const std::string mode = argv[1];
    std::wstring arg[4];
    for (int i = 0; i < 4 && i + 2 < argc; ++i)
        arg[i] = qtest::Wide(argv[i + 2]);
    auto number = [&](int i) { return i + 2 < argc ? std::atoi(argv[i + 2]) : 0; };

    if (mode == "exit")
        return number(0);
    if (mode == "map")
        return Map(arg[0].c_str(), number(1));
    if (mode == "count")
        return Count(arg[0].c_str(), arg[1].c_str(), arg[2].c_str(), number(3));
    if (mode == "sem")
        return Semaphore(arg[0].c_str(), arg[1].c_str(), arg[2].c_str(), number(3));
    if (mode == "abandon")
        return Abandon(arg[0].c_str(), arg[1].c_str());
    if (mode == "pingpong")
        return PingPong(arg[0].c_str(), arg[1].c_str(), number(2));
    if (mode == "set")
        return Set(arg[0].c_str());
    if (mode == "signal" && argc > 2)
        return SignalInherited(argv[2]);
    if (mode == "show") {
        // The show state that the parent asked for, or 1000 when it asked for none.
        STARTUPINFOW startup;
        GetStartupInfoW(&startup);
        return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : 1000;
    }
    if (mode == "hold")
        return Hold(arg[0].c_str(), arg[1].c_str(), arg[2].c_str());
    return 98;
}
