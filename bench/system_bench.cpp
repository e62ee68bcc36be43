// The system objects against the raw system calls that they wrap, on the same
// work in the same process. Kernel calls under an emulation layer are noisy, so
// the library and its peer alternate within each repetition.
#include "harness.h"
#include "quorvex_system.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

double Now()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Seconds(const std::function<void()>& work)
{
    const double start = Now();
    work();
    return Now() - start;
}

double MedianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Times {
    double library;
    double peer;
};

// Median times of the two, run in turns (and in changing order) after one warm-up each.
Times Alternating(const std::function<void()>& library, const std::function<void()>& peer, int repetitions)
{
    library();
    peer();
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < repetitions; ++i) {
        if (i % 2 == 0) {
            a.push_back(Seconds(library));
            b.push_back(Seconds(peer));
        } else {
            b.push_back(Seconds(peer));
            a.push_back(Seconds(library));
        }
    }
    return {MedianOf(a), MedianOf(b)};
}

std::wstring Name(const wchar_t* prefix)
{
    static int counter;
    return std::wstring(prefix) + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
}

std::wstring ChildPath()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"system_bench_child.exe";
}

// Starts the child with the raw calls; returns its process handle (null on failure).
HANDLE StartChild(const std::wstring& arguments)
{
    std::wstring command = L"\"" + ChildPath() + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

void KernelObjectRows(qbench::Table& table)
{
    const int pairs = 2000;
    const std::string count = std::to_string(pairs);

    CSynchMutex mutex(false, Name(L"qbench_mx").c_str());
    HANDLE rawMutex = CreateMutexW(nullptr, FALSE, Name(L"qbench_mx").c_str());
    Times t = Alternating(
        [&] {
            for (int i = 0; i < pairs; ++i) {
                mutex.WaitOne(INFINITE);
                mutex.Release();
            }
        },
        [&] {
            for (int i = 0; i < pairs; ++i) {
                WaitForSingleObject(rawMutex, INFINITE);
                ReleaseMutex(rawMutex);
            }
        },
        21);
    table.Row("mutex WaitOne(INFINITE)+Release x" + count, t.library, "raw Wait+ReleaseMutex",
              t.peer, 1.1);
    mutex.Close();
    CloseHandle(rawMutex);

    CSynchEvent event;
    event.Create(false, false, Name(L"qbench_ev").c_str());
    HANDLE rawEvent = CreateEventW(nullptr, FALSE, FALSE, Name(L"qbench_ev").c_str());
    t = Alternating(
        [&] {
            for (int i = 0; i < pairs; ++i) {
                event.SetEvent();
                event.WaitOne(0);
            }
        },
        [&] {
            for (int i = 0; i < pairs; ++i) {
                SetEvent(rawEvent);
                WaitForSingleObject(rawEvent, 0);
            }
        },
        21);
    table.Row("event SetEvent+WaitOne(0) x" + count, t.library, "raw SetEvent+Wait(0)", t.peer, 1.1);
    event.Close();
    CloseHandle(rawEvent);

    CSynchSemaphore semaphore;
    semaphore.Create(1, 1, Name(L"qbench_sem").c_str());
    HANDLE rawSemaphore = CreateSemaphoreW(nullptr, 1, 1, Name(L"qbench_sem").c_str());
    t = Alternating(
        [&] {
            for (int i = 0; i < pairs; ++i) {
                semaphore.WaitOne(INFINITE);
                semaphore.Release();
            }
        },
        [&] {
            LONG previous;
            for (int i = 0; i < pairs; ++i) {
                WaitForSingleObject(rawSemaphore, INFINITE);
                ReleaseSemaphore(rawSemaphore, 1, &previous);
            }
        },
        21);
    table.Row("semaphore WaitOne(INFINITE)+Release x" + count, t.library, "raw Wait+ReleaseSemaphore",
              t.peer, 1.1);
    semaphore.Close();
    CloseHandle(rawSemaphore);
}

// Round trips with a child process that answers each request; the child is
// started before the clock and answers one round untimed first.
double PingPong(bool library, int rounds)
{
    const std::wstring requestName = Name(L"qbench_req");
    const std::wstring answerName = Name(L"qbench_ans");
    HANDLE rawRequest = CreateEventW(nullptr, FALSE, FALSE, requestName.c_str());
    HANDLE rawAnswer = CreateEventW(nullptr, FALSE, FALSE, answerName.c_str());
    CSynchEvent request;
    CSynchEvent answer;
    request.Open(requestName.c_str());
    answer.Open(answerName.c_str());
    HANDLE child = StartChild(std::wstring(library ? L"lib " : L"raw ") + requestName + L" " + answerName + L" " +
                              std::to_wstring(rounds + 1));
    double seconds = 0;
    if (child) {
        SetEvent(rawRequest);
        WaitForSingleObject(rawAnswer, 30000);
        if (library) {
            seconds = Seconds([&] {
                for (int i = 0; i < rounds; ++i) {
                    request.SetEvent();
                    answer.WaitOne(INFINITE);
                }
            });
        } else {
            seconds = Seconds([&] {
                for (int i = 0; i < rounds; ++i) {
                    SetEvent(rawRequest);
                    WaitForSingleObject(rawAnswer, INFINITE);
                }
            });
        }
        WaitForSingleObject(child, 30000);
        CloseHandle(child);
    }
    request.Close();
    answer.Close();
    CloseHandle(rawRequest);
    CloseHandle(rawAnswer);
    return seconds;
}

void PingPongRow(qbench::Table& table)
{
    const int rounds = 10000;
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < 3; ++i) {
        a.push_back(PingPong(true, rounds));
        b.push_back(PingPong(false, rounds));
    }
    const Times t = {MedianOf(a), MedianOf(b)};
    table.Row("event ping-pong, 2 processes, x10000", t.library, "raw event calls", t.peer);
    char note[160];
    std::snprintf(note, sizeof note, "ping-pong round trip: library %.1f us, raw calls %.1f us",
                  t.library / rounds * 1e6, t.peer / rounds * 1e6);
    table.Note(note);
}

void SharedMemoryRow(qbench::Table& table)
{
    const int block = 1 << 20;
    const int size = 64 << 20;
    CSharedMemory memory;
    if (!memory.Create(Name(L"qbench_map").c_str(), size, INVALID_HANDLE_VALUE)) {
        table.Note("shared memory: a 64 MiB mapping could not be made");
        return;
    }
    std::vector<char> source(static_cast<size_t>(block));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 31);
    char* view = static_cast<char*>(memory.m_pView);
    const Times t = Alternating(
        [&] {
            for (int offset = 0; offset < size; offset += block)
                memory.Write(source.data(), offset, block);
        },
        [&] {
            for (int offset = 0; offset < size; offset += block)
                std::memcpy(view + offset, source.data(), static_cast<size_t>(block));
        },
        21);
    qbench::Consume(view[size - 1]);
    table.Row("SharedMemory Write 1 MiB x64 (64 MiB view)", t.library, "memcpy into the same view", t.peer, 1.1);
    memory.Close();
}

void ProcessRow(qbench::Table& table)
{
    const int launches = 50;
    const std::wstring command = L"\"" + ChildPath() + L"\" exit";
    unsigned long failures = 0;
    const Times t = Alternating(
        [&] {
            for (int i = 0; i < launches; ++i)
                failures += CProcessX::ExecuteAndWaitForCompletion(command.c_str(), SW_HIDE, INFINITE) != 0;
        },
        [&] {
            for (int i = 0; i < launches; ++i) {
                std::wstring copy = command;
                STARTUPINFOW startup = {};
                startup.cb = sizeof startup;
                startup.dwFlags = STARTF_USESHOWWINDOW;
                startup.wShowWindow = SW_HIDE;
                PROCESS_INFORMATION info = {};
                if (!CreateProcessW(nullptr, &copy[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                                    nullptr, &startup, &info)) {
                    ++failures;
                    continue;
                }
                WaitForSingleObject(info.hProcess, INFINITE);
                DWORD code = 0;
                GetExitCodeProcess(info.hProcess, &code);
                failures += code != 0;
                CloseHandle(info.hProcess);
                CloseHandle(info.hThread);
            }
        },
        3);
    table.Row("ExecuteAndWaitForCompletion x50", t.library, "raw CreateProcessW sequence", t.peer, 1.1);
    if (failures)
        table.Note("process launch: " + std::to_string(failures) + " launches failed");
}

}  // namespace

int main()
{
    {
        qbench::Table table("System objects: kernel calls through the wrappers");
        KernelObjectRows(table);
        PingPongRow(table);
    }
    {
        qbench::Table table("System objects: shared memory and process launch");
        SharedMemoryRow(table);
        ProcessRow(table);
    }
    return 0;
}
