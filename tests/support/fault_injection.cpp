#include "fault_injection.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qtest {

namespace {

// Values the module opened inside the window and has not given back, each with
// the call that opened it. Fixed room: the wrappers must not allocate.
class OpenSet {
public:
    // Equal values may stand in the set more than once. When the room is used up the value is
    // dropped and only the overflow is remembered, so a later Remove of that value finds nothing.
    void Add(const void* value, const char* by)
    {
        if (m_count < kRoom)
            m_items[m_count++] = Item{value, by};
        else
            m_overflow = true;
    }
    // Forgets the value; false when it was not opened inside the window.
    bool Remove(const void* value)
    {
        for (int i = 0; i < m_count; ++i) {
            if (m_items[i].value == value) {
                // The last item fills the gap, so the order of opening is not kept and First need
                // not be the oldest value.
                m_items[i] = m_items[--m_count];
                return true;
            }
        }
        return false;
    }
    // An overflow adds one for however many values were dropped, and stays until Clear. The count
    // is therefore not 0 after an overflow, even when every stored item has been removed.
    long Count() const { return m_count + (m_overflow ? 1 : 0); }
    const void* First() const { return m_count ? m_items[0].value : nullptr; }
    const char* FirstBy() const { return m_count ? m_items[0].by : m_overflow ? "(too many)" : nullptr; }
    void Clear()
    {
        m_count = 0;
        m_overflow = false;
    }

private:
    static const int kRoom = 256;
    struct Item {
        const void* value;
        const char* by;
    };
    Item m_items[kRoom];
    int m_count = 0;
    bool m_overflow = false;
};

// Points beyond this number are still counted and can still be failed, but their kind is not
// remembered.
const unsigned kRecorded = 4096;

// Static storage, so that a wrapper can record a call without allocating, which would lead back
// into the wrappers. Only the thread named in it gets past Counted; calls of other threads read
// that one field and go straight to the real functions.
struct Window {
    volatile DWORD thread = 0;  // 0 while no window is open
    bool armed = false;
    FaultSet kinds = 0;
    // Points are numbered from 1, so 0 fails none and the window only counts.
    unsigned failAt = 0;
    unsigned points = 0;
    unsigned failedPoint = 0;
    Fault failedKind = Fault::Count;
    bool replaceError = false;  // failed calls leave failureError as their last error
    DWORD failureError = 0;
    // Not cleared between windows; points tells how many entries belong to the current one.
    Fault recorded[kRecorded];
    // Allocations less frees inside the window. It goes below 0 when the module frees memory that
    // it got before the window opened.
    long blocks = 0;
    long arrays = 0;
    long locks = 0;
    OpenSet handles;
    OpenSet reservations;
    OpenSet views;
    OpenSet refusedReleases;  // releases the module asked for that a failure refused
};

Window g;

bool Counted()
{
    // Read once, so that both tests see the same value even if the window is closed in between.
    const DWORD thread = g.thread;
    return thread && thread == GetCurrentThreadId();
}

// Counts the call as a point when the window is armed for its kind; true when it is the one to fail.
bool FailHere(Fault kind)
{
    // Counted comes first, so that other threads do not touch the rest of the window. An unarmed
    // window counts no points, but the wrappers still keep its resource tallies, because those ask
    // Counted alone.
    if (!Counted() || !g.armed || !(g.kinds & Faults(kind)))
        return false;
    const unsigned n = ++g.points;
    // Point n is kept at index n - 1, also when it is the one about to fail, so PointKind can name
    // it later.
    if (n <= kRecorded)
        g.recorded[n - 1] = kind;
    // Just one point of a window matches: with failAt 3, the first two armed calls of the chosen
    // kinds go through, the third fails and the later ones go through again.
    if (n != g.failAt)
        return false;
    g.failedPoint = n;
    g.failedKind = kind;
    return true;
}

// Sets the last error of a failed kernel call: its own, or the one the window asks for.
void FailWithError(DWORD error)
{
    SetLastError(g.replaceError ? g.failureError : error);
}

void Opened(const void* value, const char* by)
{
    if (Counted())
        g.handles.Add(value, by);
}

void Closed(const void* value)
{
    if (Counted())
        g.handles.Remove(value);
}

// The heap functions of the C runtime, replaced in every module that calls them:
// the entry, the function, its wrapper (below) and the kind that fails it.
#define QUORVEX_HEAP_HOOKS(X) \
    X(kMalloc, "malloc", Malloc, Heap) \
    X(kCalloc, "calloc", Calloc, Heap) \
    X(kRealloc, "realloc", Realloc, Heap) \
    X(kFree, "free", Free, Count)

// The imports of Quorvex.dll that lead to wrappers (below): the entry, the DLL and
// the function, its wrapper, the kind that fails it (Count: counted, never
// failed) and then why it is never failed.
#define QUORVEX_MODULE_HOOKS(X) \
    X(kNewArray, "libstdc++-6.dll", "_Znaj", NewArray, Count, \
      "counted only: fails through the C++ runtime's own malloc, which is failed") \
    X(kDeleteArray, "libstdc++-6.dll", "_ZdaPv", DeleteArray, Count, kRelease) \
    X(kVirtualAlloc, "KERNEL32.dll", "VirtualAlloc", VirtualAllocHook, Reserve, nullptr) \
    X(kVirtualFree, "KERNEL32.dll", "VirtualFree", VirtualFreeHook, VirtualFree, nullptr) \
    X(kCreateFileMappingW, "KERNEL32.dll", "CreateFileMappingW", CreateFileMappingHook, CreateFileMapping, \
      nullptr) \
    X(kOpenFileMappingW, "KERNEL32.dll", "OpenFileMappingW", OpenFileMappingHook, Count, kOpenByName) \
    X(kMapViewOfFile, "KERNEL32.dll", "MapViewOfFile", MapViewOfFileHook, MapView, nullptr) \
    X(kUnmapViewOfFile, "KERNEL32.dll", "UnmapViewOfFile", UnmapViewOfFileHook, Count, kRelease) \
    X(kVirtualQuery, "KERNEL32.dll", "VirtualQuery", VirtualQueryHook, VirtualQuery, nullptr) \
    X(kCreateFileW, "KERNEL32.dll", "CreateFileW", CreateFileHook, CreateFile, nullptr) \
    X(kDuplicateHandle, "KERNEL32.dll", "DuplicateHandle", DuplicateHandleHook, DuplicateHandle, nullptr) \
    X(kCloseHandle, "KERNEL32.dll", "CloseHandle", CloseHandleHook, Count, kRelease) \
    X(kFindFirstFileW, "KERNEL32.dll", "FindFirstFileW", FindFirstFileHook, Count, \
      "counted only: fails for real on a name that matches no entry, as the tests give it") \
    X(kFindClose, "KERNEL32.dll", "FindClose", FindCloseHook, Count, kRelease) \
    X(kCreateEventW, "KERNEL32.dll", "CreateEventW", CreateEventHook, CreateEvent, nullptr) \
    X(kOpenEventW, "KERNEL32.dll", "OpenEventW", OpenEventHook, Count, kOpenByName) \
    X(kCreateMutexW, "KERNEL32.dll", "CreateMutexW", CreateMutexHook, CreateMutex, nullptr) \
    X(kOpenMutexW, "KERNEL32.dll", "OpenMutexW", OpenMutexHook, Count, kOpenByName) \
    X(kCreateSemaphoreW, "KERNEL32.dll", "CreateSemaphoreW", CreateSemaphoreHook, CreateSemaphore, nullptr) \
    X(kOpenSemaphoreW, "KERNEL32.dll", "OpenSemaphoreW", OpenSemaphoreHook, Count, kOpenByName) \
    X(kCreateProcessW, "KERNEL32.dll", "CreateProcessW", CreateProcessHook, CreateProcess, nullptr) \
    X(kGlobalLock, "KERNEL32.dll", "GlobalLock", GlobalLockHook, GlobalLock, nullptr) \
    X(kGlobalUnlock, "KERNEL32.dll", "GlobalUnlock", GlobalUnlockHook, Count, kRelease) \
    X(kCreateStreamOnHGlobal, "ole32.dll", "CreateStreamOnHGlobal", CreateStreamOnHGlobalHook, \
      CreateStreamOnHGlobal, nullptr) \
    X(kGetHGlobalFromStream, "ole32.dll", "GetHGlobalFromStream", GetHGlobalFromStreamHook, \
      GetHGlobalFromStream, nullptr) \
    X(kWaitForSingleObject, "KERNEL32.dll", "WaitForSingleObject", WaitForSingleObjectHook, \
      WaitForSingleObject, nullptr) \
    X(kGetExitCodeProcess, "KERNEL32.dll", "GetExitCodeProcess", GetExitCodeProcessHook, GetExitCodeProcess, \
      nullptr) \
    X(kReadFile, "KERNEL32.dll", "ReadFile", ReadFileHook, ReadFile, nullptr) \
    X(kWriteFile, "KERNEL32.dll", "WriteFile", WriteFileHook, WriteFile, nullptr) \
    X(kSetFilePointer, "KERNEL32.dll", "SetFilePointer", SetFilePointerHook, SetFilePointer, nullptr) \
    X(kSetFileTime, "KERNEL32.dll", "SetFileTime", SetFileTimeHook, SetFileTime, nullptr) \
    X(kGetFileAttributesW, "KERNEL32.dll", "GetFileAttributesW", GetFileAttributesHook, GetFileAttributes, \
      nullptr) \
    X(kSetEvent, "KERNEL32.dll", "SetEvent", SetEventHook, SetEvent, nullptr) \
    X(kResetEvent, "KERNEL32.dll", "ResetEvent", ResetEventHook, ResetEvent, nullptr) \
    X(kReleaseMutex, "KERNEL32.dll", "ReleaseMutex", ReleaseMutexHook, ReleaseMutex, nullptr) \
    X(kReleaseSemaphore, "KERNEL32.dll", "ReleaseSemaphore", ReleaseSemaphoreHook, ReleaseSemaphore, nullptr) \
    X(kMeasureFormat, "msvcrt.dll", "_vscwprintf", MeasureFormatHook, MeasureFormat, nullptr) \
    X(kWriteFormat, "msvcrt.dll", "_vswprintf_c_l", WriteFormatHook, WriteFormat, nullptr)

// The entries replaced, and the functions they led to before.
enum Hooked {
#define QUORVEX_HEAP_HOOK_ID(which, name, wrapper, kind) which,
#define QUORVEX_MODULE_HOOK_ID(which, dll, name, wrapper, kind, reason) which,
    QUORVEX_HEAP_HOOKS(QUORVEX_HEAP_HOOK_ID)
    QUORVEX_MODULE_HOOKS(QUORVEX_MODULE_HOOK_ID)
#undef QUORVEX_HEAP_HOOK_ID
#undef QUORVEX_MODULE_HOOK_ID
        kHookedCount
};

// Indexed by Hooked. The heap functions are replaced in several modules but share one entry each,
// since all those slots lead to the same runtime function.
void* g_real[kHookedCount];

template <class F>
F Real(Hooked which)
{
    // The cast is unchecked: F must have the exact signature and calling convention of the import,
    // or the call damages the stack. For this reason the system wrappers take F from the
    // declaration with decltype.
    return reinterpret_cast<F>(g_real[which]);
}

// Calls the real function of an opening call; a handle it gives counts as opened by `name`.
template <class F, class... Args>
HANDLE Opening(Hooked which, const char* name, Args... args)
{
    HANDLE h = Real<F>(which)(args...);
    // Null is the only failure tested here, so calls that fail with INVALID_HANDLE_VALUE have
    // wrappers of their own. The bookkeeping leaves the last error alone: ERROR_ALREADY_EXISTS
    // from CreateEventW still reaches the module.
    if (h)
        Opened(h, name);
    return h;
}

// As Opening, for a call that gives null on failure: fails it with `error` when it is the one to fail.
template <class F, class... Args>
HANDLE Creating(Fault kind, DWORD error, Hooked which, const char* name, Args... args)
{
    // The real function is not called at all, so no kernel object is left behind by the failure.
    if (FailHere(kind)) {
        FailWithError(error);
        return nullptr;
    }
    return Opening<F>(which, name, args...);
}

void* __cdecl Malloc(size_t size)
{
    // The C++ runtime's import of malloc leads here as well, so a null from here becomes
    // std::bad_alloc in a throwing operator new.
    if (FailHere(Fault::Heap)) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = Real<decltype(&std::malloc)>(kMalloc)(size);
    // A null that the real function gives itself is no block and is not counted.
    if (p && Counted())
        ++g.blocks;
    return p;
}

void* __cdecl Calloc(size_t count, size_t size)
{
    if (FailHere(Fault::Heap)) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = Real<decltype(&std::calloc)>(kCalloc)(count, size);
    if (p && Counted())
        ++g.blocks;
    return p;
}

void* __cdecl Realloc(void* old, size_t size)
{
    // A call with a block and size 0 is a free in this runtime and returns null, so it is not a
    // fault point.
    if (!(old && size == 0) && FailHere(Fault::Heap)) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = Real<decltype(&std::realloc)>(kRealloc)(old, size);
    if (Counted()) {
        // Only the two ends of a block's life change the count: a null old block is an allocation,
        // size 0 a free. A resize keeps the count, and so does a failed one, which leaves the old
        // block in place.
        if (!old && p)
            ++g.blocks;
        else if (old && size == 0)
            --g.blocks;
    }
    return p;
}

void __cdecl Free(void* p)
{
    // Freeing null is allowed and gives nothing back.
    if (p && Counted())
        --g.blocks;
    Real<decltype(&std::free)>(kFree)(p);
}

typedef void* (*NewArrayFunction)(size_t);
typedef void (*DeleteArrayFunction)(void*);

void* NewArray(size_t size)
{
    // A failure leaves here as an exception, before the count. A successful call raises blocks as
    // well, through the malloc inside the C++ runtime. An array given to plain delete would thus
    // bring blocks back to 0 but leave arrays at 1.
    void* p = Real<NewArrayFunction>(kNewArray)(size);
    if (Counted())
        ++g.arrays;
    return p;
}

void DeleteArray(void* p)
{
    if (p && Counted())
        --g.arrays;
    Real<DeleteArrayFunction>(kDeleteArray)(p);
}

LPVOID WINAPI VirtualAllocHook(LPVOID address, SIZE_T size, DWORD type, DWORD protect)
{
    // A call that reserves and commits at once counts as a reservation. A commit alone lies inside
    // an area already recorded, so it has its own kind of fault and adds nothing to the set.
    const bool reserve = (type & MEM_RESERVE) != 0;
    if (FailHere(reserve ? Fault::Reserve : Fault::Commit)) {
        FailWithError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LPVOID p = Real<decltype(&::VirtualAlloc)>(kVirtualAlloc)(address, size, type, protect);
    if (p && reserve && Counted())
        g.reservations.Add(p, "VirtualAlloc");
    return p;
}

BOOL WINAPI VirtualFreeHook(LPVOID address, SIZE_T size, DWORD type)
{
    const bool release = (type & MEM_RELEASE) != 0;
    if (FailHere(Fault::VirtualFree)) {
        // The module asked for the release, so the area is no leak of its own and moves out of the
        // tally. It still exists, so Close has to free it. A refused decommit moves nothing, nor
        // does an area reserved before the window. FailHere was true, so the thread needs no
        // second check.
        if (release && g.reservations.Remove(address))
            g.refusedReleases.Add(address, "VirtualFree");
        FailWithError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const BOOL done = Real<decltype(&::VirtualFree)>(kVirtualFree)(address, size, type);
    // Only a release ends a reservation; a decommit leaves the address range reserved.
    if (done && release && Counted())
        g.reservations.Remove(address);
    return done;
}

HANDLE WINAPI CreateFileMappingHook(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD sizeHigh,
                                    DWORD sizeLow, LPCWSTR name)
{
    return Creating<decltype(&::CreateFileMappingW)>(Fault::CreateFileMapping, ERROR_NOT_ENOUGH_MEMORY,
                                                     kCreateFileMappingW, "CreateFileMappingW", file, security,
                                                     protect, sizeHigh, sizeLow, name);
}

HANDLE WINAPI OpenFileMappingHook(DWORD access, BOOL inherit, LPCWSTR name)
{
    return Opening<decltype(&::OpenFileMappingW)>(kOpenFileMappingW, "OpenFileMappingW", access, inherit, name);
}

LPVOID WINAPI MapViewOfFileHook(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T size)
{
    if (FailHere(Fault::MapView)) {
        FailWithError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LPVOID p = Real<decltype(&::MapViewOfFile)>(kMapViewOfFile)(mapping, access, offsetHigh, offsetLow, size);
    if (p && Counted())
        g.views.Add(p, "MapViewOfFile");
    return p;
}

SIZE_T WINAPI VirtualQueryHook(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T size)
{
    if (FailHere(Fault::VirtualQuery)) {
        FailWithError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Real<decltype(&::VirtualQuery)>(kVirtualQuery)(address, info, size);
}

BOOL WINAPI UnmapViewOfFileHook(LPCVOID address)
{
    const BOOL done = Real<decltype(&::UnmapViewOfFile)>(kUnmapViewOfFile)(address);
    // A view leaves the set only when the real call succeeded; a failed unmapping stays visible in
    // the tally.
    if (done && Counted())
        g.views.Remove(address);
    return done;
}

HANDLE WINAPI CreateFileHook(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (FailHere(Fault::CreateFile)) {
        FailWithError(ERROR_ACCESS_DENIED);
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so it cannot go through
        // Creating.
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = Real<decltype(&::CreateFileW)>(kCreateFileW)(name, access, share, security, disposition, flags,
                                                            templateFile);
    if (h != INVALID_HANDLE_VALUE)
        Opened(h, "CreateFileW");
    return h;
}

BOOL WINAPI DuplicateHandleHook(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                                DWORD access, BOOL inherit, DWORD options)
{
    if (FailHere(Fault::DuplicateHandle)) {
        if (target)
            *target = nullptr;  // as the system's failure leaves it
        FailWithError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const BOOL done = Real<decltype(&::DuplicateHandle)>(kDuplicateHandle)(sourceProcess, source, targetProcess,
                                                                           target, access, inherit, options);
    if (done) {
        if ((options & DUPLICATE_CLOSE_SOURCE) && sourceProcess == GetCurrentProcess())
            Closed(source);
        if (target && targetProcess == GetCurrentProcess())
            Opened(*target, "DuplicateHandle");
    }
    return done;
}

BOOL WINAPI CloseHandleHook(HANDLE h)
{
    const BOOL done = Real<decltype(&::CloseHandle)>(kCloseHandle)(h);
    if (done)
        Closed(h);
    return done;
}

HANDLE WINAPI FindFirstFileHook(LPCWSTR name, LPWIN32_FIND_DATAW data)
{
    HANDLE h = Real<decltype(&::FindFirstFileW)>(kFindFirstFileW)(name, data);
    // Search handles share the set with kernel handles; FindCloseHook takes them out again.
    if (h != INVALID_HANDLE_VALUE)
        Opened(h, "FindFirstFileW");
    return h;
}

BOOL WINAPI FindCloseHook(HANDLE h)
{
    const BOOL done = Real<decltype(&::FindClose)>(kFindClose)(h);
    if (done)
        Closed(h);
    return done;
}

HANDLE WINAPI CreateEventHook(LPSECURITY_ATTRIBUTES security, BOOL manual, BOOL initial, LPCWSTR name)
{
    return Creating<decltype(&::CreateEventW)>(Fault::CreateEvent, ERROR_ACCESS_DENIED, kCreateEventW,
                                               "CreateEventW", security, manual, initial, name);
}

HANDLE WINAPI OpenEventHook(DWORD access, BOOL inherit, LPCWSTR name)
{
    return Opening<decltype(&::OpenEventW)>(kOpenEventW, "OpenEventW", access, inherit, name);
}

HANDLE WINAPI CreateMutexHook(LPSECURITY_ATTRIBUTES security, BOOL owner, LPCWSTR name)
{
    return Creating<decltype(&::CreateMutexW)>(Fault::CreateMutex, ERROR_ACCESS_DENIED, kCreateMutexW,
                                               "CreateMutexW", security, owner, name);
}

HANDLE WINAPI OpenMutexHook(DWORD access, BOOL inherit, LPCWSTR name)
{
    return Opening<decltype(&::OpenMutexW)>(kOpenMutexW, "OpenMutexW", access, inherit, name);
}

HANDLE WINAPI CreateSemaphoreHook(LPSECURITY_ATTRIBUTES security, LONG initial, LONG maximum, LPCWSTR name)
{
    return Creating<decltype(&::CreateSemaphoreW)>(Fault::CreateSemaphore, ERROR_ACCESS_DENIED,
                                                   kCreateSemaphoreW, "CreateSemaphoreW", security, initial,
                                                   maximum, name);
}

HANDLE WINAPI OpenSemaphoreHook(DWORD access, BOOL inherit, LPCWSTR name)
{
    return Opening<decltype(&::OpenSemaphoreW)>(kOpenSemaphoreW, "OpenSemaphoreW", access, inherit, name);
}

BOOL WINAPI CreateProcessHook(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                              LPSECURITY_ATTRIBUTES threadSecurity, BOOL inherit, DWORD flags,
                              LPVOID environment, LPCWSTR folder, LPSTARTUPINFOW startup,
                              LPPROCESS_INFORMATION info)
{
    if (FailHere(Fault::CreateProcess)) {
        FailWithError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const BOOL done = Real<decltype(&::CreateProcessW)>(kCreateProcessW)(
        application, commandLine, processSecurity, threadSecurity, inherit, flags, environment, folder, startup,
        info);
    if (done) {
        Opened(info->hProcess, "CreateProcessW");
        Opened(info->hThread, "CreateProcessW");
    }
    return done;
}

LPVOID WINAPI GlobalLockHook(HGLOBAL memory)
{
    if (FailHere(Fault::GlobalLock)) {
        FailWithError(ERROR_DISCARDED);
        return nullptr;
    }
    LPVOID p = Real<decltype(&::GlobalLock)>(kGlobalLock)(memory);
    if (p && Counted())
        ++g.locks;
    return p;
}

BOOL WINAPI GlobalUnlockHook(HGLOBAL memory)
{
    // GlobalUnlock returns FALSE both when it fails and when it takes off the last lock; only the
    // last error tells these apart, so an old one must be cleared first. Memory locked twice gives
    // TRUE, then FALSE with NO_ERROR, and each counts as one unlock.
    SetLastError(NO_ERROR);
    const BOOL locked = Real<decltype(&::GlobalUnlock)>(kGlobalUnlock)(memory);
    if ((locked || GetLastError() == NO_ERROR) && Counted())
        --g.locks;
    return locked;
}

HRESULT WINAPI CreateStreamOnHGlobalHook(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream)
{
    // These two OLE calls report through their HRESULT, so no last error is set and
    // SetFailureError has no effect on them.
    if (FailHere(Fault::CreateStreamOnHGlobal))
        return E_OUTOFMEMORY;
    return Real<decltype(&::CreateStreamOnHGlobal)>(kCreateStreamOnHGlobal)(memory, deleteOnRelease, stream);
}

HRESULT WINAPI GetHGlobalFromStreamHook(LPSTREAM stream, HGLOBAL* memory)
{
    if (FailHere(Fault::GetHGlobalFromStream)) {
        if (memory)
            *memory = nullptr;  // as the system's refusal of a stream leaves it
        return E_INVALIDARG;
    }
    return Real<decltype(&::GetHGlobalFromStream)>(kGetHGlobalFromStream)(stream, memory);
}

DWORD WINAPI WaitForSingleObjectHook(HANDLE object, DWORD timeout)
{
    // The wait does not take place, so a mutex is not acquired and an automatic event stays set.
    if (FailHere(Fault::WaitForSingleObject)) {
        FailWithError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return Real<decltype(&::WaitForSingleObject)>(kWaitForSingleObject)(object, timeout);
}

BOOL WINAPI GetExitCodeProcessHook(HANDLE process, LPDWORD code)
{
    if (FailHere(Fault::GetExitCodeProcess)) {
        FailWithError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return Real<decltype(&::GetExitCodeProcess)>(kGetExitCodeProcess)(process, code);
}

// ReadFile and WriteFile set the count to 0 before anything else, also when they fail.
BOOL WINAPI ReadFileHook(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped)
{
    if (FailHere(Fault::ReadFile)) {
        if (done)
            *done = 0;
        FailWithError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return Real<decltype(&::ReadFile)>(kReadFile)(file, buffer, count, done, overlapped);
}

BOOL WINAPI WriteFileHook(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped)
{
    // One call can be two points when both kinds are chosen: first the outright failure, then the
    // short write.
    if (FailHere(Fault::WriteFile)) {
        if (done)
            *done = 0;
        FailWithError(ERROR_DISK_FULL);
        return FALSE;
    }
    // The call succeeds with half of the data: 10 bytes become 5, and 1 becomes 0. The real
    // function writes them and reports that count, so the module can notice only by comparing
    // counts.
    if (FailHere(Fault::ShortWrite))
        count /= 2;
    return Real<decltype(&::WriteFile)>(kWriteFile)(file, buffer, count, done, overlapped);
}

DWORD WINAPI SetFilePointerHook(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method)
{
    if (FailHere(Fault::SetFilePointer)) {
        FailWithError(ERROR_NEGATIVE_SEEK);
        // This value can also be the low half of a valid position in a large file, so the last
        // error set above is what marks it as a failure. The file position does not move.
        return INVALID_SET_FILE_POINTER;
    }
    return Real<decltype(&::SetFilePointer)>(kSetFilePointer)(file, distance, distanceHigh, method);
}

BOOL WINAPI SetFileTimeHook(HANDLE file, const FILETIME* creation, const FILETIME* access,
                            const FILETIME* write)
{
    if (FailHere(Fault::SetFileTime)) {
        FailWithError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return Real<decltype(&::SetFileTime)>(kSetFileTime)(file, creation, access, write);
}

DWORD WINAPI GetFileAttributesHook(LPCWSTR name)
{
    if (FailHere(Fault::GetFileAttributes)) {
        FailWithError(ERROR_ACCESS_DENIED);
        return INVALID_FILE_ATTRIBUTES;
    }
    return Real<decltype(&::GetFileAttributesW)>(kGetFileAttributesW)(name);
}

// A call on a kernel object that fails with `error` when it is the one to fail.
template <class F, class... Args>
BOOL Signalling(Fault kind, DWORD error, Hooked which, Args... args)
{
    // The object keeps its state: an event is not changed, and a mutex or a semaphore count is not
    // given back.
    if (FailHere(kind)) {
        FailWithError(error);
        return FALSE;
    }
    return Real<F>(which)(args...);
}

BOOL WINAPI SetEventHook(HANDLE event)
{
    return Signalling<decltype(&::SetEvent)>(Fault::SetEvent, ERROR_ACCESS_DENIED, kSetEvent, event);
}

BOOL WINAPI ResetEventHook(HANDLE event)
{
    return Signalling<decltype(&::ResetEvent)>(Fault::ResetEvent, ERROR_ACCESS_DENIED, kResetEvent, event);
}

BOOL WINAPI ReleaseMutexHook(HANDLE mutex)
{
    return Signalling<decltype(&::ReleaseMutex)>(Fault::ReleaseMutex, ERROR_NOT_OWNER, kReleaseMutex, mutex);
}

BOOL WINAPI ReleaseSemaphoreHook(HANDLE semaphore, LONG count, LPLONG previous)
{
    return Signalling<decltype(&::ReleaseSemaphore)>(Fault::ReleaseSemaphore, ERROR_TOO_MANY_POSTS,
                                                     kReleaseSemaphore, semaphore, count, previous);
}

// The runtime's wide formatting: the measuring call and the writing one (the
// locale argument, always null from the module, passed on as it came).
typedef int(__cdecl* MeasureFunction)(const wchar_t*, va_list);
// Typed by hand with the runtime's calling convention; the casts in Real rely on these matching
// the imports.
typedef int(__cdecl* WriteFunction)(wchar_t*, size_t, const wchar_t*, void*, va_list);

int __cdecl MeasureFormatHook(const wchar_t* format, va_list args)
{
    // Measuring and writing are separate kinds, so that a text can be measured successfully and
    // then fail while it is written.
    if (FailHere(Fault::MeasureFormat)) {
        errno = EINVAL;
        return -1;
    }
    return Real<MeasureFunction>(kMeasureFormat)(format, args);
}

int __cdecl WriteFormatHook(wchar_t* buffer, size_t count, const wchar_t* format, void* locale, va_list args)
{
    if (FailHere(Fault::WriteFormat)) {
        // The runtime's refusal of a format empties the buffer and ends it with a terminator.
        if (buffer && count) {
            buffer[0] = L'\0';
            buffer[count - 1] = L'\0';
        }
        errno = EINVAL;
        return -1;
    }
    return Real<WriteFunction>(kWriteFormat)(buffer, count, format, locale, args);
}

// One import-table entry of the module to replace, and what the injector does
// with the calls (see ImportPlace).
struct Hook {
    const char* dll;
    const char* name;
    Hooked which;
    void* wrapper;
    // Describes the import for PlaceOfImport; the failing itself is decided inside the wrapper.
    // The two can differ: VirtualAlloc is listed as Reserve but also fails commits, and WriteFile
    // also has the short write.
    Fault kind;          // Fault::Count: counted, never failed
    const char* reason;  // why it is never failed
};

template <class F>
void* Address(F f)
{
    return reinterpret_cast<void*>(f);
}

const wchar_t kModule[] = L"Quorvex.dll";
// The modules whose heap imports are replaced. The module stands here too, for its direct calls;
// the others cover what the runtimes allocate on its behalf.
const wchar_t* const kRuntimes[] = {L"libstdc++-6.dll", L"libgcc_s_dw2-1.dll", L"libwinpthread-1.dll", kModule};

// Reasons that several entries share.
const char kRelease[] = "counted only: a release, whose result the module ignores (nothing is left to undo)";
const char kOpenByName[] = "counted only: fails for real when the name is missing, as the tests give it";

const Hook kModuleHooks[] = {
#define QUORVEX_MODULE_HOOK(which, dll, name, wrapper, kind, reason) \
    {dll, name, which, Address(&wrapper), Fault::kind, reason},
    QUORVEX_MODULE_HOOKS(QUORVEX_MODULE_HOOK)
#undef QUORVEX_MODULE_HOOK
};

// The heap functions of the C runtime, replaced in every module that calls them.
struct HeapHook {
    const char* name;
    Hooked which;
    void* wrapper;
    Fault kind;
};

const HeapHook kHeapHooks[] = {
#define QUORVEX_HEAP_HOOK(which, name, wrapper, kind) {name, which, Address(&wrapper), Fault::kind},
    QUORVEX_HEAP_HOOKS(QUORVEX_HEAP_HOOK)
#undef QUORVEX_HEAP_HOOK
};

// The imports of the module that the injector leaves alone, and why.
const char kCannotFail[] = "cannot fail: it returns nothing, or a value that is always there";
const char kStartUp[] =
    "the C runtime's own start-up, exit and error report in the module, outside any call of the library";
const char kMemory[] = "cannot fail: it works on memory that the caller gives, with no allocation";
const ImportPlace kLeftAlone[] = {
    {"KERNEL32.dll", "AcquireSRWLockExclusive", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "ReleaseSRWLockExclusive", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "InitializeCriticalSection", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "DeleteCriticalSection", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "EnterCriticalSection", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "LeaveCriticalSection", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "GetCurrentProcess", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "GetLastError", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "GetSystemInfo", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "GetTickCount", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "Sleep", Fault::Count, kCannotFail, false},
    {"KERNEL32.dll", "lstrcpynW", Fault::Count, kMemory, false},
    {"KERNEL32.dll", "lstrlenW", Fault::Count, kMemory, false},
    {"KERNEL32.dll", "FreeLibrary", Fault::Count, kStartUp, false},
    {"KERNEL32.dll", "GetModuleHandleA", Fault::Count, kStartUp, false},
    {"KERNEL32.dll", "GetProcAddress", Fault::Count, kStartUp, false},
    {"KERNEL32.dll", "LoadLibraryA", Fault::Count, kStartUp, false},
    {"KERNEL32.dll", "TlsGetValue", Fault::Count, kStartUp, false},
    {"KERNEL32.dll", "VirtualProtect", Fault::Count, kStartUp, false},
    {"msvcrt.dll", "_amsg_exit", Fault::Count, kStartUp, false},
    {"msvcrt.dll", "_initterm", Fault::Count, kStartUp, false},
    {"msvcrt.dll", "_iob", Fault::Count, kStartUp, false},
    {"msvcrt.dll", "_lock", Fault::Count, kStartUp, false},
    {"msvcrt.dll", "_unlock", Fault::Count, kStartUp, false},
    {"msvcrt.dll", "abort", Fault::Count, kStartUp, false},
    {"msvcrt.dll", "fwrite", Fault::Count, kStartUp, false},
    {"msvcrt.dll", "vfprintf", Fault::Count, kStartUp, false},
    {"msvcrt.dll", "strlen", Fault::Count, kMemory, false},
    {"msvcrt.dll", "strncmp", Fault::Count, kMemory, false},
    {"msvcrt.dll", "memcpy", Fault::Count, kMemory, false},
    {"msvcrt.dll", "memmove", Fault::Count, kMemory, false},
    {"msvcrt.dll", "memset", Fault::Count, kMemory, false},
    {"msvcrt.dll", "memcmp", Fault::Count, kMemory, false},
    {"msvcrt.dll", "wcslen", Fault::Count, kMemory, false},
    {"msvcrt.dll", "isspace", Fault::Count, kCannotFail, false},
    {"msvcrt.dll", "tolower", Fault::Count, kCannotFail, false},
    {"msvcrt.dll", "toupper", Fault::Count, kCannotFail, false},
    {"msvcrt.dll", "_wtoi", Fault::Count, "cannot fail: every text converts to a number (0 when it holds none)",
     false},
    {"msvcrt.dll", "_wtof", Fault::Count, "cannot fail: every text converts to a number (0 when it holds none)",
     false},
    {"msvcrt.dll", "_swprintf_c_l", Fault::Count,
     "fails for real when the number's text does not fit the buffer, as the tests give it (large values)",
     false},
    {"ole32.dll", "CoFileTimeNow", Fault::Count, "cannot fail: reads the system clock and returns S_OK", false},
    {"libgcc_s_dw2-1.dll", "*", Fault::Count,
     "cannot fail: 64-bit arithmetic, unwinding and the registration of unwind tables at load", false},
    {"libstdc++-6.dll", "*", Fault::Count,
     "the C++ runtime: what of it can fail allocates, and fails through its own import of malloc, which is failed",
     false},
};

// Calls visit(dll, name, slot) for each import by name of a loaded module until it returns true.
template <class Visit>
void VisitImports(HMODULE module, Visit visit)
{
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return;
    for (const IMAGE_IMPORT_DESCRIPTOR* d =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name; ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        const DWORD lookup = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
        const IMAGE_THUNK_DATA* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + lookup);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const IMAGE_IMPORT_BY_NAME* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (visit(dll, reinterpret_cast<const char*>(byName->Name),
                      reinterpret_cast<void**>(&slots->u1.Function)))
                return;
        }
    }
}

// The import-address-table slot through which `module` calls `name` of `dll`; null when it has none.
void** FindImport(HMODULE module, const char* dll, const char* name)
{
    void** found = nullptr;
    VisitImports(module, [&](const char* importDll, const char* importName, void** slot) {
        // Windows takes DLL names without regard to case, but exported names exactly.
        if (lstrcmpiA(importDll, dll) != 0 || std::strcmp(importName, name) != 0)
            return false;
        found = slot;
        return true;
    });
    return found;
}

void WriteSlot(void** slot, void* value)
{
    DWORD protection;
    // The import table may be read-only once the module is loaded. The old protection is kept and
    // put back after the write; the second call needs a place for its own old value and reuses the
    // same variable.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

// The slots replaced, with the values they held.
struct Patch {
    void** slot;
    void* original;
};
// At most 54 are used: 4 heap functions in 4 modules, and 38 entries of kModuleHooks. Replace
// leaves out anything beyond the limit without a message, so raise this when the tables grow past
// it.
const int kMaxPatches = 96;
Patch g_patches[kMaxPatches];
int g_patchCount;

void Replace(const wchar_t* moduleName, const char* dll, const char* name, Hooked which, void* wrapper)
{
    HMODULE module = GetModuleHandleW(moduleName);
    void** slot = module ? FindImport(module, dll, name) : nullptr;
    // A module that is not loaded, or that does not import the function, is passed over silently;
    // Replaced tells whether an entry of Quorvex.dll was found.
    if (!slot || g_patchCount == kMaxPatches)
        return;
    // The first value found is kept. It must be stored before the slot is written, since another
    // thread may enter the wrapper at once and need it. A slot that already holds a wrapper cannot
    // overwrite it either, which would make the wrapper call itself.
    if (!g_real[which])
        g_real[which] = *slot;
    g_patches[g_patchCount++] = Patch{slot, *slot};
    WriteSlot(slot, wrapper);
}

}  // namespace

const char* FaultName(Fault kind)
{
#define QUORVEX_FAULT_NAME(kind, name, failure) name,
    static const char* const names[] = {QUORVEX_FAULTS(QUORVEX_FAULT_NAME)};
#undef QUORVEX_FAULT_NAME
    return kind < Fault::Count ? names[static_cast<unsigned>(kind)] : "none";
}

const char* FaultFailure(Fault kind)
{
#define QUORVEX_FAULT_FAILURE(kind, name, failure) failure,
    static const char* const failures[] = {QUORVEX_FAULTS(QUORVEX_FAULT_FAILURE)};
#undef QUORVEX_FAULT_FAILURE
    return kind < Fault::Count ? failures[static_cast<unsigned>(kind)] : "";
}

bool FaultInjector::Replaced(const char* dll, const char* name)
{
    HMODULE module = GetModuleHandleW(kModule);
    // Looks at the import table of Quorvex.dll itself, not at those of the runtimes, and compares
    // slots by address.
    void** slot = module ? FindImport(module, dll, name) : nullptr;
    for (int i = 0; slot && i < g_patchCount; ++i) {
        if (g_patches[i].slot == slot)
            return true;
    }
    return false;
}

bool PlaceOfImport(const char* dll, const char* name, ImportPlace& place)
{
    // The tables are asked in order: heap functions, replaced imports, then those left alone. A
    // replaced function is therefore found before the "*" row of its DLL. When nothing matches,
    // place is unchanged and the result is false.
    const bool runtime = lstrcmpiA(dll, "msvcrt.dll") == 0;
    for (const HeapHook& hook : kHeapHooks) {
        if (runtime && std::strcmp(hook.name, name) == 0) {
            const char* reason = hook.kind == Fault::Count ? kRelease : nullptr;
            place = ImportPlace{"msvcrt.dll", hook.name, hook.kind, reason, true};
            return true;
        }
    }
    for (const Hook& hook : kModuleHooks) {
        if (lstrcmpiA(hook.dll, dll) == 0 && std::strcmp(hook.name, name) == 0) {
            place = ImportPlace{hook.dll, hook.name, hook.kind, hook.reason, true};
            return true;
        }
    }
    const ImportPlace* byDll = nullptr;
    for (const ImportPlace& left : kLeftAlone) {
        if (lstrcmpiA(left.dll, dll) != 0)
            continue;
        if (std::strcmp(left.name, name) == 0) {
            place = left;
            return true;
        }
        // Only remembered, so that a row with the exact name wins wherever it stands in the table.
        if (std::strcmp(left.name, "*") == 0)
            byDll = &left;
    }
    if (byDll)
        place = *byDll;
    return byDll != nullptr;
}

std::vector<Import> ImportsOf(HMODULE module)
{
    std::vector<Import> imports;
    VisitImports(module, [&](const char* dll, const char* name, void**) {
        imports.push_back(Import{dll, name});
        // False keeps the visit going to the last import. Imports by number do not appear in the
        // list.
        return false;
    });
    return imports;
}

void* ImportedFunction(const char* dll, const char* name)
{
    HMODULE module = GetModuleHandleW(kModule);
    void** slot = module ? FindImport(module, dll, name) : nullptr;
    return slot ? *slot : nullptr;
}

FaultInjector::FaultInjector()
{
    // The first exception of a thread sets up runtime data that lives as long as
    // the thread: do that here, outside any window.
    try {
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    // A runtime that is not loaded at this moment stays unpatched, so Quorvex.dll must be loaded
    // before the injector is made.
    for (const wchar_t* runtime : kRuntimes) {
        for (const HeapHook& hook : kHeapHooks)
            Replace(runtime, "msvcrt.dll", hook.name, hook.which, hook.wrapper);
    }
    for (const Hook& hook : kModuleHooks)
        Replace(kModule, hook.dll, hook.name, hook.which, hook.wrapper);
}

FaultInjector::~FaultInjector()
{
    if (g.thread)
        Close();
    while (g_patchCount > 0) {
        // Last replaced, first restored: if a slot was replaced twice, its oldest value is the one
        // that remains.
        const Patch& patch = g_patches[--g_patchCount];
        WriteSlot(patch.slot, patch.original);
    }
}

void FaultInjector::Open(unsigned failAt, FaultSet kinds)
{
    // A window starts unarmed, so no call is a fault point before Arm(true), and the caller can
    // prepare things first.
    g.armed = false;
    g.kinds = kinds;
    g.failAt = failAt;
    g.points = 0;
    g.failedPoint = 0;
    g.failedKind = Fault::Count;
    // Each window starts with the calls' own errors, so SetFailureError has to come after Open.
    g.replaceError = false;
    g.blocks = 0;
    g.arrays = 0;
    g.locks = 0;
    g.handles.Clear();
    g.reservations.Clear();
    g.views.Clear();
    g.refusedReleases.Clear();
    // Set last, because it is what opens the window: when none was open, no wrapper uses the
    // fields above before they are all reset.
    g.thread = GetCurrentThreadId();
}

void FaultInjector::Arm(bool armed)
{
    // Points go on from where they were, so the numbering runs across several armed stretches of
    // one window.
    g.armed = armed;
}

void FaultInjector::SetFailureError(DWORD error)
{
    g.replaceError = true;
    g.failureError = error;
}

FaultTally FaultInjector::Tally() const
{
    // A snapshot that changes nothing, so it can be taken while the window is open. Refused
    // releases are left out, because the module did ask for them.
    FaultTally tally;
    tally.points = g.points;
    tally.failedPoint = g.failedPoint;
    tally.failedKind = g.failedKind;
    tally.blocks = g.blocks;
    tally.arrays = g.arrays;
    tally.handles = g.handles.Count();
    tally.openedBy = g.handles.FirstBy();
    tally.reservations = g.reservations.Count();
    tally.views = g.views.Count();
    tally.locks = g.locks;
    return tally;
}

Fault FaultInjector::PointKind(unsigned n) const
{
    // Works after Close too, since Close leaves the points and their kinds for the next Open to
    // reset. A number out of range, or beyond the recorded ones, gives Fault::Count.
    return n >= 1 && n <= g.points && n <= kRecorded ? g.recorded[n - 1] : Fault::Count;
}

FaultTally FaultInjector::Close()
{
    // Taken first, because the lines below clear the failed point and its kind.
    const FaultTally tally = Tally();
    g.armed = false;
    g.thread = 0;
    g.failedPoint = 0;
    g.failedKind = Fault::Count;
    // The areas whose release was refused go now, for real.
    while (const void* address = g.refusedReleases.First()) {
        // Taken out before it is freed, so that the loop moves on even if the release fails. The
        // real function is called directly, and MEM_RELEASE requires a size of 0.
        g.refusedReleases.Remove(address);
        Real<decltype(&::VirtualFree)>(kVirtualFree)(const_cast<void*>(address), 0, MEM_RELEASE);
    }
    return tally;
}

}  // namespace qtest
