// Failure injection for the host test programs: while a FaultInjector lives, the
// import-table entries through which the C++ runtime DLLs and Quorvex.dll reach the
// C runtime's heap, and Quorvex.dll's entries for the kernel, COM and formatting
// calls listed in Fault, lead to counting wrappers (every other import of the
// module is listed with the reason it needs none: see ImportPlace). Inside an open window they count the calls of
// the window's thread, can fail one chosen call with the error a real failure gives
// (leaving the caller's out-places as the real failure does: tests/harness checks each),
// and keep the balance of what the module opened: heap blocks, arrays from the
// module's operator new[], kernel handles, reservations, views and locks.
// Nothing here uses GoogleTest; fault_sweep.h builds the sweeps on it.
#ifndef QUORVEX_FAULT_INJECTION_H
#define QUORVEX_FAULT_INJECTION_H

#include <windows.h>

#include <vector>

namespace qtest {

// The calls that can be made to fail: each kind, its name in messages, and what
// its failure reports (the wrappers of fault_injection.cpp give that failure).
#define QUORVEX_FAULTS(X) \
    X(Heap, "heap allocation", \
      "malloc, calloc, realloc: null, errno ENOMEM (operator new throws std::bad_alloc)") \
    X(Reserve, "VirtualAlloc reserve", "VirtualAlloc with MEM_RESERVE: null, ERROR_NOT_ENOUGH_MEMORY") \
    X(Commit, "VirtualAlloc commit", "VirtualAlloc committing reserved pages: null, ERROR_NOT_ENOUGH_MEMORY") \
    X(VirtualFree, "VirtualFree", \
      "FALSE, ERROR_INVALID_PARAMETER; a refused release is done for real at the window's end") \
    X(CreateFileMapping, "CreateFileMappingW", "null, ERROR_NOT_ENOUGH_MEMORY") \
    X(MapView, "MapViewOfFile", "null, ERROR_NOT_ENOUGH_MEMORY") \
    X(VirtualQuery, "VirtualQuery", "0, ERROR_INVALID_PARAMETER; the record is not written") \
    X(CreateFile, "CreateFileW", "INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED") \
    X(DuplicateHandle, "DuplicateHandle", "FALSE, ERROR_NOT_ENOUGH_MEMORY; the target set to null") \
    X(CreateEvent, "CreateEventW", "null, ERROR_ACCESS_DENIED") \
    X(CreateMutex, "CreateMutexW", "null, ERROR_ACCESS_DENIED") \
    X(CreateSemaphore, "CreateSemaphoreW", "null, ERROR_ACCESS_DENIED") \
    X(CreateProcess, "CreateProcessW", "FALSE, ERROR_NOT_ENOUGH_MEMORY; the process record is not written") \
    X(GlobalLock, "GlobalLock", "null, ERROR_DISCARDED") \
    X(CreateStreamOnHGlobal, "CreateStreamOnHGlobal", "E_OUTOFMEMORY; the stream pointer is not written") \
    X(GetHGlobalFromStream, "GetHGlobalFromStream", "E_INVALIDARG; the block set to null") \
    X(WaitForSingleObject, "WaitForSingleObject", "WAIT_FAILED, ERROR_INVALID_HANDLE") \
    X(GetExitCodeProcess, "GetExitCodeProcess", "FALSE, ERROR_ACCESS_DENIED; the exit code is not written") \
    X(ReadFile, "ReadFile", "FALSE, ERROR_NOT_ENOUGH_QUOTA; nothing read, the count set to 0") \
    X(WriteFile, "WriteFile", "FALSE, ERROR_DISK_FULL; nothing written, the count set to 0") \
    X(ShortWrite, "WriteFile writing less", \
      "WriteFile writes the first half of the bytes (none of 1) and succeeds") \
    X(SetFilePointer, "SetFilePointer", "INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK; the pointer stays") \
    X(SetFileTime, "SetFileTime", "FALSE, ERROR_ACCESS_DENIED; the times stay") \
    X(GetFileAttributes, "GetFileAttributesW", "INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED") \
    X(SetEvent, "SetEvent", "FALSE, ERROR_ACCESS_DENIED; the event stays as it was") \
    X(ResetEvent, "ResetEvent", "FALSE, ERROR_ACCESS_DENIED; the event stays as it was") \
    X(ReleaseMutex, "ReleaseMutex", "FALSE, ERROR_NOT_OWNER; the mutex stays owned") \
    X(ReleaseSemaphore, "ReleaseSemaphore", \
      "FALSE, ERROR_TOO_MANY_POSTS; the count stays, the previous count is not written") \
    X(MeasureFormat, "_vscwprintf", "-1, errno EINVAL") \
    X(WriteFormat, "_vswprintf_c_l", "-1, errno EINVAL; the buffer emptied, its last place a terminator")

enum class Fault : unsigned {
#define QUORVEX_FAULT_KIND(kind, name, failure) kind,
    QUORVEX_FAULTS(QUORVEX_FAULT_KIND)
#undef QUORVEX_FAULT_KIND
    Count
};

// A set of Fault kinds, one bit each.
typedef unsigned FaultSet;

constexpr FaultSet Faults(Fault kind)
{
    return 1u << static_cast<unsigned>(kind);
}
constexpr FaultSet operator|(Fault a, Fault b)
{
    return Faults(a) | Faults(b);
}
constexpr FaultSet operator|(FaultSet a, Fault b)
{
    return a | Faults(b);
}
static_assert(static_cast<unsigned>(Fault::Count) <= 32, "a FaultSet holds a bit per kind");
constexpr FaultSet kAllFaults = static_cast<FaultSet>((1ull << static_cast<unsigned>(Fault::Count)) - 1);

// The name of a kind, for messages; "none" for Fault::Count.
const char* FaultName(Fault kind);
// What a failure of the kind reports, for messages; "" for Fault::Count.
const char* FaultFailure(Fault kind);

// What a window saw, from its opening to the time of asking.
struct FaultTally {
    unsigned points = 0;       // calls of the chosen kinds made while armed
    unsigned failedPoint = 0;  // the point that was failed; 0 when none was
    Fault failedKind = Fault::Count;
    long blocks = 0;                 // heap blocks allocated minus freed, all modules of the thread
    long arrays = 0;                 // the module's operator new[] minus its operator delete[]
    long handles = 0;                // kernel and find handles the module opened and has not closed
    const char* openedBy = nullptr;  // the call that opened the first of those handles
    long reservations = 0;           // areas the module reserved and has not asked to release
    long views = 0;                  // views the module mapped and has not unmapped
    long locks = 0;                  // GlobalLock minus GlobalUnlock by the module
};

// Patches the import tables on construction and restores them on destruction. One
// instance at a time; windows are opened on one thread, which alone is counted.
class FaultInjector {
public:
    FaultInjector();
    ~FaultInjector();
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    // True while the injector has replaced Quorvex.dll's import of `name` from `dll`.
    static bool Replaced(const char* dll, const char* name);

    // Opens a window on the calling thread: counts from zero; while armed, the
    // failAt-th call (from 1; 0: none) whose kind is in `kinds` fails.
    void Open(unsigned failAt, FaultSet kinds);
    // Starts and stops treating calls as points (and failing the chosen one).
    void Arm(bool armed);
    // Until the window closes, a failed kernel call leaves `error` as its last
    // error in place of the one listed in Fault (0: a failure without a reason).
    void SetFailureError(DWORD error);
    // The window's counts so far.
    FaultTally Tally() const;
    // The kind of the n-th point of the window (from 1), as far as recorded.
    Fault PointKind(unsigned n) const;
    // Closes the window: does the releases that were refused, returns the final counts.
    FaultTally Close();
};

// How the injector deals with one import of Quorvex.dll: it fails it (`kind`),
// or it does not and `reason` says why; `hooked` when it replaces the import,
// to fail it or to count what it opens and releases.
struct ImportPlace {
    const char* dll;
    const char* name;    // "*": every import of the DLL not placed by its name
    Fault kind;          // Fault::Count when it is never failed
    const char* reason;  // null when it is failed
    bool hooked;
};

// Finds the place of an import of Quorvex.dll; false when it has none, which no import may lack.
bool PlaceOfImport(const char* dll, const char* name, ImportPlace& place);

// One import of a module: the DLL it names and the function.
struct Import {
    const char* dll;
    const char* name;
};

// The imports by name of a loaded module, in the order of its import table.
std::vector<Import> ImportsOf(HMODULE module);

// Where Quorvex.dll's import of `name` from `dll` leads now: the injector's hook
// while one has replaced it; null when the module has no such import.
void* ImportedFunction(const char* dll, const char* name);

}  // namespace qtest

#endif
