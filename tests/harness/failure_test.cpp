// The fault injector's failures leave the caller's places as the system's own
// failures do: each call that the injector fails is also made to fail for real,
// with arguments the system refuses, through the same entry of Quorvex.dll's
// import table, and the two must return the same value, write the same bytes to
// the out-places (poisoned before), and both set the last error (or errno).
// Left out: CreateStreamOnHGlobal, which fails only when memory runs out (Wine's
// returns before it writes the stream's place, as the injector does), and the
// short write, which succeeds.
#include "fault_injection.h"
#include "quorvex_stream.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

using qtest::Fault;

const DWORD kPoisonError = 0xE0F1A5E0u;
const int kPoisonErrno = 0x5A5A;
const unsigned char kPoison = 0xA5;

// What one call did, in room of its own: no allocation while a window is armed.
struct Outcome {
    unsigned long long result = 0;  // the value returned, widened
    unsigned char places[96] = {};  // the out-places' bytes after the call, one after another
    unsigned size = 0;
    bool errorSet = false;  // the last error (or errno) no longer holds the poison

    void Add(const void* place, unsigned bytes)
    {
        std::memcpy(places + size, place, bytes);
        size += bytes;
    }
};

template <class T>
void Poison(T& place)
{
    std::memset(&place, kPoison, sizeof place);
}

template <class... Places>
Outcome Result(unsigned long long result, bool errorSet, const Places&... places)
{
    Outcome o;
    o.result = result;
    o.errorSet = errorSet;
    (o.Add(&places, sizeof places), ...);
    return o;
}

// The last error of a kernel call, set before it to the poison.
bool KernelErrorSet()
{
    return GetLastError() != kPoisonError;
}

bool ErrnoSet()
{
    return errno != kPoisonErrno;
}

std::string Describe(const Outcome& o)
{
    char text[32];
    std::snprintf(text, sizeof text, "result %#llx", o.result);
    std::string out = text;
    out += o.errorSet ? ", error set, places" : ", no error set, places";
    for (unsigned i = 0; i < o.size; ++i) {
        std::snprintf(text, sizeof text, " %02x", o.places[i]);
        out += text;
    }
    return out;
}

const HANDLE kBadHandle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x0BAD0));

// A call the system refuses, made through `function` (the real one or the hook).
typedef Outcome (*Call)(void* function);

struct Case {
    const char* dll;
    const char* name;
    Fault kind;
    Call call;
    const char* errorDiffers = nullptr;  // why the error is not compared, or null
};

template <class F>
F As(void* function)
{
    return reinterpret_cast<F>(function);
}

int CallMeasure(void* function, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = As<int(__cdecl*)(const wchar_t*, va_list)>(function)(format, args);
    va_end(args);
    return n;
}

int CallWrite(void* function, wchar_t* buffer, size_t count, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = As<int(__cdecl*)(wchar_t*, size_t, const wchar_t*, void*, va_list)>(function)(
        buffer, count, format, nullptr, args);
    va_end(args);
    return n;
}

// Objects that some calls need, made before the calls and kept for all of them.
struct Objects {
    HANDLE mutex = nullptr;      // not owned by anyone
    HANDLE semaphore = nullptr;  // at its maximum count
    HANDLE file = INVALID_HANDLE_VALUE;
    HGLOBAL discarded = nullptr;
    wchar_t mutexName[64] = {};
    wchar_t fileName[MAX_PATH] = {};
    CStream* stream = nullptr;
};
Objects g_objects;

const Case kCases[] = {
    {"msvcrt.dll", "malloc", Fault::Heap,
     [](void* f) {
         errno = kPoisonErrno;
         void* p = As<void*(__cdecl*)(size_t)>(f)(0x7FFFFFF0u);
         return Result(reinterpret_cast<ULONG_PTR>(p), ErrnoSet());
     }},
    {"msvcrt.dll", "calloc", Fault::Heap,
     [](void* f) {
         errno = kPoisonErrno;
         void* p = As<void*(__cdecl*)(size_t, size_t)>(f)(0x10000u, 0x10000u);
         return Result(reinterpret_cast<ULONG_PTR>(p), ErrnoSet());
     }},
    {"msvcrt.dll", "realloc", Fault::Heap,
     [](void* f) {
         unsigned char* block = static_cast<unsigned char*>(std::malloc(16));
         std::memset(block, 0x3C, 16);
         errno = kPoisonErrno;
         void* p = As<void*(__cdecl*)(void*, size_t)>(f)(block, 0x7FFFFFF0u);
         unsigned char kept[16];
         std::memcpy(kept, block, sizeof kept);
         std::free(p ? p : block);
         return Result(reinterpret_cast<ULONG_PTR>(p), ErrnoSet(), kept);
     },
     "Wine's realloc leaves errno as it was; Windows' runtime sets ENOMEM, as the injector does"},
    {"KERNEL32.dll", "VirtualAlloc", Fault::Reserve,
     [](void* f) {
         SetLastError(kPoisonError);
         void* p = As<decltype(&::VirtualAlloc)>(f)(nullptr, 65536, MEM_RESERVE, 0xFFFFu);
         return Result(reinterpret_cast<ULONG_PTR>(p), KernelErrorSet());
     }},
    {"KERNEL32.dll", "VirtualAlloc", Fault::Commit,
     [](void* f) {
         SetLastError(kPoisonError);
         void* p = As<decltype(&::VirtualAlloc)>(f)(nullptr, 65536, MEM_COMMIT, 0xFFFFu);
         return Result(reinterpret_cast<ULONG_PTR>(p), KernelErrorSet());
     }},
    {"KERNEL32.dll", "VirtualFree", Fault::VirtualFree,
     [](void* f) {
         SetLastError(kPoisonError);
         const BOOL done = As<decltype(&::VirtualFree)>(f)(nullptr, 0, MEM_RELEASE);
         return Result(done, KernelErrorSet());
     }},
    {"KERNEL32.dll", "CreateFileMappingW", Fault::CreateFileMapping,
     [](void* f) {
         SetLastError(kPoisonError);
         HANDLE h = As<decltype(&::CreateFileMappingW)>(f)(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0,
                                                           nullptr);
         return Result(reinterpret_cast<ULONG_PTR>(h), KernelErrorSet());
     }},
    {"KERNEL32.dll", "MapViewOfFile", Fault::MapView,
     [](void* f) {
         SetLastError(kPoisonError);
         void* p = As<decltype(&::MapViewOfFile)>(f)(kBadHandle, FILE_MAP_READ, 0, 0, 0);
         return Result(reinterpret_cast<ULONG_PTR>(p), KernelErrorSet());
     }},
    {"KERNEL32.dll", "VirtualQuery", Fault::VirtualQuery,
     [](void* f) {
         MEMORY_BASIC_INFORMATION info;
         Poison(info);
         SetLastError(kPoisonError);
         const SIZE_T n =
             As<decltype(&::VirtualQuery)>(f)(reinterpret_cast<void*>(0xFFFF0000u), &info, sizeof info);
         return Result(n, KernelErrorSet(), info);
     }},
    {"KERNEL32.dll", "CreateFileW", Fault::CreateFile,
     [](void* f) {
         SetLastError(kPoisonError);
         HANDLE h = As<decltype(&::CreateFileW)>(f)(L"Z:\\no such folder\\no such file", GENERIC_READ, 0,
                                                    nullptr, OPEN_EXISTING, 0, nullptr);
         return Result(reinterpret_cast<ULONG_PTR>(h), KernelErrorSet());
     }},
    {"KERNEL32.dll", "DuplicateHandle", Fault::DuplicateHandle,
     [](void* f) {
         HANDLE target;
         Poison(target);
         SetLastError(kPoisonError);
         const BOOL done = As<decltype(&::DuplicateHandle)>(f)(
             GetCurrentProcess(), kBadHandle, GetCurrentProcess(), &target, 0, FALSE, DUPLICATE_SAME_ACCESS);
         return Result(done, KernelErrorSet(), target);
     }},
    {"KERNEL32.dll", "CreateEventW", Fault::CreateEvent,
     [](void* f) {
         SetLastError(kPoisonError);
         HANDLE h = As<decltype(&::CreateEventW)>(f)(nullptr, TRUE, FALSE, g_objects.mutexName);
         return Result(reinterpret_cast<ULONG_PTR>(h), KernelErrorSet());
     }},
    {"KERNEL32.dll", "CreateMutexW", Fault::CreateMutex,
     [](void* f) {
         SetLastError(kPoisonError);
         HANDLE h = As<decltype(&::CreateMutexW)>(f)(nullptr, FALSE, L"no\\such\\namespace\\mutex");
         return Result(reinterpret_cast<ULONG_PTR>(h), KernelErrorSet());
     }},
    {"KERNEL32.dll", "CreateSemaphoreW", Fault::CreateSemaphore,
     [](void* f) {
         SetLastError(kPoisonError);
         HANDLE h = As<decltype(&::CreateSemaphoreW)>(f)(nullptr, 2, 1, nullptr);
         return Result(reinterpret_cast<ULONG_PTR>(h), KernelErrorSet());
     }},
    {"KERNEL32.dll", "CreateProcessW", Fault::CreateProcess,
     [](void* f) {
         wchar_t commandLine[] = L"Z:\\no such folder\\no such program.exe";
         STARTUPINFOW startup = {};
         startup.cb = sizeof startup;
         PROCESS_INFORMATION info;
         Poison(info);
         SetLastError(kPoisonError);
         const BOOL done = As<decltype(&::CreateProcessW)>(f)(nullptr, commandLine, nullptr, nullptr, FALSE, 0,
                                                              nullptr, nullptr, &startup, &info);
         return Result(done, KernelErrorSet(), info);
     }},
    {"KERNEL32.dll", "GlobalLock", Fault::GlobalLock,
     [](void* f) {
         SetLastError(kPoisonError);
         void* p = As<decltype(&::GlobalLock)>(f)(g_objects.discarded);
         return Result(reinterpret_cast<ULONG_PTR>(p), KernelErrorSet());
     }},
    {"ole32.dll", "GetHGlobalFromStream", Fault::GetHGlobalFromStream,
     [](void* f) {
         HGLOBAL memory;
         Poison(memory);
         const HRESULT hr = As<decltype(&::GetHGlobalFromStream)>(f)(g_objects.stream, &memory);
         return Result(static_cast<unsigned long>(hr), true, memory);
     }},
    {"KERNEL32.dll", "WaitForSingleObject", Fault::WaitForSingleObject,
     [](void* f) {
         SetLastError(kPoisonError);
         const DWORD r = As<decltype(&::WaitForSingleObject)>(f)(kBadHandle, 0);
         return Result(r, KernelErrorSet());
     }},
    {"KERNEL32.dll", "GetExitCodeProcess", Fault::GetExitCodeProcess,
     [](void* f) {
         DWORD code;
         Poison(code);
         SetLastError(kPoisonError);
         const BOOL done = As<decltype(&::GetExitCodeProcess)>(f)(kBadHandle, &code);
         return Result(done, KernelErrorSet(), code);
     }},
    {"KERNEL32.dll", "ReadFile", Fault::ReadFile,
     [](void* f) {
         unsigned char buffer[16];
         DWORD done;
         Poison(buffer);
         Poison(done);
         SetLastError(kPoisonError);
         const BOOL read = As<decltype(&::ReadFile)>(f)(kBadHandle, buffer, sizeof buffer, &done, nullptr);
         return Result(read, KernelErrorSet(), buffer, done);
     }},
    {"KERNEL32.dll", "WriteFile", Fault::WriteFile,
     [](void* f) {
         const unsigned char buffer[16] = {1, 2, 3};
         DWORD done;
         Poison(done);
         SetLastError(kPoisonError);
         const BOOL written = As<decltype(&::WriteFile)>(f)(kBadHandle, buffer, sizeof buffer, &done, nullptr);
         return Result(written, KernelErrorSet(), done);
     }},
    {"KERNEL32.dll", "SetFilePointer", Fault::SetFilePointer,
     [](void* f) {
         LONG high = -1;  // with the low part, a distance of -100 from the start
         SetLastError(kPoisonError);
         const DWORD low = As<decltype(&::SetFilePointer)>(f)(g_objects.file, -100, &high, FILE_BEGIN);
         const bool errorSet = KernelErrorSet();
         const DWORD position = SetFilePointer(g_objects.file, 0, nullptr, FILE_CURRENT);
         return Result(low, errorSet, high, position);
     }},
    {"KERNEL32.dll", "SetFileTime", Fault::SetFileTime,
     [](void* f) {
         const FILETIME time = {1, 1};
         SetLastError(kPoisonError);
         const BOOL done = As<decltype(&::SetFileTime)>(f)(kBadHandle, &time, &time, &time);
         return Result(done, KernelErrorSet());
     }},
    {"KERNEL32.dll", "GetFileAttributesW", Fault::GetFileAttributes,
     [](void* f) {
         SetLastError(kPoisonError);
         const DWORD attributes = As<decltype(&::GetFileAttributesW)>(f)(L"Z:\\no such folder\\no such file");
         return Result(attributes, KernelErrorSet());
     }},
    {"KERNEL32.dll", "SetEvent", Fault::SetEvent,
     [](void* f) {
         SetLastError(kPoisonError);
         const BOOL done = As<decltype(&::SetEvent)>(f)(kBadHandle);
         return Result(done, KernelErrorSet());
     }},
    {"KERNEL32.dll", "ResetEvent", Fault::ResetEvent,
     [](void* f) {
         SetLastError(kPoisonError);
         const BOOL done = As<decltype(&::ResetEvent)>(f)(kBadHandle);
         return Result(done, KernelErrorSet());
     }},
    {"KERNEL32.dll", "ReleaseMutex", Fault::ReleaseMutex,
     [](void* f) {
         SetLastError(kPoisonError);
         const BOOL done = As<decltype(&::ReleaseMutex)>(f)(g_objects.mutex);
         return Result(done, KernelErrorSet());
     }},
    {"KERNEL32.dll", "ReleaseSemaphore", Fault::ReleaseSemaphore,
     [](void* f) {
         LONG previous;
         Poison(previous);
         SetLastError(kPoisonError);
         const BOOL done = As<decltype(&::ReleaseSemaphore)>(f)(g_objects.semaphore, 1, &previous);
         return Result(done, KernelErrorSet(), previous);
     }},
    {"msvcrt.dll", "_vscwprintf", Fault::MeasureFormat,
     [](void* f) {
         errno = kPoisonErrno;
         const int n = CallMeasure(f, nullptr);
         return Result(static_cast<unsigned>(n), ErrnoSet());
     }},
    {"msvcrt.dll", "_vswprintf_c_l", Fault::WriteFormat,
     [](void* f) {
         wchar_t buffer[8];
         Poison(buffer);
         errno = kPoisonErrno;
         const int n = CallWrite(f, buffer, 8, nullptr, 123456);
         return Result(static_cast<unsigned>(n), ErrnoSet(), buffer);
     }},
};

TEST(FaultInjector, FailsAsTheSystemFails)
{
    Objects& o = g_objects;
    std::swprintf(o.mutexName, 64, L"quorvex-failure-test-%lu", GetCurrentProcessId());
    o.mutex = CreateMutexW(nullptr, FALSE, o.mutexName);
    o.semaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    wchar_t folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
    ASSERT_NE(0u, GetTempFileNameW(folder, L"qfi", 0, o.fileName));
    o.file = CreateFileW(o.fileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    o.discarded = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 16);
    ASSERT_TRUE(o.mutex && o.semaphore && o.file != INVALID_HANDLE_VALUE && o.discarded);
    ASSERT_EQ(o.discarded, GlobalDiscard(o.discarded));
    o.stream = new CStream;
    o.stream->AddRef();
    {
        qtest::FaultInjector injector;
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.dll) + "!" + c.name + " failed as " + qtest::FaultName(c.kind));
            void* real = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(c.dll), c.name));
            void* hook = qtest::ImportedFunction(c.dll, c.name);
            ASSERT_TRUE(real && hook && real != hook) << "the module's import is not replaced";
            const Outcome system = c.call(real);
            injector.Open(1, qtest::Faults(c.kind));
            injector.Arm(true);
            Outcome injected = c.call(hook);
            injector.Arm(false);
            const qtest::FaultTally tally = injector.Close();
            EXPECT_EQ(1u, tally.failedPoint) << "the hook did not fail the call";
            EXPECT_TRUE(system.errorSet || c.errorDiffers || std::strcmp(c.dll, "ole32.dll") == 0)
                << "the real call did not fail as meant: " << Describe(system);
            if (c.errorDiffers) {
                std::printf("[ NOTE     ] %s!%s: %s\n", c.dll, c.name, c.errorDiffers);
                injected.errorSet = system.errorSet;
            }
            EXPECT_EQ(Describe(system), Describe(injected)) << "the system's failure, then the injector's";
        }
    }
    o.stream->Release();
    GlobalFree(o.discarded);
    CloseHandle(o.file);
    CloseHandle(o.semaphore);
    CloseHandle(o.mutex);
}

}  // namespace
