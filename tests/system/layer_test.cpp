// The system objects' layer: the standard's locks over the mutex, the semaphore
// and the event, abandonment across threads and processes, names as views.
#include "quorvex/system.hpp"
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

static_assert(QUORVEX_HAS_SPAN, "the test programs are C++20 hosts, so they reach the layer's C++20 parts");

namespace {

using namespace std::chrono_literals;

// True when another thread fails to take the lock at once (this thread holds it).
template <class Lock>
bool HeldAgainstOtherThreads(Lock& lock)
{
    bool taken = true;
    std::thread([&] {
        taken = lock.try_lock();
        if (taken)
            lock.unlock();
    }).join();
    return !taken;
}

TEST(LayerMutex, StandardLocksExcludeOtherThreads)
{
    quorvex::mutex lock;
    {
        std::lock_guard<quorvex::mutex> guard(lock);
        EXPECT_TRUE(HeldAgainstOtherThreads(lock));
    }
    EXPECT_FALSE(HeldAgainstOtherThreads(lock));

    // Four threads add under std::scoped_lock without losing an increment.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                std::scoped_lock guard(lock);
                const int value = counter;
                if (i % 32 == 0)
                    std::this_thread::yield();
                counter = value + 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(2000, counter);
}

TEST(LayerMutex, LockHeldAcrossThreads)
{
    quorvex::mutex lock;
    std::atomic<bool> holding{false};
    quorvex::event release(true, false);
    std::thread holder([&] {
        std::unique_lock<quorvex::mutex> guard(lock);
        holding = true;
        release.wait_for(20s);
    });
    while (!holding)
        std::this_thread::yield();

    std::unique_lock<quorvex::mutex> attempt(lock, std::try_to_lock);
    EXPECT_FALSE(attempt.owns_lock());
    EXPECT_FALSE(attempt.try_lock_for(30ms));
    EXPECT_FALSE(attempt.try_lock_until(std::chrono::steady_clock::now() + 30ms));
    EXPECT_FALSE(lock.try_lock_until(std::chrono::system_clock::now() - 1h));  // a past time tries once
    EXPECT_FALSE(lock.try_lock_until(std::chrono::system_clock::now() + 30ms));

    release.set();
    EXPECT_TRUE(attempt.try_lock_for(20s));
    EXPECT_TRUE(attempt.owns_lock());
    holder.join();
    attempt.unlock();
    EXPECT_TRUE(lock.try_lock_until(std::chrono::steady_clock::now() + 1s));
    lock.unlock();
    EXPECT_TRUE(lock.try_lock_until(std::chrono::system_clock::now() + 1s));
    lock.unlock();
}

// Each way of taking a mutex that a thread left owned when it ended.
TEST(LayerMutex, AbandonedByThreadIsReportedToTheNextOwner)
{
    using Take = bool (*)(quorvex::mutex&);
    const Take takes[] = {
        [](quorvex::mutex& m) {
            std::lock_guard<quorvex::mutex> guard(m);
            return true;
        },
        [](quorvex::mutex& m) { return m.try_lock(); },
        [](quorvex::mutex& m) { return m.try_lock_for(1s); },
        [](quorvex::mutex& m) { return m.try_lock_until(std::chrono::steady_clock::now() + 1s); },
        [](quorvex::mutex& m) {
            quorvex::mutex other;
            std::scoped_lock both(other, m);
            return true;
        },
    };
    for (const Take take : takes) {
        quorvex::mutex lock;
        std::thread([&] { lock.lock(); }).join();  // ends holding it
        quorvex::mutex* source = nullptr;
        try {
            take(lock);
            ADD_FAILURE() << "an abandoned mutex was taken as a clean lock";
        } catch (const quorvex::abandoned_mutex& abandoned) {
            source = &abandoned.source();
        }
        EXPECT_EQ(&lock, source);
        // This thread owns it: others cannot take it until the host unlocks it.
        EXPECT_TRUE(HeldAgainstOtherThreads(lock));
        lock.unlock();
        EXPECT_FALSE(HeldAgainstOtherThreads(lock));
        // Taken after the repair, the mutex is clean again.
        EXPECT_NO_THROW(std::lock_guard<quorvex::mutex> guard(lock));
    }
}

TEST(LayerMutex, AbandonedByAnotherProcess)
{
    const std::wstring name = qtest::UniqueName(L"qlayer_mx");
    const std::wstring readyName = qtest::UniqueName(L"qlayer_ready");
    quorvex::mutex lock(name);
    quorvex::event ready(true, false, readyName);
    qtest::ChildProcess child(L"system_child.exe", L"abandon " + name + L" " + readyName);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(ready.wait_for(20s));
    ASSERT_EQ(0u, child.Wait());

    bool abandoned = false;
    try {
        std::unique_lock<quorvex::mutex> guard(lock);
    } catch (const quorvex::abandoned_mutex&) {
        abandoned = true;
        // Owned all the same: the host adopts the ownership once it has repaired the state.
        std::unique_lock<quorvex::mutex> adopted(lock, std::adopt_lock);
        EXPECT_TRUE(HeldAgainstOtherThreads(lock));
    }
    EXPECT_TRUE(abandoned);
    EXPECT_FALSE(HeldAgainstOtherThreads(lock));
    // The same mutex opened by name through another handle.
    quorvex::mutex opened = quorvex::mutex::open(name);
    EXPECT_TRUE(opened.try_lock());
    EXPECT_TRUE(HeldAgainstOtherThreads(lock));
    opened.unlock();
}

TEST(LayerMutex, FailuresThrowSystemErrors)
{
    EXPECT_THROW(quorvex::mutex::open(qtest::UniqueName(L"qlayer_none")), std::system_error);
    EXPECT_THROW(quorvex::mutex(std::wstring_view(L"a\0b", 3)), std::system_error);

    quorvex::mutex lock;
    quorvex::mutex moved(std::move(lock));
    EXPECT_EQ(nullptr, lock.object().m_hObject);
    try {
        lock.lock();
        ADD_FAILURE() << "a closed mutex was taken";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("the mutex is closed")) << error.what();
    }
    EXPECT_THROW(lock.try_lock(), std::system_error);
    EXPECT_TRUE(moved.try_lock());
    moved.unlock();

    // Assignment closes the handle held before.
    quorvex::mutex target;
    const HANDLE former = target.object().m_hObject;
    target = std::move(moved);
    EXPECT_FALSE(qtest::HandleIsOpen(former));
    EXPECT_TRUE(target.try_lock());
    target.unlock();
}

// A move takes the handle and leaves the source closed; an assignment closes the target's own first.
TEST(LayerLocks, MovesHandOverTheHandle)
{
    auto check = [](auto first, auto second) {
        const HANDLE firstHandle = first.object().m_hObject;
        const HANDLE secondHandle = second.object().m_hObject;
        auto moved(std::move(first));
        EXPECT_EQ(nullptr, first.object().m_hObject);
        EXPECT_EQ(firstHandle, moved.object().m_hObject);
        moved = std::move(second);
        EXPECT_FALSE(qtest::HandleIsOpen(firstHandle));
        EXPECT_EQ(secondHandle, moved.object().m_hObject);
        EXPECT_EQ(nullptr, second.object().m_hObject);
        moved = std::move(moved);
        EXPECT_TRUE(qtest::HandleIsOpen(secondHandle));
        EXPECT_TRUE(moved.try_lock());
        moved.unlock();
    };
    check(quorvex::mutex(), quorvex::mutex());
    check(quorvex::semaphore(1, 1), quorvex::semaphore(1, 1));
    check(quorvex::event(false, true), quorvex::event(false, true));
    const std::wstring name = qtest::UniqueName(L"qlayer_ev");
    quorvex::event named(true, false, name);
    quorvex::event other(true, false);
    other = std::move(named);
    EXPECT_STREQ(name.c_str(), other.object().m_szName);  // the name comes along
}

// Timed waits in whole milliseconds, rounded up, short of INFINITE however long.
TEST(LayerLocks, WaitsInMilliseconds)
{
    using quorvex::detail::wait_milliseconds;
    EXPECT_EQ(0u, wait_milliseconds(0ms));
    EXPECT_EQ(0u, wait_milliseconds(-1s));
    EXPECT_EQ(1u, wait_milliseconds(1us));
    EXPECT_EQ(2u, wait_milliseconds(1001us));
    EXPECT_EQ(1u, wait_milliseconds(std::chrono::duration<double, std::milli>(0.25)));
    EXPECT_EQ(1500u, wait_milliseconds(1500ms));
    EXPECT_EQ(INFINITE - 2, wait_milliseconds(std::chrono::milliseconds(INFINITE - 2)));
    EXPECT_EQ(INFINITE - 1, wait_milliseconds(std::chrono::milliseconds(INFINITE - 1)));
    EXPECT_EQ(INFINITE - 1, wait_milliseconds(std::chrono::microseconds((INFINITE - 1) * 1000LL + 1)));
    EXPECT_EQ(INFINITE - 1, wait_milliseconds(std::chrono::milliseconds(INFINITE)));
    EXPECT_EQ(INFINITE - 1, wait_milliseconds(std::chrono::hours::max()));
    EXPECT_EQ(INFINITE - 1, wait_milliseconds(std::chrono::duration<double, std::milli>(1e300)));
}

// A wait that the system fails, on a handle that cannot be waited for, and a wait on a closed
// object throw std::system_error with the system's reason; so does a refused creation.
TEST(LayerLocks, FailedWaitsThrow)
{
    const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(nullptr, mapping);
    auto failedWait = [&](auto& lock, HANDLE& place) {
        const HANDLE own = place;
        place = mapping;
        int code = 0;
        try {
            lock.lock();
        } catch (const std::system_error& error) {
            code = error.code().value();
        }
        place = own;
        return code;
    };
    quorvex::mutex mutex;
    quorvex::semaphore semaphore(1, 1);
    quorvex::event event(false, true);
    EXPECT_NE(0, failedWait(mutex, mutex.object().m_hObject));
    EXPECT_NE(0, failedWait(semaphore, semaphore.object().m_hObject));
    EXPECT_NE(0, failedWait(event, event.object().m_hObject));
    CloseHandle(mapping);

    quorvex::semaphore movedSemaphore(std::move(semaphore));
    quorvex::event movedEvent(std::move(event));
    EXPECT_THROW(semaphore.lock(), std::system_error);
    EXPECT_THROW(semaphore.try_lock(), std::system_error);
    EXPECT_THROW(event.wait(), std::system_error);
    EXPECT_THROW(event.wait_for(1ms), std::system_error);
    EXPECT_TRUE(movedSemaphore.try_lock());
    EXPECT_TRUE(movedEvent.try_lock());

    const std::wstring withNul(L"a\0b", 3);
    for (auto make : {+[](const std::wstring& n) { quorvex::semaphore s(1, 1, n); },
                      +[](const std::wstring& n) { quorvex::event e(true, false, n); },
                      +[](const std::wstring& n) { quorvex::mutex m(n); }}) {
        int code = 0;
        try {
            make(withNul);
        } catch (const std::system_error& error) {
            code = error.code().value();
        }
        EXPECT_EQ(ERROR_INVALID_NAME, code);
    }
}

TEST(LayerSemaphore, CountsHoldersAsALock)
{
    quorvex::semaphore slots(2, 2);
    std::atomic<int> holders{0};
    std::atomic<int> highest{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                std::lock_guard<quorvex::semaphore> guard(slots);
                const int now = ++holders;
                int seen = highest;
                while (now > seen && !highest.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(1ms);
                --holders;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(highest, 2);

    std::unique_lock<quorvex::semaphore> first(slots);
    EXPECT_FALSE(HeldAgainstOtherThreads(slots));  // one left
    std::unique_lock<quorvex::semaphore> second(slots, std::try_to_lock);
    EXPECT_TRUE(second.owns_lock());
    EXPECT_TRUE(HeldAgainstOtherThreads(slots));
    EXPECT_FALSE(slots.try_lock_for(20ms));
    EXPECT_FALSE(slots.try_lock_until(std::chrono::steady_clock::now() + 20ms));
    second.unlock();
    EXPECT_TRUE(slots.try_lock());
    slots.unlock();
    first.unlock();
    EXPECT_FALSE(slots.release());  // beyond the maximum
}

TEST(LayerEvent, AutoResetEventAsALock)
{
    quorvex::event gate(false, true);
    {
        std::lock_guard<quorvex::event> guard(gate);
        EXPECT_TRUE(HeldAgainstOtherThreads(gate));
        EXPECT_FALSE(gate.try_lock_for(20ms));
    }
    EXPECT_TRUE(gate.try_lock_until(std::chrono::steady_clock::now() + 1s));
    EXPECT_TRUE(gate.reset());
    EXPECT_FALSE(gate.wait_for(0ms));
    EXPECT_TRUE(gate.set());
    EXPECT_TRUE(gate.wait_for(1s));
    EXPECT_FALSE(gate.wait_for(-1s));  // reset by the wait before; a negative time waits not at all

    quorvex::event manual(true, true);
    EXPECT_TRUE(manual.wait_for(0ms));
    EXPECT_TRUE(manual.wait_for(0ms));  // still signalled: a manual-reset event is no lock
}

// A name given as a view need not end in a NUL, an empty one is the null name, and one that holds a
// NUL reaches no object.
TEST(LayerNames, ViewsOfNamesForEveryNamedObject)
{
    const std::wstring name = qtest::UniqueName(L"qlayer_name");
    const std::wstring longer = name + L"-and-more";
    const std::wstring_view view = std::wstring_view(longer).substr(0, name.size());  // not terminated
    const std::wstring withNul = name + std::wstring(1, L'\0') + L"tail";

    CSynchEvent event;
    ASSERT_TRUE(quorvex::create(event, true, false, view));
    EXPECT_STREQ(name.c_str(), event.m_szName);
    CSynchEvent sameEvent;
    EXPECT_TRUE(quorvex::open(sameEvent, name));
    EXPECT_TRUE(event.SetEvent());
    EXPECT_TRUE(sameEvent.WaitOne(0));
    sameEvent.Close();
    CSynchEvent refused;
    SetLastError(0);
    EXPECT_FALSE(quorvex::create(refused, true, false, withNul));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());
    EXPECT_FALSE(quorvex::open(refused, withNul));
    EXPECT_FALSE(quorvex::open(refused, L""));
    EXPECT_EQ(nullptr, refused.m_hObject);
    event.Close();

    const std::wstring mutexName = name + L"-mx";
    CSynchMutex mutex;
    EXPECT_FALSE(quorvex::create(mutex, false, mutexName + std::wstring(1, L'\0')));
    EXPECT_EQ(nullptr, mutex.m_hObject);
    EXPECT_FALSE(quorvex::open(mutex, mutexName));  // the refused create made nothing
    ASSERT_TRUE(quorvex::create(mutex, true, std::wstring_view(mutexName.data(), mutexName.size())));
    CSynchMutex sameMutex;
    EXPECT_TRUE(quorvex::open(sameMutex, mutexName));
    EXPECT_TRUE(mutex.Release());
    sameMutex.Close();
    mutex.Close();
    EXPECT_TRUE(quorvex::create(mutex, false, {}));  // unnamed
    mutex.Close();

    const std::wstring semaphoreName = name + L"-sem";
    CSynchSemaphore semaphore;
    EXPECT_FALSE(quorvex::create(semaphore, 1, 1, withNul));
    ASSERT_TRUE(quorvex::create(semaphore, 1, 1, semaphoreName));
    CSynchSemaphore sameSemaphore;
    EXPECT_TRUE(quorvex::open(sameSemaphore, std::wstring_view(semaphoreName)));
    EXPECT_TRUE(sameSemaphore.WaitOne(0));
    EXPECT_FALSE(semaphore.WaitOne(0));
    EXPECT_FALSE(quorvex::open(sameSemaphore, withNul));
    sameSemaphore.Close();
    semaphore.Close();

    const std::wstring memoryName = name + L"-map";
    CSharedMemory memory;
    EXPECT_FALSE(quorvex::create(memory, withNul, 4096));
    EXPECT_FALSE(memory.IsOpen());
    ASSERT_TRUE(
        quorvex::create(memory, std::wstring_view(memoryName + L"xyz").substr(0, memoryName.size()), 4096));
    CSharedMemory sameMemory;
    ASSERT_TRUE(quorvex::open(sameMemory, memoryName));
    int value = 41;
    EXPECT_TRUE(memory.Write(&value, 0, sizeof value));
    EXPECT_EQ(41, *static_cast<int*>(sameMemory.Read(0, sizeof value)));
    EXPECT_FALSE(quorvex::open(sameMemory, withNul));
    sameMemory.Close();
    memory.Close();
}

TEST(LayerNames, FilesAndCommandLinesAsViews)
{
    qtest::TempDir folder;
    const std::wstring path = folder.File(L"layer.txt");
    const std::wstring withTail = path + L".old";
    const std::wstring_view view = std::wstring_view(withTail).substr(0, path.size());
    const std::wstring withNul = path + std::wstring(1, L'\0') + L".old";

    CFileX file;
    ASSERT_TRUE(quorvex::open(file, view, CFileX::OpenCreate));
    EXPECT_TRUE(file.Write("abc", 3));
    file.Close();
    EXPECT_TRUE(quorvex::file_exists(view));
    EXPECT_FALSE(quorvex::file_exists(withTail));
    EXPECT_FALSE(quorvex::file_exists(withNul));  // the name before the NUL exists: refused all the same
    EXPECT_FALSE(quorvex::file_exists(L""));
    EXPECT_FALSE(quorvex::open(file, withNul, CFileX::OpenExisting));
    EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);

    CFileStatusX status;
    status.m_dwSize = qtest::kPoison;
    EXPECT_FALSE(quorvex::get_status(withNul, status));
    EXPECT_EQ(qtest::kPoison, status.m_dwSize);
    ASSERT_TRUE(quorvex::get_status(view, status));
    EXPECT_EQ(3u, status.m_dwSize);
    EXPECT_TRUE(quorvex::set_status(view, status));
    EXPECT_FALSE(quorvex::set_status(withNul, status));

    const std::wstring command = qtest::CommandLine(L"system_child.exe", L"exit 3");
    const std::wstring commandAndMore = command + L"9 more";
    EXPECT_EQ(3u, quorvex::execute_and_wait(std::wstring_view(commandAndMore).substr(0, command.size()),
                                            SW_HIDE, 30000));
    EXPECT_EQ(static_cast<unsigned long>(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER)),
              quorvex::execute_and_wait(command + std::wstring(1, L'\0') + L"9", SW_HIDE, 30000));
}

}  // namespace
