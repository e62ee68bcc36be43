#include "quorvex_system.h"
#include "test_support.h"

#include <cstring>
#include <string>

namespace {

// The file's size as the platform reports it, or -1.
long long SizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    // The low half is unsigned, so it widens without sign extension. A file of 4 GiB plus 5 bytes
    // has high 1 and low 5, which gives 0x100000005.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Fills a record with a byte pattern, so that a failing call which still writes a field changes
// the bytes and is caught by SameBytes. It also keeps a zero size from passing by luck.
CFileStatusX Poisoned()
{
    CFileStatusX status;
    std::memset(static_cast<void*>(&status), 0xAB, sizeof status);
    return status;
}

// Comparing raw bytes is exact here because the record is three 8-byte times and one 4-byte size,
// 28 bytes with no padding between them.
bool SameBytes(const CFileStatusX& a, const CFileStatusX& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Builds a UTC time with minutes and smaller units zero. The conversion result is not checked, so
// callers must pass a valid date.
FILETIME TimeOf(int year, int month, int day, int hour)
{
    SYSTEMTIME system = {};
    system.wYear = static_cast<WORD>(year);
    system.wMonth = static_cast<WORD>(month);
    system.wDay = static_cast<WORD>(day);
    system.wHour = static_cast<WORD>(hour);
    FILETIME time = {};
    SystemTimeToFileTime(&system, &time);
    return time;
}

// The file's byte at offset n is the digit n, so a byte read back tells where the file pointer
// stood. Objects local to a test body are destroyed before m_dir, which closes their handles
// before the directory object goes.
class FileX : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.File(L"ten.bin");
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can rely
        // on the file being there.
        ASSERT_TRUE(qtest::WriteNewFile(m_path, "0123456789"));
    }

    qtest::TempDir m_dir;
    std::wstring m_path;
};

TEST_F(FileX, ClosedObjectCallsNothing)
{
    CFileX file;
    EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);
    // A system call would set the thread's last error.
    SetLastError(0xBEEF);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(0u, file.Read(buffer, sizeof buffer));
    EXPECT_EQ(0, std::memcmp(buffer, "xxxx", 4));
    EXPECT_FALSE(file.Write("ab", 2));
    // An empty write is still refused on a closed object, while on an open one it succeeds, as
    // WriteThenReadBack checks.
    EXPECT_FALSE(file.Write("", 0));
    EXPECT_EQ(-1, file.Seek(0, CFileX::SeekBegin));
    file.Close();
    file.Close();
    EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);
    EXPECT_EQ(0xBEEFu, GetLastError());
}

TEST_F(FileX, OpenFlagsLookOnlyAtTheCreateBit)
{
    // The flag values are tried as bit patterns: 5 is 4 + 1 and creates, while 3 is 2 + 1 and only
    // opens what exists. A sizeAfter of -1 means the file must still be missing after the call.
    struct Case {
        int flags;
        bool fileExists;
        bool opens;
        long long sizeAfter;
    } const cases[] = {
        {CFileX::OpenExisting, true, true, 10},
        {CFileX::OpenExisting, false, false, -1},
        {1, false, false, -1},
        {3, true, true, 10},
        {CFileX::OpenCreate, true, true, 0},  // replaced by an empty file
        {CFileX::OpenCreate, false, true, 0},
        {5, true, true, 0},
        {0x7FFFFFFB, false, false, -1},  // every bit but 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Earlier cases empty, create or delete the file, so each case sets up its own starting
        // state.
        if (c.fileExists)
            ASSERT_TRUE(qtest::WriteNewFile(m_path, "0123456789"));
        else
            DeleteFileW(m_path.c_str());
        CFileX file;
        EXPECT_EQ(c.opens, file.Open(m_path.c_str(), static_cast<CFileX::OpenFlags>(c.flags)));
        // The handle must agree with the result: a failed Open leaves INVALID_HANDLE_VALUE behind.
        EXPECT_EQ(c.opens, file.m_hFile != INVALID_HANDLE_VALUE);
        file.Close();
        EXPECT_EQ(c.sizeAfter, SizeOf(m_path));
    }
}

TEST_F(FileX, SeekWithEveryOrigin)
{
    struct Case {
        long distance;
        int from;
        long position;  // -1: the call fails and the pointer stays at 4
    } const cases[] = {
        {0, CFileX::SeekBegin, 0},
        {3, CFileX::SeekBegin, 3},
        {-1, CFileX::SeekBegin, -1},
        {0, CFileX::SeekEnd, 10},
        {-2, CFileX::SeekEnd, 8},
        {5, CFileX::SeekEnd, 15},
        {-11, CFileX::SeekEnd, -1},
        {0, CFileX::SeekCurrent, 4},
        {3, CFileX::SeekCurrent, 7},
        {-4, CFileX::SeekCurrent, 0},
        {-5, CFileX::SeekCurrent, -1},
        {0, 7, 0},
        {6, 7, 6},
        {0, 3, 0},
        {2, -1, 2},
    };
    CFileX file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFileX::OpenExisting));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " from " << c.from);
        ASSERT_EQ(4, file.Seek(4, CFileX::SeekBegin));
        EXPECT_EQ(c.position, file.Seek(c.distance, static_cast<CFileX::SeekFlags>(c.from)));
        // The pointer is where the result says: the next byte read is that one.
        const long expected = c.position == -1 ? 4 : c.position;
        char byte = '?';
        EXPECT_EQ(expected < 10 ? 1u : 0u, file.Read(&byte, 1));
        if (expected < 10) {
            EXPECT_EQ('0' + expected, byte);
        }
    }
}

TEST_F(FileX, ReadAtAndPastTheEnd)
{
    CFileX file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFileX::OpenExisting));
    ASSERT_EQ(7, file.Seek(7, CFileX::SeekBegin));
    char buffer[8];
    // The filler shows that a short read leaves the rest of the buffer alone: from position 7 only
    // 10 - 7 = 3 bytes arrive, and five '#' remain.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(3u, file.Read(buffer, sizeof buffer));
    EXPECT_EQ(0, std::memcmp(buffer, "789#####", 8));
    EXPECT_EQ(0u, file.Read(buffer, sizeof buffer));
    // 10 past the end is position 20. The read there returns 0 and must leave the buffer as the
    // first read left it.
    ASSERT_EQ(20, file.Seek(10, CFileX::SeekEnd));
    EXPECT_EQ(0u, file.Read(buffer, sizeof buffer));
    EXPECT_EQ(0, std::memcmp(buffer, "789#####", 8));
}

TEST_F(FileX, WriteThenReadBack)
{
    CFileX file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFileX::OpenExisting));
    // An empty write on an open file succeeds, moves no pointer and does not change the size.
    EXPECT_TRUE(file.Write("", 0));
    EXPECT_EQ(0, file.Seek(0, CFileX::SeekCurrent));
    EXPECT_EQ(10, SizeOf(m_path));
    // Starting at 10 - 2 = 8, the four bytes replace '8' and '9' and extend the file by two, to
    // 12.
    ASSERT_EQ(8, file.Seek(-2, CFileX::SeekEnd));
    EXPECT_TRUE(file.Write("abcd", 4));
    EXPECT_EQ(12, file.Seek(0, CFileX::SeekCurrent));
    EXPECT_EQ(12, file.Seek(0, CFileX::SeekEnd));
    file.Close();

    CFileX again;
    ASSERT_TRUE(again.Open(m_path.c_str(), CFileX::OpenExisting));
    // The buffer is zeroed and larger than the 12 bytes expected, so the text stays terminated for
    // the string comparison.
    char buffer[16] = {};
    EXPECT_EQ(12u, again.Read(buffer, sizeof buffer));
    EXPECT_STREQ("01234567abcd", buffer);
}

// A pipe in non-blocking mode whose buffer cannot take the bytes reports success
// with fewer bytes written (Wine takes none, Windows what fits): Write is false.
TEST_F(FileX, WriteIsFalseWhenAPipeTakesFewerBytes)
{
    const std::wstring name = L"\\\\.\\pipe\\" + qtest::UniqueName(L"quorvex_pipe");
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096,
                                     4096, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, server);
    CFileX client;
    ASSERT_TRUE(client.Open(name.c_str(), CFileX::OpenExisting));
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(client.m_hFile, &mode, nullptr, nullptr));

    const std::string bytes(1 << 20, 'q');
    const DWORD count = static_cast<DWORD>(bytes.size());
    DWORD written = count;
    ASSERT_TRUE(WriteFile(client.m_hFile, bytes.data(), count, &written, nullptr));
    ASSERT_LT(written, count) << "the pipe took every byte: nothing to show";
    EXPECT_FALSE(client.Write(bytes.data(), count));
    client.Close();
    CloseHandle(server);
}

TEST_F(FileX, OpensForReadingWhereSharingRefusesWriting)
{
    // A file that another handle shares for reading only.
    HANDLE other = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    {
        CFileX file;
        // Asking for write access conflicts with the other handle's sharing, yet Open succeeds
        // with a handle that can only read. The failure then shows up at Write.
        ASSERT_TRUE(file.Open(m_path.c_str(), CFileX::OpenExisting));
        char byte = 0;
        EXPECT_EQ(1u, file.Read(&byte, 1));
        EXPECT_EQ('0', byte);
        EXPECT_FALSE(file.Write("x", 1));
        CFileX create;
        // OpenCreate does not settle for reading: it fails, and the size checked below shows that
        // the file was not emptied.
        EXPECT_FALSE(create.Open(m_path.c_str(), CFileX::OpenCreate));
    }
    CloseHandle(other);
    EXPECT_EQ(10, SizeOf(m_path));

    // Otherwise the file is open for both.
    {
        // With the other handle closed, the same Open gives a handle that writes as well as reads.
        CFileX file;
        ASSERT_TRUE(file.Open(m_path.c_str(), CFileX::OpenExisting));
        EXPECT_TRUE(file.Write("x", 1));
        ASSERT_EQ(0, file.Seek(0, CFileX::SeekBegin));
        char byte = 0;
        EXPECT_EQ(1u, file.Read(&byte, 1));
        EXPECT_EQ('x', byte);
    }
}

TEST_F(FileX, ReadOnlyFileOpensForReading)
{
    // Only where the platform refuses to write a read-only file: an administrator
    // may write it all the same.
    ASSERT_TRUE(SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY));
    // The probe shares reading and writing, so that a refusal comes from the attribute and not
    // from a sharing conflict.
    HANDLE probe = CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "read-only files are writable for this user";
    }
    CFileX file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFileX::OpenExisting));
    char buffer[4] = {};
    EXPECT_EQ(3u, file.Read(buffer, 3));
    EXPECT_STREQ("012", buffer);
    EXPECT_FALSE(file.Write("y", 1));
    CFileX create;
    EXPECT_FALSE(create.Open(m_path.c_str(), CFileX::OpenCreate));
    file.Close();
    EXPECT_EQ(10, SizeOf(m_path));
    // DeleteFile refuses a read-only file, so the attribute is cleared before the directory is
    // cleaned up. The skip path above does the same.
    SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileX, SharesTheFileWithOtherHandles)
{
    CFileX file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFileX::OpenExisting));
    // This succeeds only if both sides agree: the object's handle must share writing, and this one
    // must too because the object already has write access.
    HANDLE other = CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(other, "AB", 2, &written, nullptr));
    CloseHandle(other);
    char buffer[3] = {};
    // The object's own pointer is still at 0, as a separately opened handle has a pointer of its
    // own. It therefore reads the two new bytes.
    EXPECT_EQ(2u, file.Read(buffer, 2));
    EXPECT_STREQ("AB", buffer);
}

TEST_F(FileX, CopiesHoldTheirOwnHandleToTheSameFile)
{
    CFileX original;
    ASSERT_TRUE(original.Open(m_path.c_str(), CFileX::OpenExisting));
    // The handle values are saved because the objects that hold them are closed or destroyed
    // before the values are checked.
    HANDLE originalHandle = original.m_hFile;
    HANDLE copyHandle;
    {
        CFileX copy(original);
        copyHandle = copy.m_hFile;
        ASSERT_NE(INVALID_HANDLE_VALUE, copyHandle);
        EXPECT_NE(originalHandle, copyHandle);
        // One open file: one file pointer.
        EXPECT_EQ(3, copy.Seek(3, CFileX::SeekBegin));
        EXPECT_EQ(3, original.Seek(0, CFileX::SeekCurrent));
        // The shared pointer stands at 3, so 'c' lands there and moves it to 4. The later write
        // through the original puts 'o' at 4, which gives "012co56789".
        EXPECT_TRUE(copy.Write("c", 1));
    }
    // The copy's destructor closes its duplicate and leaves the original's handle usable.
    EXPECT_FALSE(qtest::HandleIsOpen(copyHandle));
    EXPECT_TRUE(qtest::HandleIsOpen(originalHandle));
    EXPECT_TRUE(original.Write("o", 1));
    original.Close();
    EXPECT_FALSE(qtest::HandleIsOpen(originalHandle));

    CFileX closed;
    CFileX copyOfClosed(closed);
    EXPECT_EQ(INVALID_HANDLE_VALUE, copyOfClosed.m_hFile);

    CFileX check;
    ASSERT_TRUE(check.Open(m_path.c_str(), CFileX::OpenExisting));
    char buffer[11] = {};
    EXPECT_EQ(10u, check.Read(buffer, 10));
    EXPECT_STREQ("012co56789", buffer);
}

TEST_F(FileX, AssignmentClosesWhatItHeldAndDuplicates)
{
    const std::wstring otherPath = m_dir.File(L"other.bin");
    ASSERT_TRUE(qtest::WriteNewFile(otherPath, "xyz"));
    CFileX source;
    ASSERT_TRUE(source.Open(m_path.c_str(), CFileX::OpenExisting));
    {
        CFileX target;
        ASSERT_TRUE(target.Open(otherPath.c_str(), CFileX::OpenExisting));
        // Assignment overwrites this value, so it is saved to show that the old handle was closed
        // and not leaked.
        HANDLE held = target.m_hFile;
        EXPECT_EQ(&target, &(target = source));
        EXPECT_FALSE(qtest::HandleIsOpen(held));
        // Nothing holds the other file any more, so it can be deleted.
        EXPECT_TRUE(DeleteFileW(otherPath.c_str()));
        EXPECT_NE(source.m_hFile, target.m_hFile);
        // As with a copy, the duplicate shares one file pointer with its source.
        EXPECT_EQ(5, target.Seek(5, CFileX::SeekBegin));
        EXPECT_EQ(5, source.Seek(0, CFileX::SeekCurrent));

        HANDLE own = target.m_hFile;
        CFileX& same = target;
        // Self-assignment must keep the very same handle. Closing the held handle first would
        // leave nothing to duplicate.
        target = same;
        EXPECT_EQ(own, target.m_hFile);
        EXPECT_TRUE(qtest::HandleIsOpen(own));

        CFileX closed;
        // Assigning a closed object closes the target's handle and leaves the target closed.
        target = closed;
        EXPECT_EQ(INVALID_HANDLE_VALUE, target.m_hFile);
        EXPECT_FALSE(qtest::HandleIsOpen(own));
        // The target holds a duplicate again when the scope ends, so its destructor runs while the
        // source is still in use.
        target = source;
    }
    char byte = 0;
    // The pointer is still at 5 from the seek through the target, and closing the duplicates did
    // not disturb it.
    EXPECT_EQ(1u, source.Read(&byte, 1));
    EXPECT_EQ('5', byte);
}

// A handle that the system refuses to duplicate (a value beyond any handle
// table) gives a closed copy, and leaves an object assigned from it closed.
TEST_F(FileX, CopyOfAHandleThatCannotBeDuplicatedIsClosed)
{
    CFileX source;
    source.m_hFile = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FFFFFFC));
    CFileX copy(source);
    EXPECT_EQ(INVALID_HANDLE_VALUE, copy.m_hFile);

    CFileX target;
    ASSERT_TRUE(target.Open(m_path.c_str(), CFileX::OpenExisting));
    HANDLE held = target.m_hFile;
    target = source;
    EXPECT_EQ(INVALID_HANDLE_VALUE, target.m_hFile);
    EXPECT_FALSE(qtest::HandleIsOpen(held));
    source.m_hFile = INVALID_HANDLE_VALUE;  // it names no object: nothing to close
}

TEST_F(FileX, FileExists)
{
    EXPECT_TRUE(CFileX::FileExists(m_path.c_str()));
    // A directory counts as existing too.
    EXPECT_TRUE(CFileX::FileExists(m_dir.Path().c_str()));
    EXPECT_FALSE(CFileX::FileExists(m_dir.File(L"missing.bin").c_str()));
    EXPECT_FALSE(CFileX::FileExists(nullptr));
}

// Open and the status members fail a null name without asking the system, and a
// missing file with the system's own error left for the host to read.
TEST_F(FileX, NoNameAndAMissingFile)
{
    CFileStatusX status = Poisoned();
    CFileX file;
    SetLastError(0xBEEF);
    EXPECT_FALSE(file.Open(nullptr, CFileX::OpenCreate));
    EXPECT_FALSE(CFileX::GetStatus(nullptr, status));
    EXPECT_FALSE(CFileX::SetStatus(nullptr, status));
    EXPECT_EQ(0xBEEFu, GetLastError());
    const std::wstring missing = m_dir.File(L"missing.bin");
    EXPECT_FALSE(CFileX::GetStatus(missing.c_str(), status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(CFileX::SetStatus(missing.c_str(), status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    // None of the failed calls above may have written to the record, which must still match a
    // fresh poisoned one.
    EXPECT_TRUE(SameBytes(Poisoned(), status));

    // Open of no name leaves the object closed; the handle it held is the host's to close.
    ASSERT_TRUE(file.Open(m_path.c_str(), CFileX::OpenExisting));
    // Open replaces m_hFile without closing it, so this saved value is the only way left to close
    // the handle.
    const HANDLE held = file.m_hFile;
    EXPECT_FALSE(file.Open(nullptr, CFileX::OpenExisting));
    EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);
    EXPECT_TRUE(qtest::HandleIsOpen(held));
    CloseHandle(held);
}

TEST_F(FileX, GetStatusReadsTheDirectoryEntry)
{
    // Three different dates make a mix-up between the fields visible.
    const FILETIME creation = TimeOf(2003, 4, 5, 6);
    const FILETIME write = TimeOf(2010, 11, 12, 13);
    const FILETIME access = TimeOf(2020, 1, 2, 3);
    HANDLE file = CreateFileW(m_path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // SetFileTime takes creation, access and write in that order, whereas the record stores the
    // write time before the access time.
    ASSERT_TRUE(SetFileTime(file, &creation, &access, &write));
    CloseHandle(file);

    CFileStatusX status = Poisoned();
    ASSERT_TRUE(CFileX::GetStatus(m_path.c_str(), status));
    EXPECT_EQ(10u, status.m_dwSize);
    EXPECT_TRUE(SameTime(write, status.m_ftLastWrite));
    EXPECT_TRUE(SameTime(access, status.m_ftLastAccess));
    WIN32_FIND_DATAW find;
    HANDLE search = FindFirstFileW(m_path.c_str(), &find);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    FindClose(search);
    // The creation time is compared with what the directory search reports and not with the date
    // set above, so the check also holds where the file system does not keep that date.
    EXPECT_TRUE(SameTime(find.ftCreationTime, status.m_ftCreation));
}

TEST_F(FileX, GetStatusOfPatternsAndDirectories)
{
    ASSERT_TRUE(qtest::WriteNewFile(m_dir.File(L"seven.dat"), "1234567"));
    CFileStatusX status = Poisoned();
    // Wildcards are accepted. Each pattern matches one file in the directory, and the sizes 7 and
    // 10 tell which one was found.
    ASSERT_TRUE(CFileX::GetStatus(m_dir.File(L"*.dat").c_str(), status));
    EXPECT_EQ(7u, status.m_dwSize);
    ASSERT_TRUE(CFileX::GetStatus(m_dir.File(L"t?n.*").c_str(), status));
    EXPECT_EQ(10u, status.m_dwSize);

    // The record is poisoned again so that the directory's size of 0 has to come from the call.
    status = Poisoned();
    ASSERT_TRUE(CFileX::GetStatus(m_dir.Path().c_str(), status));
    EXPECT_EQ(0u, status.m_dwSize);
    EXPECT_NE(0u, status.m_ftLastWrite.dwHighDateTime);

    const CFileStatusX poison = Poisoned();
    // A plain missing name and a pattern without a match must both fail and leave the record
    // untouched.
    for (const wchar_t* name : {L"missing.bin", L"*.none"}) {
        status = poison;
        EXPECT_FALSE(CFileX::GetStatus(m_dir.File(name).c_str(), status));
        EXPECT_TRUE(SameBytes(poison, status));
    }
    EXPECT_FALSE(CFileX::GetStatus(nullptr, status));
    EXPECT_TRUE(SameBytes(poison, status));
}

TEST_F(FileX, GetStatusRefusesFilesOfFourGigabytes)
{
    const std::wstring path = m_dir.File(L"large.bin");
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER size;
    size.QuadPart = 0x100000000LL + 5;
    const bool grown = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!grown)
        GTEST_SKIP() << "the file system cannot hold a 4 GiB file";
    const CFileStatusX poison = Poisoned();
    CFileStatusX status = poison;
    EXPECT_FALSE(CFileX::GetStatus(path.c_str(), status));
    EXPECT_TRUE(SameBytes(poison, status));
}

TEST_F(FileX, SetStatusRoundTrip)
{
    CFileStatusX status;
    ASSERT_TRUE(CFileX::GetStatus(m_path.c_str(), status));
    status.m_ftCreation = TimeOf(2001, 2, 3, 4);
    status.m_ftLastWrite = TimeOf(2002, 3, 4, 5);
    status.m_ftLastAccess = TimeOf(2004, 5, 6, 7);
    // SetStatus must ignore the size: the file still reports 10 bytes below.
    status.m_dwSize = 12345;  // not used
    ASSERT_TRUE(CFileX::SetStatus(m_path.c_str(), status));

    CFileStatusX read = Poisoned();
    ASSERT_TRUE(CFileX::GetStatus(m_path.c_str(), read));
    EXPECT_TRUE(SameTime(status.m_ftLastWrite, read.m_ftLastWrite));
    EXPECT_TRUE(SameTime(status.m_ftLastAccess, read.m_ftLastAccess));
    EXPECT_EQ(10u, read.m_dwSize);

    // Writing back what was read changes nothing.
    ASSERT_TRUE(CFileX::SetStatus(m_path.c_str(), read));
    CFileStatusX again = Poisoned();
    ASSERT_TRUE(CFileX::GetStatus(m_path.c_str(), again));
    // The byte comparison covers the creation time as well, which the field checks above leave
    // out.
    EXPECT_TRUE(SameBytes(read, again));

    CFileStatusX copy = Poisoned();
    EXPECT_EQ(&copy, &(copy = again));
    EXPECT_TRUE(SameBytes(again, copy));

    EXPECT_FALSE(CFileX::SetStatus(m_dir.File(L"missing.bin").c_str(), status));
    EXPECT_FALSE(CFileX::SetStatus(nullptr, status));
}

TEST_F(FileX, SetStatusFailsWhileAnotherHandleWrites)
{
    CFileStatusX status;
    ASSERT_TRUE(CFileX::GetStatus(m_path.c_str(), status));
    status.m_ftLastWrite = TimeOf(2005, 6, 7, 8);
    {
        CFileX writer;
        // The writer shares the file both ways, as SharesTheFileWithOtherHandles shows, so the
        // refusal comes from SetStatus not sharing writing. The scope closes the writer before the
        // next attempt.
        ASSERT_TRUE(writer.Open(m_path.c_str(), CFileX::OpenExisting));
        EXPECT_FALSE(CFileX::SetStatus(m_path.c_str(), status));
    }
    {
        // This handle only reads, and it shares writing so that SetStatus can open the file beside
        // it.
        HANDLE reader = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, reader);
        EXPECT_TRUE(CFileX::SetStatus(m_path.c_str(), status));
        CloseHandle(reader);
    }
    CFileStatusX read;
    ASSERT_TRUE(CFileX::GetStatus(m_path.c_str(), read));
    EXPECT_TRUE(SameTime(status.m_ftLastWrite, read.m_ftLastWrite));
}

TEST_F(FileX, NullNamesFail)
{
    CFileX file;
    // Both flags are tried on an object that was never opened, and it must stay closed.
    EXPECT_FALSE(file.Open(nullptr, CFileX::OpenExisting));
    EXPECT_FALSE(file.Open(nullptr, CFileX::OpenCreate));
    EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);
}

}  // namespace
