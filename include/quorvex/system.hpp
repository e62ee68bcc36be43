/// @file quorvex/system.hpp
/// System objects for C++17 hosts: the mutex, the semaphore and the event as
/// locks of the standard (quorvex::mutex, quorvex::semaphore, quorvex::event),
/// and names and command lines taken as views.
/// @snippet system_locks.cpp locks
///
/// Each of the three locks has the members the standard's locks call: `lock()` waits without
/// limit (std::system_error when the wait fails, also on a closed object); `try_lock()` takes
/// the lock only if it is free now; `try_lock_for(duration)` and `try_lock_until(time_point)`
/// wait at most that long (in whole milliseconds, rounded up) and tell whether they took it;
/// `unlock()` gives it back. `acquire(milliseconds)` is the wait they share.
///
/// A name given as a `std::wstring_view` need not end in a NUL: the layer hands
/// the system a terminated copy. An empty view is the null name (an unnamed
/// object for `create`, a failure for `open`, as the fixed classes do). A view
/// that holds a NUL is refused without a system call (false, with the last error
/// `ERROR_INVALID_NAME`), since the system would take the name before the NUL
/// and reach another object.
#ifndef QUORVEX_SYSTEM_HPP
#define QUORVEX_SYSTEM_HPP

#include "quorvex/config.hpp"
#include "quorvex_system.h"

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace quorvex {

/// @name Names as views
/// Each calls the fixed member of the same meaning with a terminated copy of the name;
/// a name holding a NUL fails as told above, leaving the object unchanged.
/// @{

/// CSynchEvent::Create with the name `name`.
inline bool create(CSynchEvent& event, bool manual_reset, bool initial_state, std::wstring_view name);
/// CSynchEvent::Open with the name `name`.
inline bool open(CSynchEvent& event, std::wstring_view name);
/// CSynchMutex::Create with the name `name`.
inline bool create(CSynchMutex& mutex, bool initial_owner, std::wstring_view name);
/// CSynchMutex::Open with the name `name`.
inline bool open(CSynchMutex& mutex, std::wstring_view name);
/// CSynchSemaphore::Create with the name `name`.
inline bool create(CSynchSemaphore& semaphore, int initial_count, int maximum_count, std::wstring_view name);
/// CSynchSemaphore::Open with the name `name`.
inline bool open(CSynchSemaphore& semaphore, std::wstring_view name);
/// CSharedMemory::Create with the name `name`, backed by `file` (the paging file unless told).
inline bool create(CSharedMemory& memory, std::wstring_view name, int size, void* file = INVALID_HANDLE_VALUE);
/// CSharedMemory::Open with the name `name`.
inline bool open(CSharedMemory& memory, std::wstring_view name);
/// CFileX::Open of the file `name`.
inline bool open(CFileX& file, std::wstring_view name, CFileX::OpenFlags flags);
/// CFileX::FileExists of `name`.
inline bool file_exists(std::wstring_view name);
/// CFileX::GetStatus of `name`.
inline bool get_status(std::wstring_view name, CFileStatusX& status);
/// CFileX::SetStatus of `name`.
inline bool set_status(std::wstring_view name, const CFileStatusX& status);
/// CProcessX::ExecuteAndWaitForCompletion of `command_line`; a command line that holds a NUL
/// gives HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), 0x80070057, and starts nothing.
inline unsigned long execute_and_wait(std::wstring_view command_line, unsigned short show,
                                      unsigned long timeout);
/// @}

namespace detail {

// Calls call(name) with a terminated copy of the name; fails without calling on a refused name.
template <class Call>
bool with_name(std::wstring_view name, Call call)
{
    const name_copy copy(name);
    if (copy.refused()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return call(copy.get());
}

// A wait of at least `time`, in whole milliseconds below INFINITE (0 for none or less).
template <class Rep, class Period>
unsigned long wait_milliseconds(const std::chrono::duration<Rep, Period>& time)
{
    if (time <= time.zero())
        return 0;
    if (std::chrono::duration<double, std::milli>(time).count() >= static_cast<double>(INFINITE - 1))
        return INFINITE - 1;
    return static_cast<unsigned long>(std::chrono::ceil<std::chrono::milliseconds>(time).count());
}

// The std::system_error of a failed call; ERROR_INVALID_HANDLE where the system told nothing.
[[noreturn]] inline void throw_last_error(const char* what)
{
    const DWORD error = GetLastError();
    throw std::system_error(static_cast<int>(error ? error : ERROR_INVALID_HANDLE), std::system_category(),
                            what);
}

// lock, try_lock, try_lock_for and try_lock_until of a lock whose acquire(ms) waits up to
// ms milliseconds and tells whether it acquired the lock (throwing when the wait fails).
template <class Lock>
class timed_lock {
public:
    void lock() { static_cast<Lock&>(*this).acquire(INFINITE); }
    bool try_lock() { return static_cast<Lock&>(*this).acquire(0); }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& time)
    {
        return static_cast<Lock&>(*this).acquire(wait_milliseconds(time));
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& when)
    {
        // A wait may end early by the host's clock: wait again for the rest.
        for (;;) {
            const auto now = Clock::now();
            const bool last = now >= when;
            if (static_cast<Lock&>(*this).acquire(last ? 0 : wait_milliseconds(when - now)))
                return true;
            if (last)
                return false;
        }
    }

protected:
    timed_lock() = default;
};

}  // namespace detail

/// A named or unnamed mutex that the standard's locks can take (Lockable and TimedLockable:
/// `std::lock_guard`, `std::scoped_lock`, `std::unique_lock`, `std::lock`); it closes its
/// handle when destroyed.
///
/// A mutex whose owner ended without releasing it (a thread that returned, a process that
/// exited) is abandoned: what it guards may be half changed. Such a mutex is never taken as a
/// clean lock: `lock`, `try_lock`, `try_lock_for` and `try_lock_until` throw
/// quorvex::abandoned_mutex, and the calling thread then owns the mutex. The host repairs the
/// guarded state and calls unlock (or adopts the ownership, `std::unique_lock(m,
/// std::adopt_lock)`); a host that lets the exception end the thread abandons the mutex again,
/// so the next owner learns of it too.
/// @snippet system_locks.cpp abandoned
class mutex : public detail::timed_lock<mutex> {
public:
    /// Creates the mutex of that name, or gets the existing one (an empty name: an unnamed
    /// mutex), owned by this thread when `initial_owner` holds and the mutex is new; throws
    /// std::system_error with the system's error when no handle is obtained.
    explicit mutex(std::wstring_view name = {}, bool initial_owner = false)
    {
        if (!create(m_object, initial_owner, name))
            detail::throw_last_error("quorvex::mutex: the mutex cannot be created");
    }
    /// Opens the existing mutex of that name (for waiting and releasing); throws std::system_error when none.
    static mutex open(std::wstring_view name)
    {
        mutex opened{CSynchMutex()};
        if (!quorvex::open(opened.m_object, name))
            detail::throw_last_error("quorvex::mutex: the mutex cannot be opened");
        return opened;
    }
    /// Takes the handle of `other`, which is left closed.
    mutex(mutex&& other) noexcept : m_object(other.m_object) { other.m_object.m_hObject = nullptr; }
    /// Closes the handle held, then takes the handle of `other`, which is left closed.
    mutex& operator=(mutex&& other) noexcept
    {
        if (this != &other) {
            m_object.Close();
            m_object.m_hObject = other.m_object.m_hObject;
            other.m_object.m_hObject = nullptr;
        }
        return *this;
    }
    /// Closes the handle (a mutex that this thread still owns is then abandoned).
    ~mutex() { m_object.Close(); }

    /// Releases the mutex once; the calling thread must own it, as for std::mutex.
    void unlock() noexcept { m_object.Release(); }
    /// Waits up to `milliseconds` (INFINITE: no limit) for ownership: true when acquired,
    /// false on a timeout. Throws quorvex::abandoned_mutex, owning the mutex, when it was
    /// abandoned, and std::system_error when the wait fails (also on a closed object).
    bool acquire(unsigned long milliseconds);
    /// The fixed object, for the fixed members; its handle stays this object's.
    CSynchMutex& object() noexcept { return m_object; }

private:
    explicit mutex(CSynchMutex object) noexcept : m_object(object) {}
    CSynchMutex m_object;
};

/// Thrown when a quorvex::mutex is taken after its owner ended without releasing it: the
/// calling thread owns that mutex now, and what the mutex guards may be inconsistent.
class abandoned_mutex : public std::runtime_error {
public:
    /// An exception that names the mutex that the thread now owns.
    explicit abandoned_mutex(mutex& source)
        : std::runtime_error("quorvex::mutex: the previous owner ended without releasing the mutex; "
                             "this thread owns it now"),
          m_source(&source)
    {
    }
    /// The mutex that was abandoned and that the calling thread owns (of several locked together,
    /// the one to repair and unlock).
    mutex& source() const noexcept { return *m_source; }

private:
    mutex* m_source;
};

inline bool mutex::acquire(unsigned long milliseconds)
{
    // The system's own result: the fixed WaitOne answers false both for a timeout and for
    // an abandoned mutex, which is owned.
    if (!m_object.m_hObject)
        detail::throw_last_error("quorvex::mutex: the mutex is closed");
    switch (WaitForSingleObject(m_object.m_hObject, milliseconds)) {
    case WAIT_OBJECT_0:
        return true;
    case WAIT_ABANDONED:
        throw abandoned_mutex(*this);
    case WAIT_TIMEOUT:
        return false;
    default:
        detail::throw_last_error("quorvex::mutex: the wait failed");
    }
}

/// A named or unnamed counting semaphore as a lock of the standard (Lockable and
/// TimedLockable): `lock` takes one from the count, `unlock` gives it back; it closes its handle
/// when destroyed.
class semaphore : public detail::timed_lock<semaphore> {
public:
    /// Creates the semaphore of that name, or gets the existing one (an empty name: an
    /// unnamed one); throws std::system_error with the system's error when no handle is obtained.
    semaphore(int initial_count, int maximum_count, std::wstring_view name = {})
    {
        if (!create(m_object, initial_count, maximum_count, name))
            detail::throw_last_error("quorvex::semaphore: the semaphore cannot be created");
    }
    /// Takes the handle of `other`, which is left closed.
    semaphore(semaphore&& other) noexcept : m_object(other.m_object) { other.m_object.m_hObject = nullptr; }
    /// Closes the handle held, then takes the handle of `other`, which is left closed.
    semaphore& operator=(semaphore&& other) noexcept
    {
        if (this != &other) {
            m_object.Close();
            m_object.m_hObject = other.m_object.m_hObject;
            other.m_object.m_hObject = nullptr;
        }
        return *this;
    }
    /// Closes the handle.
    ~semaphore() { m_object.Close(); }

    /// Gives one back to the count; false beyond the maximum.
    bool release() noexcept { return m_object.Release(); }
    /// Gives one back to the count, as release does.
    void unlock() noexcept { m_object.Release(); }
    /// Waits up to `milliseconds` (INFINITE: no limit) to take one from the count: true when
    /// taken, false on a timeout; throws std::system_error when the wait fails (also when closed).
    bool acquire(unsigned long milliseconds)
    {
        if (!m_object.IsOpen())
            detail::throw_last_error("quorvex::semaphore: the semaphore is closed");
        if (m_object.WaitOne(milliseconds))
            return true;
        if (milliseconds == INFINITE)
            detail::throw_last_error("quorvex::semaphore: the wait failed");
        return false;
    }
    /// The fixed object, for the fixed members; its handle stays this object's.
    CSynchSemaphore& object() noexcept { return m_object; }

private:
    CSynchSemaphore m_object;
};

/// A named or unnamed event; it closes its handle when destroyed. An auto-reset event is also
/// a lock of the standard (Lockable and TimedLockable): `lock` waits for the signal, which the
/// wait resets, and `unlock` sets it again. A manual-reset event stays signalled after a wait,
/// so it excludes no one: use it with set, reset and wait_for only.
class event : public detail::timed_lock<event> {
public:
    /// Creates the event of that name, or gets the existing one, whose state stays as it was
    /// (an empty name: an unnamed event); throws std::system_error with the system's error
    /// when no handle is obtained.
    event(bool manual_reset, bool initial_state, std::wstring_view name = {})
    {
        if (!create(m_object, manual_reset, initial_state, name))
            detail::throw_last_error("quorvex::event: the event cannot be created");
    }
    /// Takes the handle (and the name) of `other`, which is left closed.
    event(event&& other) noexcept : m_object(other.m_object) { other.m_object.m_hObject = nullptr; }
    /// Closes the handle held, then takes the handle and the name of `other`, which is left closed.
    event& operator=(event&& other) noexcept
    {
        if (this != &other) {
            m_object.Close();
            m_object = other.m_object;
            other.m_object.m_hObject = nullptr;
        }
        return *this;
    }
    /// Closes the handle.
    ~event() { m_object.Close(); }

    /// Sets the event to signalled; true on success.
    bool set() noexcept { return m_object.SetEvent(); }
    /// Sets the event to not signalled; true on success.
    bool reset() noexcept { return m_object.ResetEvent(); }
    /// Waits without limit for the signal (an auto-reset event is then reset); throws
    /// std::system_error when the wait fails (also when closed).
    void wait() { acquire(INFINITE); }
    /// Waits at least `time` for the signal: true when signalled (an auto-reset event is then reset).
    template <class Rep, class Period>
    bool wait_for(const std::chrono::duration<Rep, Period>& time)
    {
        return acquire(detail::wait_milliseconds(time));
    }
    /// Sets the event again, as set does.
    void unlock() noexcept { m_object.SetEvent(); }
    /// Waits up to `milliseconds` (INFINITE: no limit) for the signal: true when signalled,
    /// false on a timeout; throws std::system_error when the wait fails (also when closed).
    bool acquire(unsigned long milliseconds)
    {
        if (!m_object.IsOpen())
            detail::throw_last_error("quorvex::event: the event is closed");
        if (m_object.WaitOne(milliseconds))
            return true;
        if (milliseconds == INFINITE)
            detail::throw_last_error("quorvex::event: the wait failed");
        return false;
    }
    /// The fixed object, for the fixed members; its handle stays this object's.
    CSynchEvent& object() noexcept { return m_object; }

private:
    CSynchEvent m_object;
};

inline bool create(CSynchEvent& event, bool manual_reset, bool initial_state, std::wstring_view name)
{
    return detail::with_name(
        name, [&](const wchar_t* text) { return event.Create(manual_reset, initial_state, text); });
}

inline bool open(CSynchEvent& event, std::wstring_view name)
{
    return detail::with_name(name, [&](const wchar_t* text) { return event.Open(text); });
}

inline bool create(CSynchMutex& mutex, bool initial_owner, std::wstring_view name)
{
    return detail::with_name(name, [&](const wchar_t* text) { return mutex.Create(initial_owner, text); });
}

inline bool open(CSynchMutex& mutex, std::wstring_view name)
{
    return detail::with_name(name, [&](const wchar_t* text) { return mutex.Open(text); });
}

inline bool create(CSynchSemaphore& semaphore, int initial_count, int maximum_count, std::wstring_view name)
{
    return detail::with_name(
        name, [&](const wchar_t* text) { return semaphore.Create(initial_count, maximum_count, text); });
}

inline bool open(CSynchSemaphore& semaphore, std::wstring_view name)
{
    return detail::with_name(name, [&](const wchar_t* text) { return semaphore.Open(text); });
}

inline bool create(CSharedMemory& memory, std::wstring_view name, int size, void* file)
{
    return detail::with_name(name, [&](const wchar_t* text) { return memory.Create(text, size, file); });
}

inline bool open(CSharedMemory& memory, std::wstring_view name)
{
    return detail::with_name(name, [&](const wchar_t* text) { return memory.Open(text); });
}

inline bool open(CFileX& file, std::wstring_view name, CFileX::OpenFlags flags)
{
    return detail::with_name(name, [&](const wchar_t* text) { return file.Open(text, flags); });
}

inline bool file_exists(std::wstring_view name)
{
    return detail::with_name(name, [](const wchar_t* text) { return CFileX::FileExists(text); });
}

inline bool get_status(std::wstring_view name, CFileStatusX& status)
{
    return detail::with_name(name, [&](const wchar_t* text) { return CFileX::GetStatus(text, status); });
}

inline bool set_status(std::wstring_view name, const CFileStatusX& status)
{
    return detail::with_name(name, [&](const wchar_t* text) { return CFileX::SetStatus(text, status); });
}

inline unsigned long execute_and_wait(std::wstring_view command_line, unsigned short show,
                                      unsigned long timeout)
{
    // A refused line (one that holds a NUL) goes as the null line, which the call refuses
    // with HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER).
    const detail::name_copy copy(command_line);
    return CProcessX::ExecuteAndWaitForCompletion(copy.get(), show, timeout);
}

}  // namespace quorvex

#endif
