#include "quorvex_system.h"
#include "test_support.h"

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs a function on a thread of its own and waits for it to end.
template <class F>
void OnOtherThread(F function)
{
    std::thread thread(function);
    thread.join();
}

// Starts `count` children with the same arguments.
std::vector<std::unique_ptr<qtest::ChildProcess>> StartChildren(int count, const std::wstring& arguments)
{
    std::vector<std::unique_ptr<qtest::ChildProcess>> children;
    // A failed start is not reported here; callers ask Started() on each child before they wait
    // for it.
    for (int i = 0; i < count; ++i)
        children.push_back(std::make_unique<qtest::ChildProcess>(L"system_child.exe", arguments));
    return children;
}

// What the typed tests need of each synchronisation class: making an unnamed
// object that a wait takes at once, what gives back what the wait took, and the
// results of every signalling or releasing call.
template <class T>
struct Synch;

template <>
struct Synch<CSynchEvent> {
    // Manual-reset and already signalled, so the first wait succeeds and takes nothing away.
    static bool CreateUnnamed(CSynchEvent& event) { return event.Create(true, true, nullptr); }
    static bool GiveBack(CSynchEvent& event) { return event.ResetEvent(); }
    // A braced list is evaluated from left to right, so SetEvent runs before ResetEvent.
    static std::vector<bool> Signals(CSynchEvent& event) { return {event.SetEvent(), event.ResetEvent()}; }
};

template <>
struct Synch<CSynchMutex> {
    // Through the creating constructor.
    static bool CreateUnnamed(CSynchMutex& mutex)
    {
        // The temporary dies at the end of this statement, yet the handle it made must stay
        // usable: the typed test goes on to wait on it.
        mutex = CSynchMutex(false, nullptr);
        return mutex.IsOpen();
    }
    // Works only on the thread that did the wait, because a mutex belongs to a thread.
    static bool GiveBack(CSynchMutex& mutex) { return mutex.Release(); }
    static std::vector<bool> Signals(CSynchMutex& mutex) { return {mutex.Release()}; }
};

template <>
struct Synch<CSynchSemaphore> {
    // One unit of at most one: the wait takes it, which leaves room for exactly the one Release in
    // GiveBack.
    static bool CreateUnnamed(CSynchSemaphore& semaphore) { return semaphore.Create(1, 1, nullptr); }
    static bool GiveBack(CSynchSemaphore& semaphore) { return semaphore.Release(); }
    static std::vector<bool> Signals(CSynchSemaphore& semaphore) { return {semaphore.Release()}; }
};

template <class T>
class SynchObject : public ::testing::Test {
};

// A class added here also needs its own Synch specialisation; the primary template has no body, so
// a missing one stops the build.
typedef ::testing::Types<CSynchEvent, CSynchMutex, CSynchSemaphore> SynchClasses;
TYPED_TEST_SUITE(SynchObject, SynchClasses);

// A closed object fails every call at once, without asking the system (which
// would set the thread's last error), and Close leaves it closed.
TYPED_TEST(SynchObject, ClosedObjectFailsWithoutCallingTheSystem)
{
    TypeParam object;
    // A marker value: a system call that fails on the null handle would replace it.
    SetLastError(0xBEEF);
    EXPECT_FALSE(object.IsOpen());
    EXPECT_FALSE(object.WaitOne(0));
    for (bool result : Synch<TypeParam>::Signals(object))
        EXPECT_FALSE(result);
    // Closed twice, once as never opened and once as already closed; neither may reach the system.
    object.Close();
    object.Close();
    EXPECT_EQ(nullptr, object.m_hObject);
    // Read last, so that it covers the two Close calls as well as the waits and signals.
    EXPECT_EQ(0xBEEFu, GetLastError());
}

TYPED_TEST(SynchObject, NullNameMakesAnUnnamedObjectAndOpensNothing)
{
    TypeParam object;
    ASSERT_TRUE(Synch<TypeParam>::CreateUnnamed(object));
    ASSERT_TRUE(object.IsOpen());
    EXPECT_TRUE(object.WaitOne(0));
    EXPECT_TRUE(Synch<TypeParam>::GiveBack(object));
    // Closed before Open is tried, so that IsOpen below can only be true if Open itself obtained a
    // handle.
    object.Close();
    EXPECT_FALSE(object.Open(nullptr));
    EXPECT_FALSE(object.IsOpen());
}

TEST(SynchEvent, NullNameLeavesTheStoredName)
{
    CSynchEvent event;
    // A recognisable text in the name buffer: Create with a null name must neither clear nor
    // overwrite it.
    wcscpy(event.m_szName, L"kept");
    ASSERT_TRUE(event.Create(true, true, nullptr));
    EXPECT_STREQ(L"kept", event.m_szName);
    event.Close();
}

TEST(SynchObjects, CreateClosesTheHandleItHeldAndOpenDoesNot)
{
    const std::wstring name = qtest::UniqueName(L"qsys_kind");
    CSynchEvent event;
    ASSERT_TRUE(event.Create(false, false, name.c_str()));
    // A second Create on the same object, under another name. It has to close the first handle,
    // which was the only one to the first event.
    ASSERT_TRUE(event.Create(false, false, qtest::UniqueName(L"qsys_ev").c_str()));

    CSynchEvent opener;
    EXPECT_FALSE(opener.Open(name.c_str()));  // its only handle was closed, so the event is gone
    ASSERT_TRUE(event.Create(false, false, name.c_str()));
    ASSERT_TRUE(opener.Open(name.c_str()));
    // Kept aside because the next Open overwrites m_hObject without closing the old handle.
    // Whoever reopens an object must close it first or save the handle, as here.
    HANDLE opened = opener.m_hObject;
    ASSERT_TRUE(opener.Open(name.c_str()));
    EXPECT_TRUE(qtest::HandleIsOpen(opened));
    // No object refers to this handle any more, so it is closed by hand.
    CloseHandle(opened);

    // A name that another kind of object carries.
    CSynchMutex mutex;
    ASSERT_TRUE(mutex.Create(false, qtest::UniqueName(L"qsys_mx").c_str()));
    HANDLE held = mutex.m_hObject;
    // Kernel objects of different kinds share one namespace, so a mutex cannot be created under
    // the event's name. The failure still costs the mutex its former handle, as the next two
    // checks show.
    EXPECT_FALSE(mutex.Create(false, name.c_str()));
    EXPECT_FALSE(mutex.IsOpen());
    EXPECT_FALSE(qtest::HandleIsOpen(held));
    CSynchSemaphore semaphore;
    // The event is still open at this point, which keeps the name taken for these three attempts.
    EXPECT_FALSE(semaphore.Create(1, 1, name.c_str()));
    EXPECT_FALSE(semaphore.Open(name.c_str()));
    EXPECT_FALSE(mutex.Open(name.c_str()));

    opener.Close();
    event.Close();
}

TEST(SynchEvent, ManualAndAutoReset)
{
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "auto");
        CSynchEvent event;
        ASSERT_TRUE(event.Create(manual, false, qtest::UniqueName(L"qsys_ev").c_str()));
        EXPECT_FALSE(event.WaitOne(0));
        // A wait that really runs into its timeout must report false just like the poll with 0.
        EXPECT_FALSE(event.WaitOne(10));
        EXPECT_TRUE(event.SetEvent());
        EXPECT_TRUE(event.WaitOne(0));
        // The first wait used up the signal of an auto-reset event, so this one fails; a
        // manual-reset event stays signalled, so it succeeds. The expected result is therefore the
        // value of manual itself.
        EXPECT_EQ(manual, event.WaitOne(0));
        EXPECT_TRUE(event.SetEvent());
        EXPECT_TRUE(event.ResetEvent());
        EXPECT_FALSE(event.WaitOne(0));
        event.Close();
        EXPECT_FALSE(event.IsOpen());
    }

    CSynchEvent initiallySet;
    ASSERT_TRUE(initiallySet.Create(false, true, qtest::UniqueName(L"qsys_ev").c_str()));
    // Returns at once only because the event was created signalled; otherwise this line would
    // hang.
    EXPECT_TRUE(initiallySet.WaitOne(INFINITE));
    EXPECT_FALSE(initiallySet.WaitOne(0));
    initiallySet.Close();
}

// An open handle without the right to change the event (SYNCHRONIZE alone):
// SetEvent and ResetEvent are refused by the system and report it.
TEST(SynchEvent, SetAndResetFailThroughAHandleThatMayOnlyWait)
{
    CSynchEvent owner;
    ASSERT_TRUE(owner.Create(true, false, nullptr));
    CSynchEvent waiter;
    // Writes straight into m_hObject, since the class's own Create and Open are not asked for such
    // a narrow handle. The event is manual-reset, so the waits below read its state without
    // changing it.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), owner.m_hObject, GetCurrentProcess(), &waiter.m_hObject,
                                SYNCHRONIZE, FALSE, 0));
    ASSERT_TRUE(waiter.IsOpen());
    EXPECT_FALSE(waiter.SetEvent());
    // The refused SetEvent left the event unsignalled.
    EXPECT_FALSE(waiter.WaitOne(0));
    ASSERT_TRUE(owner.SetEvent());
    EXPECT_FALSE(waiter.ResetEvent());
    // The owner's signal is still there, so the refused ResetEvent changed nothing.
    EXPECT_TRUE(waiter.WaitOne(0));
    waiter.Close();
    owner.Close();
}

TEST(SynchEvent, CreateOfAnExistingNameKeepsItsState)
{
    const std::wstring name = qtest::UniqueName(L"qsys_ev");
    CSynchEvent first;
    ASSERT_TRUE(first.Create(true, true, name.c_str()));
    CSynchEvent second;
    // Asks for auto-reset and unsignalled, the opposite of what exists. The system ignores both
    // for an existing name and hands out a second handle to the same event.
    ASSERT_TRUE(second.Create(false, false, name.c_str()));
    EXPECT_NE(first.m_hObject, second.m_hObject);
    EXPECT_STREQ(name.c_str(), second.m_szName);
    // Still signalled, still manual-reset.
    EXPECT_TRUE(second.WaitOne(0));
    // Succeeding twice in a row proves manual-reset: an auto-reset event would have lost its
    // signal to the first wait.
    EXPECT_TRUE(second.WaitOne(0));
    EXPECT_TRUE(second.ResetEvent());
    // The reset made through one handle is seen through the other.
    EXPECT_FALSE(first.WaitOne(0));

    CSynchEvent opened;
    // Unlike Create with a name, Open must leave the name buffer as it finds it.
    wcscpy(opened.m_szName, L"untouched");
    ASSERT_TRUE(opened.Open(name.c_str()));
    EXPECT_STREQ(L"untouched", opened.m_szName);
    EXPECT_TRUE(opened.SetEvent());
    EXPECT_TRUE(first.WaitOne(0));
    opened.Close();
    second.Close();
    first.Close();
}

TEST(SynchEvent, LongNamesAreCutToTheBuffer)
{
    struct Guarded {
        CSynchEvent event;
        // Lies behind the event in the same struct, so a name written past the end of the event
        // would change these characters.
        wchar_t guard[8];
    } guarded;
    const std::wstring longName = qtest::UniqueName(L"qsys_ev") + std::wstring(1500, L'n');
    // 1023 characters just fit with their terminator, 1024 are one too many, and the full name is
    // far too long. In each case the first 1023 are kept and index 1023 holds the terminator.
    for (size_t length : {size_t(1023), size_t(1024), longName.size()}) {
        SCOPED_TRACE(length);
        std::wmemset(guarded.guard, L'G', 8);
        const std::wstring name = longName.substr(0, length);
        // Each round starts from a closed object, so Create has no earlier handle to deal with.
        guarded.event.m_hObject = nullptr;
        // The result is left unchecked because only the stored name matters here; IsOpen decides
        // below whether there is a handle to close.
        guarded.event.Create(false, false, name.c_str());
        EXPECT_EQ(0, std::wmemcmp(guarded.event.m_szName, name.c_str(), 1023));
        EXPECT_EQ(L'\0', guarded.event.m_szName[1023]);
        for (wchar_t c : guarded.guard)
            EXPECT_EQ(L'G', c);
        if (guarded.event.IsOpen())
            guarded.event.Close();
    }
}

TEST(SynchEvent, CopiesShareTheHandleAndTheName)
{
    // Guards after both objects, with different bytes: assignment writes the name
    // and nothing past it.
    struct Guarded {
        CSynchEvent event;
        unsigned char guard[8];
    } source, target;
    std::memset(source.guard, 'S', sizeof source.guard);
    std::memset(target.guard, 'G', sizeof target.guard);
    CSynchEvent& event = source.event;
    std::wmemset(event.m_szName, L'\x4142', 1024);  // every byte of the name place is then copied
    const std::wstring name = qtest::UniqueName(L"qsys_ev");
    ASSERT_TRUE(event.Create(false, false, name.c_str()));
    CSynchEvent& copy = target.event;
    // A filler different from the source's, so that any character the assignment skipped shows up
    // in the comparison of the whole buffer.
    std::wmemset(copy.m_szName, L'x', 1024);
    EXPECT_EQ(&copy, &(copy = event));
    EXPECT_EQ(event.m_hObject, copy.m_hObject);
    EXPECT_EQ(0, std::memcmp(event.m_szName, copy.m_szName, sizeof copy.m_szName));
    for (unsigned char c : target.guard)
        EXPECT_EQ('G', c);
    CSynchEvent& alias = copy;
    // Assigning an object to itself must keep both handle and name.
    EXPECT_EQ(&copy, &(copy = alias));
    EXPECT_EQ(event.m_hObject, copy.m_hObject);
    EXPECT_EQ(0, std::memcmp(event.m_szName, copy.m_szName, sizeof copy.m_szName));
    CSynchEvent constructed(event);
    EXPECT_EQ(event.m_hObject, constructed.m_hObject);
    // Three objects now hold one handle value, so a signal sent through one is taken through
    // another.
    EXPECT_TRUE(copy.SetEvent());
    EXPECT_TRUE(event.WaitOne(0));
    // Closes the handle for all three objects. Calling Close on another of them as well would
    // close the same handle value a second time.
    copy.Close();
}

// No handle that the classes create, open or duplicate is inherited by the programs a host starts.
TEST(SynchObjects, HandlesAreNotInheritable)
{
    qtest::TempDir dir;
    CFileX file;
    ASSERT_TRUE(file.Open(dir.File(L"f").c_str(), CFileX::OpenCreate));
    // A copied or assigned file holds a duplicated handle of its own, so each has to be checked,
    // and closed, separately.
    CFileX fileCopy(file);
    CFileX fileAssigned;
    fileAssigned = file;
    const std::wstring eventName = qtest::UniqueName(L"qsys_ev");
    const std::wstring mutexName = qtest::UniqueName(L"qsys_mx");
    const std::wstring semaphoreName = qtest::UniqueName(L"qsys_sem");
    const std::wstring mappingName = qtest::UniqueName(L"qsys_map");
    CSynchEvent event, openedEvent;
    CSynchMutex mutex, openedMutex;
    CSynchSemaphore semaphore, openedSemaphore;
    CSharedMemory memory, openedMemory;
    ASSERT_TRUE(event.Create(false, false, eventName.c_str()));
    ASSERT_TRUE(openedEvent.Open(eventName.c_str()));
    ASSERT_TRUE(mutex.Create(false, mutexName.c_str()));
    ASSERT_TRUE(openedMutex.Open(mutexName.c_str()));
    ASSERT_TRUE(semaphore.Create(1, 1, semaphoreName.c_str()));
    ASSERT_TRUE(openedSemaphore.Open(semaphoreName.c_str()));
    // INVALID_HANDLE_VALUE asks for memory backed by the paging file instead of a file on disk.
    ASSERT_TRUE(memory.Create(mappingName.c_str(), 4096, INVALID_HANDLE_VALUE));
    ASSERT_TRUE(openedMemory.Open(mappingName.c_str()));
    const CSynchMutex constructed(false, nullptr);

    // Pairs each handle with a description, so that a failure names the operation that produced
    // the handle.
    const struct {
        const char* what;
        HANDLE handle;
    } handles[] = {
        {"created event", event.m_hObject},
        {"opened event", openedEvent.m_hObject},
        {"created mutex", mutex.m_hObject},
        {"opened mutex", openedMutex.m_hObject},
        {"constructed mutex", constructed.m_hObject},
        {"created semaphore", semaphore.m_hObject},
        {"opened semaphore", openedSemaphore.m_hObject},
        {"created mapping", memory.m_hMapping},
        {"opened mapping", openedMemory.m_hMapping},
        {"opened file", file.m_hFile},
        {"copied file", fileCopy.m_hFile},
        {"assigned file", fileAssigned.m_hFile},
    };
    for (const auto& h : handles) {
        // Starts with a junk value, so the test cannot pass on flags that the call never wrote.
        DWORD flags = qtest::kPoison;
        ASSERT_TRUE(GetHandleInformation(h.handle, &flags)) << h.what;
        // This matters because programs started through CProcessX inherit every inheritable handle
        // of the host.
        EXPECT_EQ(0u, flags & HANDLE_FLAG_INHERIT) << h.what;
    }
    // The mutex was declared const, so it is closed through its raw handle.
    CloseHandle(constructed.m_hObject);
    for (CSynchEvent* e : {&event, &openedEvent})
        e->Close();
    for (CSynchMutex* m : {&mutex, &openedMutex})
        m->Close();
    for (CSynchSemaphore* s : {&semaphore, &openedSemaphore})
        s->Close();
    openedMemory.Close();
    memory.Close();
    for (CFileX* f : {&file, &fileCopy, &fileAssigned})
        f->Close();
}

TEST(SynchEvent, SignalsAnotherProcess)
{
    const std::wstring requestName = qtest::UniqueName(L"qsys_req");
    const std::wstring answerName = qtest::UniqueName(L"qsys_ans");
    CSynchEvent request;
    CSynchEvent answer;
    ASSERT_TRUE(request.Create(false, false, requestName.c_str()));
    ASSERT_TRUE(answer.Create(false, false, answerName.c_str()));
    // Both sides must use the same number: a child that stopped earlier would leave the parent
    // waiting for an answer.
    const int rounds = 300;
    qtest::ChildProcess child(L"system_child.exe",
                              L"pingpong " + requestName + L" " + answerName + L" " + std::to_wstring(rounds));
    ASSERT_TRUE(child.Started());
    // No answer comes before a request.
    EXPECT_FALSE(answer.WaitOne(50));
    for (int i = 0; i < rounds; ++i) {
        ASSERT_TRUE(request.SetEvent());
        ASSERT_TRUE(answer.WaitOne(20000)) << i;
        // One request, one answer: the auto-reset event is not signalled twice.
        ASSERT_FALSE(answer.WaitOne(0)) << i;
    }
    // The child then finds no further request within its timeout.
    EXPECT_EQ(0u, child.Wait());
    request.Close();
    answer.Close();
}

TEST(SynchEvent, ManualEventSetByAnotherProcess)
{
    const std::wstring name = qtest::UniqueName(L"qsys_ev");
    CSynchEvent event;
    ASSERT_TRUE(event.Create(true, false, name.c_str()));
    qtest::ChildProcess child(L"system_child.exe", L"set " + name);
    ASSERT_TRUE(child.Started());
    EXPECT_TRUE(event.WaitOne(20000));
    EXPECT_EQ(0u, child.Wait());
    // The child has ended, but this process still holds the event, and a manual-reset event keeps
    // its signal through repeated waits.
    EXPECT_TRUE(event.WaitOne(0));
    EXPECT_TRUE(event.WaitOne(0));
    event.Close();
}

TEST(SynchMutex, OwnershipAndRelease)
{
    const std::wstring name = qtest::UniqueName(L"qsys_mx");
    CSynchMutex mutex(true, name.c_str());
    ASSERT_TRUE(mutex.IsOpen());

    // Both start as true, so the checks below fail unless the thread really stored false.
    bool otherGot = true;
    bool otherReleased = true;
    // Needs another thread: on the owning thread the wait would succeed, as a mutex can be taken
    // repeatedly by its owner.
    OnOtherThread([&] {
        CSynchMutex same;
        same.Open(name.c_str());
        otherGot = same.WaitOne(0);
        otherReleased = same.Release();
        same.Close();
    });
    EXPECT_FALSE(otherGot);
    EXPECT_FALSE(otherReleased);

    // Owned once by construction and once more by a wait: released twice.
    EXPECT_TRUE(mutex.WaitOne(0));
    EXPECT_TRUE(mutex.Release());
    EXPECT_TRUE(mutex.Release());
    // Two acquisitions were undone by two releases, so the third finds a thread that owns nothing.
    EXPECT_FALSE(mutex.Release());

    OnOtherThread([&] {
        CSynchMutex same;
        same.Open(name.c_str());
        // Succeeds only if the count really fell to zero; a single release too few would keep the
        // mutex with the main thread.
        otherGot = same.WaitOne(1000);
        otherReleased = same.Release();
        same.Close();
    });
    EXPECT_TRUE(otherGot);
    EXPECT_TRUE(otherReleased);

    // Create of the existing name leaves its owner as it is.
    CSynchMutex second;
    // Asks for ownership, but the system grants that only to the call that creates the mutex.
    // Nobody owns it here, so Release fails until a wait has taken it.
    ASSERT_TRUE(second.Create(true, name.c_str()));
    EXPECT_FALSE(second.Release());
    EXPECT_TRUE(second.WaitOne(0));
    EXPECT_TRUE(second.Release());
    CSynchMutex copy;
    EXPECT_EQ(&copy, &(copy = second));
    EXPECT_EQ(second.m_hObject, copy.m_hObject);
    // Also closes the handle for second, which shares it; mutex has a handle of its own.
    copy.Close();
    mutex.Close();

    // Create of a new name asked for ownership owns the mutex once; without, not at all.
    for (bool owned : {true, false}) {
        CSynchMutex created;
        ASSERT_TRUE(created.Create(owned, qtest::UniqueName(L"qsys_mx").c_str()));
        // The first release succeeds exactly when ownership was asked for; the second must fail
        // either way.
        EXPECT_EQ(owned, created.Release());
        EXPECT_FALSE(created.Release());
        created.Close();
    }
}

TEST(SynchMutex, AbandonedByAnotherProcess)
{
    const std::wstring name = qtest::UniqueName(L"qsys_mx");
    const std::wstring readyName = qtest::UniqueName(L"qsys_ready");
    CSynchMutex mutex;
    // This handle keeps the mutex alive after the child ends, so its abandoned state can be
    // observed.
    ASSERT_TRUE(mutex.Create(false, name.c_str()));
    CSynchEvent ready;
    ASSERT_TRUE(ready.Create(true, false, readyName.c_str()));
    qtest::ChildProcess child(L"system_child.exe", L"abandon " + name + L" " + readyName);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(ready.WaitOne(20000));
    // The child must be gone before the wait below, because the mutex counts as abandoned only
    // once its owner has ended without releasing it.
    ASSERT_EQ(0u, child.Wait());

    // The system reports an abandoned mutex, and WaitOne turns that into false although ownership
    // was gained. A false result alone therefore does not prove that there is nothing to release.
    EXPECT_FALSE(mutex.WaitOne(5000));
    // The abandoned wait made this thread the owner all the same.
    EXPECT_TRUE(mutex.Release());
    EXPECT_FALSE(mutex.Release());
    // The abandoned state is reported once; after the release the mutex behaves normally again.
    EXPECT_TRUE(mutex.WaitOne(0));
    EXPECT_TRUE(mutex.Release());
    ready.Close();
    mutex.Close();
}

TEST(SynchMutex, ExactCountAcrossProcesses)
{
    const std::wstring mapName = qtest::UniqueName(L"qsys_map");
    const std::wstring mutexName = qtest::UniqueName(L"qsys_mx");
    const std::wstring goName = qtest::UniqueName(L"qsys_go");
    CSharedMemory memory;
    // Fresh paging-file memory is filled with zeros, so the counter needs no initialising.
    ASSERT_TRUE(memory.Create(mapName.c_str(), sizeof(int), INVALID_HANDLE_VALUE));
    CSynchMutex mutex(false, mutexName.c_str());
    ASSERT_TRUE(mutex.IsOpen());
    CSynchEvent go;
    // Manual-reset, so that one signal lets the four children go, including those that reach their
    // wait after it was set.
    ASSERT_TRUE(go.Create(true, false, goName.c_str()));

    const int processes = 4;
    const int increments = 5000;
    auto children = StartChildren(processes, L"count " + mapName + L" " + mutexName + L" " + goName + L" " +
                                                 std::to_wstring(increments));
    ASSERT_TRUE(go.SetEvent());
    for (auto& child : children) {
        ASSERT_TRUE(child->Started());
        EXPECT_EQ(0u, child->Wait());
    }
    // Read only after the children have ended. With 4 processes and 5000 increments the result is
    // 20000; each child splits its increment into a read and a write, so a mutex that failed to
    // exclude the others would lose updates and give less.
    EXPECT_EQ(processes * increments, *static_cast<int*>(memory.Read(0, sizeof(int))));
    go.Close();
    mutex.Close();
    memory.Close();
}

TEST(SynchSemaphore, CountStaysWithinTheMaximum)
{
    const std::wstring name = qtest::UniqueName(L"qsys_sem");
    CSynchSemaphore semaphore;
    // Starts with 1 of 2 units. The count goes to 0 with the first wait, back up to 2 with two
    // releases, stays there when the third is refused, and returns to 0 with two more waits.
    ASSERT_TRUE(semaphore.Create(1, 2, name.c_str()));
    EXPECT_TRUE(semaphore.WaitOne(0));
    EXPECT_FALSE(semaphore.WaitOne(0));
    EXPECT_FALSE(semaphore.WaitOne(10));
    EXPECT_TRUE(semaphore.Release());
    EXPECT_TRUE(semaphore.Release());
    EXPECT_FALSE(semaphore.Release());  // beyond the maximum
    EXPECT_TRUE(semaphore.WaitOne(0));
    EXPECT_TRUE(semaphore.WaitOne(0));
    EXPECT_FALSE(semaphore.WaitOne(0));

    // Create of the existing name leaves the count as it is.
    CSynchSemaphore second;
    ASSERT_TRUE(second.Create(2, 2, name.c_str()));
    // The requested count of 2 was ignored for the existing name, so the semaphore is still empty.
    EXPECT_FALSE(second.WaitOne(0));
    EXPECT_TRUE(second.Release());
    CSynchSemaphore copy;
    EXPECT_EQ(&copy, &(copy = second));
    EXPECT_EQ(second.m_hObject, copy.m_hObject);
    // Takes the unit that second released, since both use one handle.
    EXPECT_TRUE(copy.WaitOne(0));
    copy.Close();

    // An initial count above the maximum is refused by the system.
    EXPECT_FALSE(CSynchSemaphore().Create(3, 2, nullptr));
    semaphore.Close();
}

TEST(SynchSemaphore, OpenedHandleWaitsButCannotRelease)
{
    const std::wstring name = qtest::UniqueName(L"qsys_sem");
    CSynchSemaphore semaphore;
    ASSERT_TRUE(semaphore.Create(1, 2, name.c_str()));
    CSynchSemaphore opened;
    ASSERT_TRUE(opened.Open(name.c_str()));
    EXPECT_TRUE(opened.WaitOne(0));
    EXPECT_FALSE(opened.WaitOne(0));
    // Open yields a handle that may only wait. A process that must also release uses Create on the
    // existing name, as the child's sem mode does.
    EXPECT_FALSE(opened.Release());
    EXPECT_TRUE(semaphore.Release());
    // Takes the unit released through the creator's handle, which shows that both handles reach
    // one semaphore.
    EXPECT_TRUE(opened.WaitOne(0));
    opened.Close();
    semaphore.Close();

    CSynchSemaphore missing;
    // The last handle was closed above, so the name no longer exists.
    EXPECT_FALSE(missing.Open(name.c_str()));
    EXPECT_FALSE(missing.IsOpen());
}

TEST(SynchSemaphore, NeverMoreHoldersThanTheMaximumAcrossProcesses)
{
    const std::wstring mapName = qtest::UniqueName(L"qsys_map");
    const std::wstring semaphoreName = qtest::UniqueName(L"qsys_sem");
    const std::wstring goName = qtest::UniqueName(L"qsys_go");
    CSharedMemory memory;
    ASSERT_TRUE(memory.Create(mapName.c_str(), 2 * sizeof(LONG), INVALID_HANDLE_VALUE));
    CSynchSemaphore semaphore;
    ASSERT_TRUE(semaphore.Create(2, 2, semaphoreName.c_str()));
    CSynchEvent go;
    ASSERT_TRUE(go.Create(true, false, goName.c_str()));

    auto children = StartChildren(4, L"sem " + mapName + L" " + semaphoreName + L" " + goName + L" 1000");
    ASSERT_TRUE(go.SetEvent());
    for (auto& child : children) {
        ASSERT_TRUE(child->Started());
        EXPECT_EQ(0u, child->Wait());
    }
    const LONG* counters = static_cast<const LONG*>(memory.Read(0, 2 * sizeof(LONG)));
    EXPECT_EQ(0, counters[0]);
    EXPECT_GE(counters[1], 1);
    EXPECT_LE(counters[1], 2);
    // Every holder gave its unit back.
    EXPECT_TRUE(semaphore.WaitOne(0));
    EXPECT_TRUE(semaphore.WaitOne(0));
    EXPECT_FALSE(semaphore.WaitOne(0));
    go.Close();
    semaphore.Close();
    memory.Close();
}

}  // namespace
