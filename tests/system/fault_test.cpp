// Every failable call of the system wrappers failed in turn: each operation gives
// a defined result, leaves its object closed or as it was, and leaves no handle,
// view or memory behind.
#include "quorvex_system.h"

#include "fault_sweep.h"
#include "test_support.h"

#include <functional>
#include <new>
#include <string>

namespace {

using qtest::Fault;
using qtest::FaultRun;

using qtest::NamedSweep;

// True when the object reads the file's first three bytes.
bool ReadsTheFile(CFileX& file)
{
    // The seek makes the result independent of earlier reads and writes. It also leaves the
    // position at 3 after a full read, which the write checks below build on.
    char bytes[3] = {};
    return file.Seek(0, CFileX::SeekBegin) == 0 && file.Read(bytes, 3) == 3 && std::string(bytes, 3) == "abc";
}

TEST(SystemFaults, Files)
{
    qtest::TempDir dir;
    const std::wstring existing = dir.File(L"existing.bin");
    const std::wstring other = dir.File(L"other.bin");
    const std::wstring created = dir.File(L"created.bin");
    ASSERT_TRUE(qtest::WriteNewFile(existing, "abc"));
    ASSERT_TRUE(qtest::WriteNewFile(other, "abc"));
    const std::wstring readable = dir.File(L"readable.bin");  // stays "abc"
    ASSERT_TRUE(qtest::WriteNewFile(readable, "abc"));

    const NamedSweep sweeps[] = {
        {"CFileX::Open of an existing file",
         [&](FaultRun& run) {
             CFileX file;
             bool opened = false;
             run.Try([&] { opened = file.Open(existing.c_str(), CFileX::OpenExisting); });
             // Refused writing, the file is opened for reading alone.
             ASSERT_TRUE(opened);
             EXPECT_TRUE(ReadsTheFile(file));
             EXPECT_EQ(!run.Failed(), file.Write("x", 1));
         }},
        {"CFileX::Open of a file shared for reading only",
         [&](FaultRun& run) {
             HANDLE holder = CreateFileW(existing.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             ASSERT_NE(INVALID_HANDLE_VALUE, holder);
             CFileX file;
             bool opened = false;
             run.Try([&] { opened = file.Open(existing.c_str(), CFileX::OpenExisting); });
             const bool retryFailed = run.Failed() && run.Point() == 2;
             EXPECT_EQ(!retryFailed, opened);
             if (opened) {
                 EXPECT_TRUE(ReadsTheFile(file));
                 EXPECT_FALSE(file.Write("x", 1));
             } else {
                 EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);
             }
             CloseHandle(holder);
         }},
        {"CFileX::Open creating a file",
         [&](FaultRun& run) {
             DeleteFileW(created.c_str());
             CFileX file;
             bool opened = false;
             run.Try([&] { opened = file.Open(created.c_str(), CFileX::OpenCreate); });
             EXPECT_EQ(!run.Failed(), opened);
             EXPECT_EQ(!run.Failed(), CFileX::FileExists(created.c_str()));
             if (!opened) {
                 EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);
             }
         }},
        {"CFileX copy construction",
         [&](FaultRun& run) {
             CFileX source;
             ASSERT_TRUE(source.Open(existing.c_str(), CFileX::OpenExisting));
             alignas(CFileX) unsigned char storage[sizeof(CFileX)];
             CFileX* copy = nullptr;
             run.Try([&] { copy = new (storage) CFileX(source); });
             ASSERT_NE(nullptr, copy);
             if (run.Failed())
                 EXPECT_EQ(INVALID_HANDLE_VALUE, copy->m_hFile);
             else
                 EXPECT_TRUE(ReadsTheFile(*copy));
             EXPECT_TRUE(ReadsTheFile(source));
             copy->~CFileX();
         }},
        {"CFileX assignment over an open file",
         [&](FaultRun& run) {
             CFileX source;
             ASSERT_TRUE(source.Open(existing.c_str(), CFileX::OpenExisting));
             CFileX target;
             ASSERT_TRUE(target.Open(other.c_str(), CFileX::OpenExisting));
             run.Try([&] { target = source; });
             // The old file is closed either way; a failed duplicate leaves the target closed.
             if (run.Failed())
                 EXPECT_EQ(INVALID_HANDLE_VALUE, target.m_hFile);
             else
                 EXPECT_TRUE(ReadsTheFile(target));
             EXPECT_TRUE(ReadsTheFile(source));
         }},
        {"CFileX::Read",
         [&](FaultRun& run) {
             CFileX file;
             ASSERT_TRUE(file.Open(readable.c_str(), CFileX::OpenExisting));
             char bytes[4] = {};
             DWORD read = qtest::kPoison;
             run.Try([&] { read = file.Read(bytes, sizeof bytes); });
             EXPECT_EQ(run.Failed() ? 0u : 3u, read);
             if (!run.Failed()) {
                 EXPECT_EQ("abc", std::string(bytes, 3));
             }
         }},
        {"CFileX::Seek",
         [&](FaultRun& run) {
             CFileX file;
             ASSERT_TRUE(file.Open(readable.c_str(), CFileX::OpenExisting));
             ASSERT_EQ(1, file.Seek(1, CFileX::SeekBegin));
             long position = 0;
             run.Try([&] { position = file.Seek(2, CFileX::SeekCurrent); });
             EXPECT_EQ(run.Failed() ? -1 : 3, position);
             EXPECT_EQ(run.Failed() ? 1 : 3, file.Seek(0, CFileX::SeekCurrent));
         }},
        {"CFileX::FileExists",
         [&](FaultRun& run) {
             bool exists = false;
             run.Try([&] { exists = CFileX::FileExists(readable.c_str()); });
             EXPECT_EQ(!run.Failed(), exists);
         }},
        {"CFileX::SetStatus",
         [&](FaultRun& run) {
             CFileStatusX status;
             ASSERT_TRUE(CFileX::GetStatus(existing.c_str(), status));
             bool set = false;
             run.Try([&] { set = CFileX::SetStatus(existing.c_str(), status); });
             EXPECT_EQ(!run.Failed(), set);
         }},
    };
    qtest::SweepTable(qtest::kAllFaults, sweeps);

    // A write is true only when every byte reached the file: a failed call writes
    // none, a short one (as a full pipe or disk gives) the first half.
    for (DWORD count : {1ul, 5ul}) {
        const std::string name = "CFileX::Write of " + std::to_string(count) + " bytes";
        qtest::SweepFaults(name.c_str(), qtest::kAllFaults, [&](FaultRun& run) {
            CFileX file;
            ASSERT_TRUE(file.Open(created.c_str(), CFileX::OpenCreate));
            bool written = true;
            run.Try([&] { written = file.Write("hello", count); });
            EXPECT_EQ(!run.Failed(), written);
            const DWORD reached = run.FailedKind() == Fault::ShortWrite ? count / 2 : run.Failed() ? 0 : count;
            EXPECT_EQ(static_cast<long>(reached), file.Seek(0, CFileX::SeekEnd));
        });
    }
}

// Checks the state through the methods and the raw members alike, so a mapping handle or view left
// behind shows even if IsOpen already says false.
void ExpectClosed(CSharedMemory& memory)
{
    EXPECT_FALSE(memory.IsOpen());
    EXPECT_EQ(nullptr, memory.m_hMapping);
    EXPECT_EQ(nullptr, memory.m_pView);
    EXPECT_EQ(nullptr, memory.Read(0, 1));
}

TEST(SystemFaults, SharedMemory)
{
    const std::wstring name = qtest::UniqueName(L"quorvex_fault_map");
    const std::wstring existing = qtest::UniqueName(L"quorvex_fault_map");
    HANDLE host = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, existing.c_str());
    ASSERT_NE(nullptr, host);

    const NamedSweep sweeps[] = {
        {"CSharedMemory::Create",
         [&](FaultRun& run) {
             CSharedMemory memory;
             bool created = false;
             run.Try([&] { created = memory.Create(name.c_str(), 4096, INVALID_HANDLE_VALUE); });
             EXPECT_EQ(!run.Failed(), created);
             if (created) {
                 int value = 7;
                 EXPECT_TRUE(memory.Write(&value, 4092, sizeof value));
                 memory.Close();
             }
             ExpectClosed(memory);
         }},
        {"CSharedMemory::Open",
         [&](FaultRun& run) {
             CSharedMemory memory;
             memory.m_nSize = 1 << 20;  // a former object's size
             bool opened = false;
             run.Try([&] { opened = memory.Open(existing.c_str()); });
             // A view whose size the system does not tell is open with a size of 0.
             const bool sizeUnknown = run.FailedKind() == Fault::VirtualQuery;
             EXPECT_EQ(!run.Failed() || sizeUnknown, opened);
             if (opened) {
                 EXPECT_EQ(sizeUnknown ? 0 : 8192, memory.m_nSize);
                 EXPECT_EQ(sizeUnknown, memory.Read(0, 1) == nullptr);
                 memory.Close();
             }
             ExpectClosed(memory);
         }},
    };
    qtest::SweepTable(qtest::kAllFaults, sweeps);
    CloseHandle(host);
}

// A Create on a closed object and on one that holds a handle already: a failure
// leaves the object closed, and the handle it held is closed in both outcomes.
template <class T>
void SweepCreate(const char* name, const std::function<bool(T&)>& create)
{
    for (bool holding : {false, true}) {
        const std::string title = std::string(name) + (holding ? " over an open handle" : "");
        qtest::SweepFaults(title.c_str(), qtest::kAllFaults, [&](FaultRun& run) {
            T object;
            if (holding) {
                // This first create is outside the window and adds no point, but its handle counts
                // in the balance. A second create that overwrote the handle without closing it
                // would leave one open.
                ASSERT_TRUE(create(object));
            }
            bool created = false;
            run.Try([&] { created = create(object); });
            EXPECT_EQ(!run.Failed(), created);
            EXPECT_EQ(created, object.IsOpen());
            if (created)
                object.Close();
            EXPECT_EQ(nullptr, object.m_hObject);
        });
    }
}

TEST(SystemFaults, SynchronisationObjects)
{
    const std::wstring eventName = qtest::UniqueName(L"quorvex_fault_event");
    const std::wstring mutexName = qtest::UniqueName(L"quorvex_fault_mutex");
    const std::wstring semaphoreName = qtest::UniqueName(L"quorvex_fault_semaphore");
    SweepCreate<CSynchEvent>("CSynchEvent::Create",
                             [&](CSynchEvent& e) { return e.Create(true, false, eventName.c_str()); });
    SweepCreate<CSynchEvent>("CSynchEvent::Create unnamed",
                             [](CSynchEvent& e) { return e.Create(false, false, nullptr); });
    SweepCreate<CSynchMutex>("CSynchMutex::Create",
                             [&](CSynchMutex& m) { return m.Create(false, mutexName.c_str()); });
    SweepCreate<CSynchSemaphore>("CSynchSemaphore::Create",
                                 [&](CSynchSemaphore& s) { return s.Create(1, 4, semaphoreName.c_str()); });

    qtest::SweepFaults("CSynchMutex creating constructor", qtest::kAllFaults, [&](FaultRun& run) {
        alignas(CSynchMutex) unsigned char storage[sizeof(CSynchMutex)];
        CSynchMutex* mutex = nullptr;
        run.Try([&] { mutex = new (storage) CSynchMutex(true, mutexName.c_str()); });
        ASSERT_NE(nullptr, mutex);
        EXPECT_EQ(!run.Failed(), mutex->IsOpen());
        if (mutex->IsOpen()) {
            EXPECT_TRUE(mutex->Release());
            mutex->Close();
        }
        mutex->~CSynchMutex();
    });
}

// True when a wait on the object succeeds at once (which takes a semaphore's count).
bool Signalled(HANDLE object)
{
    // Asks the platform directly, past the wrapper and outside the window. The wait can use up the
    // state it finds, so each body calls this once.
    return WaitForSingleObject(object, 0) == WAIT_OBJECT_0;
}

// A signal, release or wait that the system refuses is false and changes nothing
// in the kernel object.
TEST(SystemFaults, SignalsReleasesAndWaits)
{
    const NamedSweep sweeps[] = {
        {"CSynchEvent::SetEvent",
         [](FaultRun& run) {
             CSynchEvent event;
             ASSERT_TRUE(event.Create(true, false, nullptr));
             bool set = false;
             run.Try([&] { set = event.SetEvent(); });
             EXPECT_EQ(!run.Failed(), set);
             EXPECT_EQ(set, Signalled(event.m_hObject));
             event.Close();
         }},
        {"CSynchEvent::ResetEvent",
         [](FaultRun& run) {
             CSynchEvent event;
             ASSERT_TRUE(event.Create(true, true, nullptr));
             bool reset = false;
             run.Try([&] { reset = event.ResetEvent(); });
             EXPECT_EQ(!run.Failed(), reset);
             EXPECT_EQ(!reset, Signalled(event.m_hObject));
             event.Close();
         }},
        {"CSynchEvent::WaitOne",
         [](FaultRun& run) {
             CSynchEvent event;
             ASSERT_TRUE(event.Create(false, true, nullptr));
             bool waited = false;
             run.Try([&] { waited = event.WaitOne(0); });
             EXPECT_EQ(!run.Failed(), waited);
             // An auto-reset event lets one wait through: this one, or the next.
             EXPECT_EQ(!waited, Signalled(event.m_hObject));
             event.Close();
         }},
        {"CSynchMutex::Release",
         [](FaultRun& run) {
             CSynchMutex mutex(true, nullptr);
             ASSERT_TRUE(mutex.IsOpen());
             bool released = false;
             run.Try([&] { released = mutex.Release(); });
             EXPECT_EQ(!run.Failed(), released);
             // After a refused release the thread still owns the mutex, and releases it itself.
             EXPECT_EQ(!released, ReleaseMutex(mutex.m_hObject) != FALSE);
             mutex.Close();
         }},
        {"CSynchMutex::WaitOne",
         [](FaultRun& run) {
             CSynchMutex mutex(false, nullptr);
             ASSERT_TRUE(mutex.IsOpen());
             bool waited = false;
             run.Try([&] { waited = mutex.WaitOne(0); });
             EXPECT_EQ(!run.Failed(), waited);
             EXPECT_EQ(waited, ReleaseMutex(mutex.m_hObject) != FALSE);
             mutex.Close();
         }},
        {"CSynchSemaphore::Release",
         [](FaultRun& run) {
             CSynchSemaphore semaphore;
             ASSERT_TRUE(semaphore.Create(0, 1, nullptr));
             bool released = false;
             run.Try([&] { released = semaphore.Release(); });
             EXPECT_EQ(!run.Failed(), released);
             EXPECT_EQ(released, Signalled(semaphore.m_hObject));
             semaphore.Close();
         }},
        {"CSynchSemaphore::WaitOne",
         [](FaultRun& run) {
             CSynchSemaphore semaphore;
             ASSERT_TRUE(semaphore.Create(1, 1, nullptr));
             bool waited = false;
             run.Try([&] { waited = semaphore.WaitOne(0); });
             EXPECT_EQ(!run.Failed(), waited);
             EXPECT_EQ(!waited, Signalled(semaphore.m_hObject));
             semaphore.Close();
         }},
    };
    qtest::SweepTable(qtest::kAllFaults, sweeps);
}

// A launch, wait or exit-code query that fails gives HRESULT_FROM_WIN32 of its
// error, never a value that reads as the program's exit code.
TEST(SystemFaults, ProcessLaunchAndWait)
{
    const std::wstring command = L"\"" + qtest::ExeFolder() + L"system_child.exe\" exit 3";
    qtest::SweepFaults("CProcessX::ExecuteAndWaitForCompletion", qtest::kAllFaults, [&](FaultRun& run) {
        unsigned long result = qtest::kPoison;
        const bool threw =
            run.Try([&] { result = CProcessX::ExecuteAndWaitForCompletion(command.c_str(), SW_HIDE, 60000); });
        EXPECT_EQ(run.FailedKind() == Fault::Heap, threw);
        switch (run.FailedKind()) {
        case Fault::Count:
            EXPECT_EQ(3ul, result);
            break;
        case Fault::Heap:
            EXPECT_EQ(qtest::kPoison, result);
            break;
        case Fault::CreateProcess:
            EXPECT_EQ(static_cast<unsigned long>(HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)), result);
            break;
        case Fault::WaitForSingleObject:
            EXPECT_EQ(static_cast<unsigned long>(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE)), result);
            break;
        case Fault::GetExitCodeProcess:
            EXPECT_EQ(static_cast<unsigned long>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), result);
            break;
        default:
            ADD_FAILURE() << "unexpected failure point " << qtest::FaultName(run.FailedKind());
        }
    });
}

// A failed call that leaves no last error gives E_FAIL, and one whose last error
// is already an HRESULT (some calls leave one) gives that HRESULT as it is.
TEST(SystemFaults, ProcessFailureWithoutASystemErrorCode)
{
    const std::wstring command = L"\"" + qtest::ExeFolder() + L"system_child.exe\" exit 3";
    const struct {
        DWORD error;
        unsigned long expected;
    } cases[] = {
        {NO_ERROR, static_cast<unsigned long>(E_FAIL)},
        {static_cast<DWORD>(E_UNEXPECTED), static_cast<unsigned long>(E_UNEXPECTED)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "last error 0x" << std::hex << c.error);
        qtest::SweepFaults(
            "CProcessX::ExecuteAndWaitForCompletion",
            Fault::CreateProcess | Fault::WaitForSingleObject | Fault::GetExitCodeProcess, [&](FaultRun& run) {
                run.SetFailureError(c.error);
                unsigned long result = qtest::kPoison;
                run.Try(
                    [&] { result = CProcessX::ExecuteAndWaitForCompletion(command.c_str(), SW_HIDE, 60000); });
                EXPECT_EQ(run.Failed() ? c.expected : 3ul, result);
            });
    }
}

}  // namespace
