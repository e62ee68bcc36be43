// The nightly measurement job of examples/host/fixed.cpp, written with the layer:
// the same settings, run counter, samples, chart, report and file, with the
// same output.
#include "quorvex.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 1;
    {
        const CCommandSet set =
            quorvex::make_command_set(L"Name=Nightly;Samples=6;Workers=2;Height=200;Report=nightly-report.txt");
        const std::optional<std::wstring> name = quorvex::value(set, L"name");
        if (!name)
            return 10;
        const int samples = quorvex::value_int(set, L"samples").value_or(4);
        const int workers = quorvex::value_int(set, L"workers").value_or(1);
        const int height = quorvex::value_int(set, L"height").value_or(100);
        const std::wstring reportName = quorvex::value(set, L"report").value_or(L"report.txt");

        // The run counter, shared with other runs of the job by name.
        quorvex::mutex lock(L"Local\\" + *name + L"Lock");
        CSharedMemory memory;
        if (!quorvex::create(memory, L"Local\\" + *name + L"Runs", 4096))
            return 11;
        std::unique_lock<quorvex::mutex> guard(lock, std::defer_lock);
        try {
            guard.lock();
        } catch (const quorvex::abandoned_mutex&) {
            guard = std::unique_lock<quorvex::mutex>(lock, std::adopt_lock);  // a counter is never half written
        }
        int* runs = static_cast<int*>(memory.Read(0, sizeof(int)));
        const int run = ++*runs;
        guard.unlock();

        // The samples: exit codes of child programs, at most `workers` at a time.
        quorvex::semaphore slots(workers, workers);
        quorvex::event start(true, false);
        quorvex::mutex resultsLock;
        CDoubleArray results;
        std::vector<std::thread> threads;
        for (int i = 0; i < samples; ++i)
            threads.emplace_back([&, i] {
                start.wait();
                unsigned long code;
                {
                    std::lock_guard<quorvex::semaphore> slot(slots);
                    code = quorvex::execute_and_wait(L"cmd.exe /c exit " + std::to_wstring(i * 7 % 11), SW_HIDE,
                                                     30000);
                }
                std::lock_guard<quorvex::mutex> resultsGuard(resultsLock);
                results.Append(code);
            });
        CTimer timer;
        start.set();
        for (std::thread& thread : threads)
            thread.join();
        const bool quick = !timer.Elapsed(60000);

        std::sort(begin(results), end(results));
        CScale chart = quorvex::make_scale(0.0, 10.0, height, 0);

        // The report, line by line, into a memory stream.
        quorvex::com_ptr<CStream> report = quorvex::make_stream(0, 65536);
        CString line;
        {
            quorvex::stream_writer out(*report.Get());
            out.write(quorvex::view(
                quorvex::format(line, L"%s run %d: %d samples\r\n", name->c_str(), run, results.GetSize())));
            for (double value : results)
                out.write(
                    quorvex::view(quorvex::format(line, L"%4.1f at y=%d\r\n", value, chart.ToScreen(value))));
        }
        ULARGE_INTEGER size = {};
        IStream_Size(report.Get(), &size);

        // The platform reads the report out of the stream and writes it through its file stream;
        // the file is read back through CFileX.
        std::vector<char> bytes(size.QuadPart);
        IStream_Reset(report.Get());
        {
            quorvex::com_ptr<IStream> file;
            if (FAILED(IStream_Read(report.Get(), bytes.data(), bytes.size())) ||
                FAILED(SHCreateStreamOnFileEx(reportName.c_str(), STGM_CREATE | STGM_WRITE,
                                              FILE_ATTRIBUTE_NORMAL, TRUE, nullptr, &file)) ||
                FAILED(IStream_Write(file.Get(), bytes.data(), bytes.size())))
                return 14;
        }
        std::vector<char> copy(bytes.size());
        CFileX reader;
        const bool same = quorvex::open(reader, reportName, CFileX::OpenExisting) &&
                          reader.Read(copy.data(), copy.size()) == copy.size() && copy == bytes;
        CFileStatusX fileStatus;
        const bool sized = quorvex::get_status(reportName, fileStatus) && fileStatus.m_dwSize == size.QuadPart;

        memory.Close();
        std::printf("%ls: run %d, %d samples, median %.1f, report of %lu bytes\n", name->c_str(), run,
                    results.GetSize(), results[results.GetSize() / 2],
                    static_cast<unsigned long>(size.QuadPart));
        status = same && sized && quick && results.GetSize() == samples ? 0 : 1;
    }
    CoUninitialize();
    return status;
}
