// A nightly measurement job written with the fixed classes alone: it reads its
// settings, counts its runs in shared memory under a named mutex, runs its
// samples on worker threads that a semaphore limits and an event starts, sorts
// them, maps them onto a chart's scale, writes a report into a memory stream,
// hands the stream to the platform's file stream and reads the file back.
// examples/host/layer.cpp is the same program written with the layer.
#include "quorvex.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::wstring settings = L"Name=Nightly;Samples=6;Workers=2;Height=200;Report=nightly-report.txt";
    CCommandSet set(settings);
    // A missing name and a default are alike: a default that no value has tells them apart.
    std::wstring name = set.GetValueString(L"name", L"\x01");
    if (name == L"\x01")
        return 10;
    int samples = set.GetValueInt(L"samples", 4);
    int workers = set.GetValueInt(L"workers", 1);
    int height = set.GetValueInt(L"height", 100);
    std::wstring reportName = set.GetValueString(L"report", L"report.txt");

    // The run counter, shared with other runs of the job by name.
    std::wstring lockName = L"Local\\" + name + L"Lock";
    std::wstring counterName = L"Local\\" + name + L"Runs";
    CSynchMutex lock(false, lockName.c_str());
    CSharedMemory memory;
    if (!lock.IsOpen() || !memory.Create(counterName.c_str(), 4096, INVALID_HANDLE_VALUE)) {
        lock.Close();
        return 11;
    }
    // False on a failed wait, and also when a run ended holding the mutex: this thread then
    // owns it, which only Release tells.
    bool clean = lock.WaitOne(INFINITE);
    int* runs = static_cast<int*>(memory.Read(0, sizeof(int)));
    int run = ++*runs;
    if (!lock.Release() && !clean) {
        memory.Close();
        lock.Close();
        return 12;
    }

    // The samples: exit codes of child programs, at most `workers` at a time.
    CSynchSemaphore slots;
    CSynchEvent start;
    CSynchMutex resultsLock(false, nullptr);
    if (!slots.Create(workers, workers, nullptr) || !start.Create(true, false, nullptr) ||
        !resultsLock.IsOpen())
        return 13;
    CDoubleArray results;
    std::vector<std::thread> threads;
    for (int i = 0; i < samples; ++i)
        threads.emplace_back([&, i] {
            start.WaitOne(INFINITE);
            slots.WaitOne(INFINITE);
            wchar_t command[64];
            std::swprintf(command, 64, L"cmd.exe /c exit %d", i * 7 % 11);
            unsigned long code = CProcessX::ExecuteAndWaitForCompletion(command, SW_HIDE, 30000);
            slots.Release();
            resultsLock.WaitOne(INFINITE);
            results.Append(code);
            resultsLock.Release();
        });
    CTimer timer;
    start.SetEvent();
    for (std::thread& thread : threads)
        thread.join();
    bool quick = !timer.Elapsed(60000);
    slots.Close();
    start.Close();
    resultsLock.Close();

    std::vector<double> sorted;
    for (int i = 0; i < results.GetSize(); ++i)
        sorted.push_back(results[i]);
    std::sort(sorted.begin(), sorted.end());

    CScale chart;
    chart.m_dMin = 0.0;
    chart.m_dMax = 10.0;
    chart.m_nScreenMin = height;
    chart.m_nScreenMax = 0;

    // The report, line by line, into a memory stream.
    CStream* report = new CStream(0, 65536);
    report->AddRef();
    CString line;
    line.Format(L"%s run %d: %d samples\r\n", name.c_str(), run, static_cast<int>(sorted.size()));
    report->Write(static_cast<const wchar_t*>(line), line.GetLength() * sizeof(wchar_t), nullptr);
    for (double value : sorted) {
        line.Format(L"%4.1f at y=%d\r\n", value, chart.ToScreen(value));
        report->Write(static_cast<const wchar_t*>(line), line.GetLength() * sizeof(wchar_t), nullptr);
    }
    ULARGE_INTEGER size = {};
    IStream_Size(report, &size);

    // The platform reads the report out of the stream and writes it through its file stream;
    // the file is read back through CFileX.
    std::vector<char> bytes(size.QuadPart);
    IStream_Reset(report);
    IStream* file = nullptr;
    if (FAILED(IStream_Read(report, bytes.data(), bytes.size())) ||
        FAILED(SHCreateStreamOnFileEx(reportName.c_str(), STGM_CREATE | STGM_WRITE, FILE_ATTRIBUTE_NORMAL, TRUE,
                                      nullptr, &file))) {
        report->Release();
        memory.Close();
        lock.Close();
        return 14;
    }
    HRESULT written = IStream_Write(file, bytes.data(), bytes.size());
    file->Release();
    std::vector<char> copy(bytes.size());
    CFileX reader;
    bool same = SUCCEEDED(written) && reader.Open(reportName.c_str(), CFileX::OpenExisting) &&
                reader.Read(copy.data(), copy.size()) == copy.size() && copy == bytes;
    CFileStatusX status;
    bool sized = CFileX::GetStatus(reportName.c_str(), status) && status.m_dwSize == size.QuadPart;
    report->Release();

    memory.Close();
    lock.Close();
    CoUninitialize();
    std::printf("%ls: run %d, %d samples, median %.1f, report of %lu bytes\n", name.c_str(), run,
                static_cast<int>(sorted.size()), sorted[sorted.size() / 2],
                static_cast<unsigned long>(size.QuadPart));
    return same && sized && quick && static_cast<int>(sorted.size()) == samples ? 0 : 1;
}
