#include "quorvex_system.h"
#include "test_support.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(SharedMemory, ClosedObjectCallsNothing)
{
    CSharedMemory memory;
    EXPECT_EQ(nullptr, memory.m_hMapping);
    EXPECT_EQ(nullptr, memory.m_pView);
    EXPECT_EQ(0, memory.m_nSize);
    // A system call would set the thread's last error.
    SetLastError(0xBEEF);
    EXPECT_FALSE(memory.IsOpen());
    char byte = 1;
    EXPECT_FALSE(memory.Write(&byte, 0, 0));
    EXPECT_EQ(nullptr, memory.Read(0, 0));
    memory.Close();
    memory.Close();
    EXPECT_FALSE(memory.IsOpen());
    EXPECT_EQ(0xBEEFu, GetLastError());
}

TEST(SharedMemory, RangesWithinTheSize)
{
    CSharedMemory memory;
    ASSERT_TRUE(memory.Create(qtest::UniqueName(L"qsys_map").c_str(), 4096, INVALID_HANDLE_VALUE));
    ASSERT_TRUE(memory.IsOpen());
    EXPECT_EQ(4096, memory.m_nSize);
    BYTE* view = static_cast<BYTE*>(memory.m_pView);
    std::memset(view, 0x5A, 4096);
    char source[16] = "abcdefghijklmno";

    struct Case {
        int offset;
        int count;
        bool inside;
    } const cases[] = {
        {4090, 6, true},           {4090, 7, false},      {0, 4096, true},     {1, 4096, false},
        {4096, 0, true},           {4097, 0, false},      {-1, 1, false},      {0, -1, false},
        {INT_MAX - 1, 4, false},   {INT_MAX, 1, false},   {4, INT_MAX, false}, {INT_MIN, 8, false},
        {0x7FFFFFF0, 0x20, false}, {100, INT_MIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
        EXPECT_EQ(c.inside ? view + c.offset : nullptr, memory.Read(c.offset, c.count));
        if (!c.inside || c.count <= 16) {  // a refused write reads nothing of the source
            EXPECT_EQ(c.inside, memory.Write(source, c.offset, c.count));
        }
    }
    // Only the accepted writes changed the view.
    EXPECT_EQ(0, std::memcmp(view + 4090, "abcdef", 6));
    for (int i = 0; i < 4090; ++i)
        ASSERT_EQ(0x5A, view[i]) << i;

    // A null source or an empty range is accepted and copies nothing.
    EXPECT_TRUE(memory.Write(nullptr, 0, 16));
    EXPECT_TRUE(memory.Write(source, 10, 0));
    EXPECT_FALSE(memory.Write(nullptr, 4090, 7));
    EXPECT_EQ(0x5A, view[0]);
    EXPECT_EQ(0x5A, view[10]);

    memory.Close();
    EXPECT_FALSE(memory.IsOpen());
    EXPECT_EQ(nullptr, memory.m_hMapping);
    EXPECT_EQ(nullptr, memory.m_pView);
    EXPECT_EQ(nullptr, memory.Read(0, 1));
    memory.Close();
    EXPECT_FALSE(memory.IsOpen());
}

TEST(SharedMemory, CreateRefusesANegativeSize)
{
    CSharedMemory memory;
    EXPECT_FALSE(memory.Create(qtest::UniqueName(L"qsys_map").c_str(), -1, INVALID_HANDLE_VALUE));
    EXPECT_FALSE(memory.IsOpen());
    EXPECT_EQ(nullptr, memory.m_hMapping);
    EXPECT_FALSE(memory.Create(qtest::UniqueName(L"qsys_map").c_str(), INT_MIN, INVALID_HANDLE_VALUE));
    EXPECT_FALSE(memory.IsOpen());

    // An object that held a view forgets it when Create or Open fails: nothing
    // reads or writes through it.
    CSharedMemory former;
    ASSERT_TRUE(former.Create(nullptr, 64, INVALID_HANDLE_VALUE));
    for (bool create : {true, false}) {
        CSharedMemory held = former;
        EXPECT_FALSE(create ? held.Create(nullptr, -1, INVALID_HANDLE_VALUE)
                            : held.Open(qtest::UniqueName(L"qsys_missing").c_str()));
        EXPECT_EQ(nullptr, held.m_pView);
        EXPECT_EQ(nullptr, held.m_hMapping);
        EXPECT_EQ(nullptr, held.Read(0, 1));
        EXPECT_FALSE(held.Write(const_cast<char*>("x"), 0, 1));
    }
    former.Close();
}

TEST(SharedMemory, OpenAndCreateOfAnExistingName)
{
    const std::wstring name = qtest::UniqueName(L"qsys_map");
    CSharedMemory creator;
    ASSERT_TRUE(creator.Create(name.c_str(), 100, INVALID_HANDLE_VALUE));
    ASSERT_TRUE(creator.Write(const_cast<char*>("shared"), 0, 6));

    CSharedMemory opener;
    ASSERT_TRUE(opener.Open(name.c_str()));
    EXPECT_NE(creator.m_pView, opener.m_pView);
    EXPECT_EQ(4096, opener.m_nSize);
    EXPECT_EQ(0, std::memcmp(opener.Read(0, 6), "shared", 6));

    // Create of the existing name maps the object as it is; a view larger than it fails.
    CSharedMemory second;
    ASSERT_TRUE(second.Create(name.c_str(), 50, INVALID_HANDLE_VALUE));
    EXPECT_EQ(50, second.m_nSize);
    EXPECT_EQ(0, std::memcmp(second.Read(0, 6), "shared", 6));
    CSharedMemory larger;
    EXPECT_FALSE(larger.Create(name.c_str(), 1 << 20, INVALID_HANDLE_VALUE));
    EXPECT_FALSE(larger.IsOpen());
    EXPECT_EQ(nullptr, larger.m_hMapping);

    second.Close();
    opener.Close();
    creator.Close();
    CSharedMemory gone;
    EXPECT_FALSE(gone.Open(name.c_str()));
    EXPECT_FALSE(gone.IsOpen());
}

// Each Open measures its own view: a size kept from an earlier object would let
// ranges through that the new view does not have.
TEST(SharedMemory, OpenTakesTheSizeOfItsOwnView)
{
    const std::wstring largeName = qtest::UniqueName(L"qsys_map");
    const std::wstring smallName = qtest::UniqueName(L"qsys_map");
    CSharedMemory large;
    ASSERT_TRUE(large.Create(largeName.c_str(), 1 << 20, INVALID_HANDLE_VALUE));
    CSharedMemory small;
    ASSERT_TRUE(small.Create(smallName.c_str(), 100, INVALID_HANDLE_VALUE));

    CSharedMemory opener;
    ASSERT_TRUE(opener.Open(largeName.c_str()));
    EXPECT_EQ(1 << 20, opener.m_nSize);
    opener.Close();
    ASSERT_TRUE(opener.Open(smallName.c_str()));
    EXPECT_EQ(4096, opener.m_nSize);
    EXPECT_NE(nullptr, opener.Read(0, 4096));
    EXPECT_EQ(nullptr, opener.Read(0, 4097));
    EXPECT_FALSE(opener.Write(const_cast<char*>("x"), 4096, 1));
    opener.Close();

    // A failed Open leaves the object closed, so the size it keeps lets nothing through.
    EXPECT_FALSE(opener.Open(qtest::UniqueName(L"qsys_map").c_str()));
    EXPECT_FALSE(opener.IsOpen());
    EXPECT_EQ(nullptr, opener.Read(0, 1));
    EXPECT_FALSE(opener.Write(const_cast<char*>("x"), 0, 1));

    small.Close();
    large.Close();
}

TEST(SharedMemory, NullNames)
{
    // Open of no name asks the system nothing; of a missing name, the system's
    // error stays for the host to read.
    CSharedMemory memory;
    SetLastError(0xBEEF);
    EXPECT_FALSE(memory.Open(nullptr));
    EXPECT_EQ(0xBEEFu, GetLastError());
    EXPECT_FALSE(memory.IsOpen());
    EXPECT_FALSE(memory.Open(qtest::UniqueName(L"qsys_missing").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(memory.IsOpen());
    // Without a name the mapping is private to whoever holds it.
    ASSERT_TRUE(memory.Create(nullptr, 64, INVALID_HANDLE_VALUE));
    EXPECT_TRUE(memory.Write(const_cast<char*>("x"), 63, 1));
    memory.Close();
}

TEST(SharedMemory, BackedByAFile)
{
    qtest::TempDir dir;
    const std::wstring path = dir.File(L"backing.bin");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "file contents", 13, &written, nullptr));

    // A size of 0 maps the whole file but lets only empty ranges through.
    CSharedMemory whole;
    ASSERT_TRUE(whole.Create(qtest::UniqueName(L"qsys_map").c_str(), 0, file));
    EXPECT_EQ(0, whole.m_nSize);
    EXPECT_EQ(0, std::memcmp(whole.m_pView, "file contents", 13));
    EXPECT_EQ(whole.m_pView, whole.Read(0, 0));
    EXPECT_EQ(nullptr, whole.Read(0, 1));
    EXPECT_FALSE(whole.Write(const_cast<char*>("F"), 0, 1));
    whole.Close();

    CSharedMemory sized;
    ASSERT_TRUE(sized.Create(qtest::UniqueName(L"qsys_map").c_str(), 13, file));
    EXPECT_TRUE(sized.Write(const_cast<char*>("FILE"), 0, 4));
    sized.Close();
    char buffer[14] = {};
    DWORD read = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ASSERT_TRUE(ReadFile(file, buffer, 13, &read, nullptr));
    EXPECT_STREQ("FILE contents", buffer);

    // A negative size is refused before the system sees it: the file keeps its size.
    for (int size : {-1, INT_MIN}) {
        CSharedMemory refused;
        EXPECT_FALSE(refused.Create(nullptr, size, file));
        EXPECT_EQ(13u, GetFileSize(file, nullptr));
    }
    // A file that cannot be mapped for writing: the system's error stays for the host.
    HANDLE readOnly = nullptr;
    ASSERT_TRUE(
        DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &readOnly, GENERIC_READ, FALSE, 0));
    CSharedMemory denied;
    EXPECT_FALSE(denied.Create(nullptr, 13, readOnly));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_FALSE(denied.IsOpen());
    CloseHandle(readOnly);
    CloseHandle(file);
}

TEST(SharedMemory, CopiesReferToTheSameView)
{
    CSharedMemory memory;
    ASSERT_TRUE(memory.Create(qtest::UniqueName(L"qsys_map").c_str(), 256, INVALID_HANDLE_VALUE));
    CSharedMemory copy;
    EXPECT_EQ(&copy, &(copy = memory));
    EXPECT_EQ(memory.m_hMapping, copy.m_hMapping);
    EXPECT_EQ(memory.m_pView, copy.m_pView);
    EXPECT_EQ(256, copy.m_nSize);
    CSharedMemory constructed(memory);
    EXPECT_EQ(memory.m_pView, constructed.m_pView);
    EXPECT_TRUE(copy.Write(const_cast<char*>("z"), 255, 1));
    EXPECT_EQ('z', *static_cast<char*>(memory.Read(255, 1)));
    // A copy whose view the host took away holds the handle but is not open.
    constructed.m_pView = nullptr;
    EXPECT_FALSE(constructed.IsOpen());
    copy.Close();
}

TEST(SharedMemory, AnotherProcessSeesTheBytes)
{
    const std::wstring name = qtest::UniqueName(L"qsys_map");
    const int count = 5000;
    CSharedMemory memory;
    ASSERT_TRUE(memory.Create(name.c_str(), count, INVALID_HANDLE_VALUE));
    std::vector<BYTE> pattern(count);
    for (int i = 0; i < count; ++i)
        pattern[static_cast<size_t>(i)] = static_cast<BYTE>(i * 7 + 1);
    ASSERT_TRUE(memory.Write(pattern.data(), 0, count));

    qtest::ChildProcess child(L"system_child.exe", L"map " + name + L" " + std::to_wstring(count));
    ASSERT_TRUE(child.Started());
    // The child reports the size of its view: the creator's size in whole pages.
    EXPECT_EQ(8192u, child.Wait());
    const BYTE* bytes = static_cast<const BYTE*>(memory.Read(0, count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(static_cast<BYTE>(~pattern[static_cast<size_t>(i)]), bytes[i]) << i;
    memory.Close();
}

}  // namespace
