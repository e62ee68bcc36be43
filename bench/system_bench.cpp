// The system objects against the raw system calls that they wrap, on the same
// work in the same process. Kernel calls under an emulation layer are noisy, so
// the library and its peer alternate within each repetition.
#include "harness.h"
#include "host_support.h"
#include "quorvex_system.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t kChild[] = L"system_bench_child.exe";

void KernelObjectRows(qbench::Table& table)
{
    const int pairs = 2000;
    const std::string count = std::to_string(pairs);

    CSynchMutex mutex(false, qtest::UniqueName(L"qbench_mx").c_str());
    HANDLE rawMutex = CreateMutexW(nullptr, FALSE, qtest::UniqueName(L"qbench_mx").c_str());
    qbench::Times t = qbench::Alternating(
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
    table.Row("mutex WaitOne(INFINITE)+Release x" + count, t.library, "raw Wait+ReleaseMutex", t.peer, 1.1);
    mutex.Close();
    CloseHandle(rawMutex);

    CSynchEvent event;
    event.Create(false, false, qtest::UniqueName(L"qbench_ev").c_str());
    HANDLE rawEvent = CreateEventW(nullptr, FALSE, FALSE, qtest::UniqueName(L"qbench_ev").c_str());
    t = qbench::Alternating(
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
    semaphore.Create(1, 1, qtest::UniqueName(L"qbench_sem").c_str());
    HANDLE rawSemaphore = CreateSemaphoreW(nullptr, 1, 1, qtest::UniqueName(L"qbench_sem").c_str());
    t = qbench::Alternating(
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
    table.Row("semaphore WaitOne(INFINITE)+Release x" + count, t.library, "raw Wait+ReleaseSemaphore", t.peer,
              1.1);
    semaphore.Close();
    CloseHandle(rawSemaphore);
}

// Round trips with a child process that answers each request; the child is
// started before the clock and answers one round untimed first.
double PingPong(bool library, int rounds)
{
    const std::wstring requestName = qtest::UniqueName(L"qbench_req");
    const std::wstring answerName = qtest::UniqueName(L"qbench_ans");
    HANDLE rawRequest = CreateEventW(nullptr, FALSE, FALSE, requestName.c_str());
    HANDLE rawAnswer = CreateEventW(nullptr, FALSE, FALSE, answerName.c_str());
    CSynchEvent request;
    CSynchEvent answer;
    request.Open(requestName.c_str());
    answer.Open(answerName.c_str());
    qtest::ChildProcess child(kChild, std::wstring(library ? L"lib " : L"raw ") + requestName + L" " +
                                          answerName + L" " + std::to_wstring(rounds + 1));
    double seconds = 0;
    if (child.Started()) {
        SetEvent(rawRequest);
        WaitForSingleObject(rawAnswer, 30000);
        if (library) {
            seconds = qbench::Seconds([&] {
                for (int i = 0; i < rounds; ++i) {
                    request.SetEvent();
                    answer.WaitOne(INFINITE);
                }
            });
        } else {
            seconds = qbench::Seconds([&] {
                for (int i = 0; i < rounds; ++i) {
                    SetEvent(rawRequest);
                    WaitForSingleObject(rawAnswer, INFINITE);
                }
            });
        }
        child.Wait(30000);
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
    // Library and raw runs take turns, each with new events and a new child, so a slow spell of
    // the machine does not fall on one side alone.
    for (int i = 0; i < 3; ++i) {
        a.push_back(PingPong(true, rounds));
        b.push_back(PingPong(false, rounds));
    }
    const qbench::Times t = {qbench::MedianOf(a), qbench::MedianOf(b)};
    table.Row("event ping-pong, 2 processes, x10000", t.library, "raw event calls", t.peer);
    // Seconds for the whole run become microseconds per round trip: 0.05 s over 10000 rounds gives
    // 5.0 us.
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
    if (!memory.Create(qtest::UniqueName(L"qbench_map").c_str(), size, INVALID_HANDLE_VALUE)) {
        table.Note("shared memory: a 64 MiB mapping could not be made");
        return;
    }
    std::vector<char> source(static_cast<size_t>(block));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 31);
    char* view = static_cast<char*>(memory.m_pView);
    const qbench::Times t = qbench::Alternating(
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
    table.Row("SharedMemory Write 1 MiB x64 (64 MiB view)", t.library, "memcpy into the same view", t.peer,
              1.1);
    memory.Close();
}

void ProcessRow(qbench::Table& table)
{
    const int launches = 50;
    const std::wstring command = qtest::CommandLine(kChild, L"exit");
    // Both sides add to this one counter, so the note at the end does not tell which of them
    // failed.
    unsigned long failures = 0;
    const qbench::Times t = qbench::Alternating(
        [&] {
            for (int i = 0; i < launches; ++i)
                failures += CProcessX::ExecuteAndWaitForCompletion(command.c_str(), SW_HIDE, INFINITE) != 0;
        },
        [&] {
            for (int i = 0; i < launches; ++i) {
                // CreateProcessW may write into its command line, so each launch gets a fresh
                // writable copy and the shared string stays intact.
                std::wstring copy = command;
                STARTUPINFOW startup = {};
                startup.cb = sizeof startup;
                // Without this flag the system ignores wShowWindow.
                startup.dwFlags = STARTF_USESHOWWINDOW;
                startup.wShowWindow = SW_HIDE;
                PROCESS_INFORMATION info = {};
                if (!CreateProcessW(nullptr, &copy[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                                    nullptr, &startup, &info)) {
                    ++failures;
                    // A failed launch yields no handles, so the wait and the closes are skipped.
                    continue;
                }
                // The exit code is final only once the process has ended; asked earlier, the
                // system would report STILL_ACTIVE, which is not 0 and would count as a failure.
                WaitForSingleObject(info.hProcess, INFINITE);
                DWORD code = 0;
                GetExitCodeProcess(info.hProcess, &code);
                failures += code != 0;
                // The process and thread handles are separate, and both must be closed or every
                // launch would leak one.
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
        // The inner block destroys this table before the next one is constructed.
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
