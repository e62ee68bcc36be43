/// @file quorvex_system.h
/// Thin wrappers around operating-system objects: files (CFileX, CFileStatusX),
/// named shared memory (CSharedMemory), named events, mutexes and semaphores
/// (CSynchEvent, CSynchMutex, CSynchSemaphore), a millisecond tick timer
/// (CTimer) and starting a program and waiting for its exit code (CProcessX).
/// @difference Synchronisation objects, closed
/// - Contract: Some calls pass the null handle to the system, which fails.
/// - Quorvex: On a closed object, waiting, signalling and releasing fail without a system call.
/// - Why: Same result, no call with a null handle.
/// - Host: Nothing.
#ifndef QUORVEX_SYSTEM_H
#define QUORVEX_SYSTEM_H

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex_export.h"

#include <windows.h>

/// A file's three times and its size, as a plain record (no constructor: a new
/// record holds undefined values until CFileX::GetStatus fills it).
///
/// Like every wrapper of this header, it holds its data as plain public fields.
class QUORVEX_API CFileStatusX {
public:
    /// Leaves every member undefined.
    CFileStatusX() = default;
    /// Copies the four members.
    CFileStatusX(const CFileStatusX&) = default;
    /// Copies the four members; returns this record.
    CFileStatusX& operator=(const CFileStatusX& other);

    /// Creation time, in 100-nanosecond units since 1 January 1601, UTC.
    FILETIME m_ftCreation;
    /// Time of the last write, same units.
    FILETIME m_ftLastWrite;
    /// Time of the last access, same units.
    FILETIME m_ftLastAccess;
    /// Size of the file in bytes.
    DWORD m_dwSize;
};

/// One open file; the destructor closes it.
///
/// The handle is a plain public field and failures are results; the object keeps
/// no error code. Of the wrappers of this header, CFileX alone closes its handle
/// when destroyed, and a copy holds a duplicated handle of its own.
class QUORVEX_API CFileX {
public:
    /// How Open finds the file; only the bit with value 4 is looked at.
    enum OpenFlags : int {
        /// Open a file that exists; fail if it does not.
        OpenExisting = 0,
        /// Create the file, replacing an existing one by an empty file.
        OpenCreate = 4
    };
    /// Where the distance of Seek counts from; any value other than 1 and 2 is the start.
    enum SeekFlags : int {
        /// From the start of the file.
        SeekBegin = 0,
        /// From the end of the file.
        SeekEnd = 1,
        /// From the current position.
        SeekCurrent = 2
    };

    /// Constructs a closed object.
    CFileX();
    /// Holds a duplicate of the other object's handle (or nothing when it is closed):
    /// both refer to the same open file and file pointer, and each closes its own handle.
    /// @difference `CFileX` copies
    /// - Contract: Assignment copies the handle value, which must be closed once (left open).
    /// - Quorvex: A copy or assignment holds a duplicate of the other's handle; each object closes its own.
    ///   When the system gives no duplicate, the object is left closed, never on its former file.
    /// - Why: Two objects closing one handle would close it twice.
    /// - Host: Nothing: each object closes its own handle.
    CFileX(const CFileX& other);
    /// Closes the file if one is open.
    ~CFileX();
    /// Closes the file held before and takes a duplicate of the other object's handle,
    /// as the copy constructor does; returns this object. When the system gives no
    /// duplicate, the object is left closed, never on its former file.
    CFileX& operator=(const CFileX& other);

    /// Closes the file if one is open; otherwise does nothing.
    void Close();
    /// Opens (OpenExisting) or creates (OpenCreate) the file, for reading and writing;
    /// an existing file that refuses writing (read-only, or held by a handle that shares
    /// reading only) is opened for reading alone. A handle held before is not closed.
    /// A null name fails. True when a handle was obtained.
    /// @difference `CFileX::Open` access
    /// - Contract: Left open.
    /// - Quorvex: Reading and writing; an existing file that refuses writing is opened for reading alone. A
    ///   null name fails.
    /// - Why: `Read` and `Write` both work where they can.
    /// - Host: Checks the result of `Write`: a file opened for reading alone refuses it.
    bool Open(const wchar_t* pszFileName, OpenFlags nFlags);
    /// Moves the file pointer; returns the new position from the start, or -1.
    long Seek(long lDistance, SeekFlags nFrom);
    /// Reads up to dwCount bytes; returns the number read (0 at the end and on failure).
    DWORD Read(void* pBuffer, DWORD dwCount);
    /// Writes dwCount bytes; true only when all of them were written.
    bool Write(const void* pBuffer, DWORD dwCount);

    /// True when the name denotes an existing file or directory; false for a null name.
    static bool FileExists(const wchar_t* pszName);
    /// Fills status from the first directory entry that the name (which may hold
    /// wildcards) matches; false, leaving status unchanged, when there is none, when
    /// the file is 4 GiB or larger, or for a null name.
    static bool GetStatus(const wchar_t* pszName, CFileStatusX& status);
    /// Sets the file's three times from status (m_dwSize is not used); fails while
    /// another handle holds the file open for writing, and for a null name.
    static bool SetStatus(const wchar_t* pszName, const CFileStatusX& status);

    /// The open file; INVALID_HANDLE_VALUE when no file is open.
    HANDLE m_hFile;
};

/// A named file mapping and one read-write view of it. The destructor releases
/// nothing: the host calls Close (through one object only after a copy).
///
/// The handle, the view and its size are plain public fields and failures are
/// results. An address from Read is valid until Close. A counter that other
/// processes reach by name, under a CSynchMutex:
/// @snippet system.cpp counter
/// @difference `CSharedMemory`
/// - Contract: `Create` passes the size on; `Open` takes the size from `VirtualQuery`.
/// - Quorvex: A negative size is refused; an `Open` whose view size is not told gets a size of 0, so no range
///   passes.
/// - Why: A negative size is a 4 GiB request; an unknown size must not let ranges through.
/// - Host: Reads `m_nSize` after `Open`: 0 means that no range passes.
class QUORVEX_API CSharedMemory {
public:
    /// Constructs a closed object (all members 0).
    CSharedMemory();
    /// Copies the three members; both objects then refer to the same mapping and view.
    CSharedMemory(const CSharedMemory&) = default;
    /// Does nothing: neither unmaps the view nor closes the handle.
    ~CSharedMemory();
    /// Copies the three members; returns this object.
    CSharedMemory& operator=(const CSharedMemory& other);

    /// Creates (or opens the existing) mapping of that name, backed by hFile or by the
    /// paging file for INVALID_HANDLE_VALUE, and maps nSize bytes; a negative nSize is
    /// refused. A null name makes an unnamed mapping. True when the view is mapped.
    bool Create(const wchar_t* pszName, int nSize, void* hFile);
    /// Opens the existing mapping of that name and maps all of it; m_nSize becomes the
    /// size of the view in whole pages (0 should the system not tell it, so that no range
    /// passes). A null name fails. True when the view is mapped.
    bool Open(const wchar_t* pszName);
    /// Unmaps the view and closes the handle; does nothing on a closed object.
    void Close();
    /// True when both the handle and the view are present.
    bool IsOpen();
    /// Copies nCount bytes from pSource to the view at nOffset; false unless the range
    /// lies within m_nSize. A null source or a count of 0 copies nothing.
    bool Write(void* pSource, int nOffset, int nCount);
    /// The address of the view at nOffset when nCount bytes from there lie within
    /// m_nSize; null otherwise.
    void* Read(int nOffset, int nCount);

    /// The file-mapping object; null when closed.
    HANDLE m_hMapping;
    /// Start of the mapped view; null when closed.
    void* m_pView;
    /// Bytes that Write and Read may address from the start of the view.
    int m_nSize;
};

/// A named event, manual-reset or auto-reset. The destructor does not close it:
/// the host calls Close (through one object only after a copy).
/// On a closed object, waiting, signalling and releasing fail without a system call.
class QUORVEX_API CSynchEvent {
public:
    /// Constructs a closed object; m_szName is left undefined.
    CSynchEvent();
    /// Copies the handle value and the name; the host closes the handle through one object.
    CSynchEvent(const CSynchEvent&) = default;
    /// Does nothing: the handle is not closed.
    ~CSynchEvent();
    /// Copies the handle value and the whole name buffer; returns this object.
    CSynchEvent& operator=(const CSynchEvent& other);

    /// Closes the handle held before and creates the event (or gets the existing one of
    /// that name, whose state stays as it was). The name is kept in m_szName, cut to its
    /// first 1023 characters when longer; a null name makes an unnamed event and leaves
    /// m_szName as it was. True when a handle was obtained.
    /// @difference `CSynchEvent::Create` long names
    /// - Contract: Left open (the name buffer has 1024 characters).
    /// - Quorvex: The name is kept cut to its first 1023 characters.
    /// - Why: The copy stays within the buffer.
    /// - Host: Nothing.
    bool Create(bool bManualReset, bool bInitialState, const wchar_t* pszName);
    /// Opens the existing event of that name with full access (a null name fails); a
    /// handle held before is not closed. True when a handle was obtained.
    bool Open(const wchar_t* pszName);
    /// Closes the handle.
    void Close();
    /// True when a handle is held.
    bool IsOpen();
    /// Sets the event to signalled; true on success.
    bool SetEvent();
    /// Sets the event to not signalled; true on success.
    bool ResetEvent();
    /// Waits up to dwTimeout milliseconds (INFINITE: no limit); true only when signalled.
    bool WaitOne(unsigned long dwTimeout);

    /// The event; null when closed.
    HANDLE m_hObject;
    /// The name given to the last Create with a name.
    wchar_t m_szName[1024];
};

/// A named mutex. The destructor does not close it: the host calls Close
/// (through one object only after a copy).
/// On a closed object, waiting, signalling and releasing fail without a system call.
/// @snippet system.cpp counter
/// WaitOne also returns false when the previous owner ended without releasing the
/// mutex, and the caller then owns it: a host that takes false for "not acquired"
/// still calls Release, which succeeds only in that case.
/// @snippet system_mutex.cpp abandoned
class QUORVEX_API CSynchMutex {
public:
    /// Constructs a closed object.
    CSynchMutex();
    /// Creates the mutex as Create does; IsOpen tells whether that succeeded.
    CSynchMutex(bool bInitialOwner, const wchar_t* pszName);
    /// Copies the handle value; the host closes the handle through one object.
    CSynchMutex(const CSynchMutex&) = default;
    /// Does nothing: the handle is not closed.
    ~CSynchMutex();
    /// Copies the handle value; returns this object.
    CSynchMutex& operator=(const CSynchMutex& other);

    /// Closes the handle held before and creates the mutex (or gets the existing one of
    /// that name, whose owner stays as it was); a null name makes an unnamed mutex.
    /// True when a handle was obtained.
    bool Create(bool bInitialOwner, const wchar_t* pszName);
    /// Opens the existing mutex of that name for waiting (a null name fails); a handle
    /// held before is not closed. True when a handle was obtained.
    bool Open(const wchar_t* pszName);
    /// Closes the handle.
    void Close();
    /// True when a handle is held.
    bool IsOpen();
    /// Releases the mutex once; false when this thread does not own it.
    bool Release();
    /// Waits up to dwTimeout milliseconds for ownership; false on timeout and when the
    /// previous owner ended without releasing (the caller then owns the mutex all the same).
    bool WaitOne(unsigned long dwTimeout);

    /// The mutex; null when closed.
    HANDLE m_hObject;
};

/// A named counting semaphore. The destructor does not close it: the host calls
/// Close (through one object only after a copy).
/// On a closed object, waiting, signalling and releasing fail without a system call.
class QUORVEX_API CSynchSemaphore {
public:
    /// Constructs a closed object.
    CSynchSemaphore();
    /// Copies the handle value; the host closes the handle through one object.
    CSynchSemaphore(const CSynchSemaphore&) = default;
    /// Does nothing: the handle is not closed.
    ~CSynchSemaphore();
    /// Copies the handle value; returns this object.
    CSynchSemaphore& operator=(const CSynchSemaphore& other);

    /// Closes the handle held before and creates the semaphore (or gets the existing one
    /// of that name, whose count stays as it was); a null name makes an unnamed one.
    /// True when a handle was obtained.
    bool Create(int nInitialCount, int nMaximumCount, const wchar_t* pszName);
    /// Opens the existing semaphore of that name for waiting only, so Release through it
    /// fails (a null name fails); a handle held before is not closed. True when a handle
    /// was obtained.
    bool Open(const wchar_t* pszName);
    /// Closes the handle.
    void Close();
    /// True when a handle is held.
    bool IsOpen();
    /// Adds 1 to the count; false beyond the maximum and through a handle from Open.
    bool Release();
    /// Waits up to dwTimeout milliseconds and takes 1 from the count; true only then.
    bool WaitOne(unsigned long dwTimeout);

    /// The semaphore; null when closed.
    HANDLE m_hObject;
};

/// Tells whether an interval of milliseconds has passed, by the system tick count.
class QUORVEX_API CTimer {
public:
    /// Starts measuring from the current tick count.
    CTimer();
    /// @name Copy and destruction
    /// @{

    /// A copy measures from the same start as its source; destroying a timer releases nothing.
    CTimer(const CTimer&) = default;
    ~CTimer();
    CTimer& operator=(const CTimer& other);
    /// @}

    /// True when at least dwMilliseconds have passed since the start (counted modulo
    /// 2^32, so across the wrap of the tick count); the interval then restarts now.
    bool Elapsed(unsigned long dwMilliseconds);

    /// The tick count at construction or at the last Elapsed that returned true.
    DWORD m_dwStart;
};

/// Starts programs and waits for their exit codes.
/// @snippet system.cpp CProcessX
class QUORVEX_API CProcessX {
public:
    /// @name Construction, copy and destruction
    /// @{

    /// The class has no data: its one member is static, and these do nothing.
    CProcessX();
    CProcessX(const CProcessX&) = default;
    ~CProcessX();
    CProcessX& operator=(const CProcessX& other);
    /// @}

    /// Runs the command line (its first token, quoted when it holds spaces, names the
    /// program) with the show state wShow, waits up to dwTimeout milliseconds and returns
    /// the exit code, or STILL_ACTIVE (259) when the program runs on past the timeout. The
    /// caller's string is not changed. When the program cannot be started (or the command
    /// line is null), returns at once HRESULT_FROM_WIN32 of the reason, such as 0x80070002
    /// for a missing program: a value of the form 0x8007xxxx (E_FAIL, 0x80004005, when no
    /// reason is given). A started program whose wait or exit code the system fails to
    /// give is reported the same way, with that call's reason (the program is not ended).
    /// A program may itself exit with 259 or a value of that form: the result then reads as
    /// a timeout or a failure, and nothing tells the two apart.
    /// @difference `CProcessX` start failure
    /// - Contract: Left open (the result of a failed `CreateProcessW`).
    /// - Quorvex: Returns at once `HRESULT_FROM_WIN32` of the reason (0x8007xxxx; `E_FAIL` when none is given);
    ///   a null command line fails so.
    /// - Why: A failed start must not read as an exit code of 0. No result is kept apart from every exit code:
    ///   a program may exit with any 32-bit value.
    /// - Host: Takes a result of the form 0x8007xxxx for a failed start; a program that itself exits with such
    ///   a code (as 0x80070002) reads the same, so a host that must tell them apart has its programs exit with
    ///   small codes.
    /// @difference `CProcessX` wait and exit code
    /// - Contract: The wait's result is not examined; the exit code that `GetExitCodeProcess` gives is
    ///   returned.
    /// - Quorvex: A wait that fails (`WAIT_FAILED`) or an exit code that the system does not give is reported
    ///   as `HRESULT_FROM_WIN32` of that call's error, as a failed start is; the program is not ended.
    /// - Why: A failed query left 0 in place, which read as success.
    /// - Host: Treats such a result as not knowing how the program ended.
    static unsigned long ExecuteAndWaitForCompletion(const wchar_t* pszCommandLine, unsigned short wShow,
                                                     unsigned long dwTimeout);
};

#pragma pack(pop)

#endif
