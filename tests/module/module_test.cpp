#include "quorvex_module.h"
#include "test_support.h"

#include <psapi.h>

#include <type_traits>

namespace {

// Hands the function's result back as the thread's exit code, where the waiting test can read it.
DWORD WINAPI CallModule(LPVOID)
{
    return static_cast<DWORD>(fnQuorvex());
}

DWORD WINAPI DoNothing(LPVOID)
{
    return 0;
}

TEST(Module, SampleExports)
{
    EXPECT_EQ(42, fnQuorvex());
    EXPECT_EQ(0, nQuorvex);
    nQuorvex = 1234;
    EXPECT_EQ(1234, nQuorvex);
    EXPECT_EQ(42, fnQuorvex());
    EXPECT_EQ(1234, nQuorvex);
    nQuorvex = 0;

    CQuorvex a;
    CQuorvex b;
    EXPECT_EQ(&a, &(a = b));
    CQuorvex* heap = new CQuorvex;
    delete heap;
}

TEST(Module, Layout)
{
    EXPECT_EQ(1u, sizeof(CQuorvex));
    EXPECT_TRUE(std::is_trivially_destructible<CQuorvex>::value);
}

TEST(Module, HostThreadsLeaveTheModuleAlone)
{
    for (int i = 0; i < 50; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, CallModule, nullptr, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
        DWORD code = 0;
        GetExitCodeThread(thread, &code);
        EXPECT_EQ(42u, code);
        CloseHandle(thread);
    }
    EXPECT_EQ(0, nQuorvex);
}

// A second copy of the module under another name is loaded and unloaded again
// and again: each load starts from fresh data, unloading really unloads, and
// nothing is left behind.
TEST(Module, LoadUnloadLoop)
{
    qtest::TempDir dir;
    std::wstring copy = dir.File(L"QuorvexCopy.dll");
    ASSERT_TRUE(CopyFileW(qtest::ModulePath(GetModuleHandleW(L"Quorvex.dll")).c_str(), copy.c_str(), FALSE));

    auto cycle = [&] {
        HMODULE module = LoadLibraryW(copy.c_str());
        ASSERT_NE(nullptr, module);
        auto variable = reinterpret_cast<int*>(GetProcAddress(module, "nQuorvex"));
        auto function = reinterpret_cast<int (*)()>(GetProcAddress(module, "_Z9fnQuorvexv"));
        ASSERT_NE(nullptr, variable);
        ASSERT_NE(nullptr, function);
        EXPECT_EQ(0, *variable);
        EXPECT_EQ(42, function());
        *variable = 99;
        HANDLE thread = CreateThread(nullptr, 0, DoNothing, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        ASSERT_TRUE(FreeLibrary(module));
        EXPECT_EQ(nullptr, GetModuleHandleW(copy.c_str()));
    };

    for (int i = 0; i < 20; ++i)
        cycle();
    DWORD handlesBefore = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
    PROCESS_MEMORY_COUNTERS before = {};
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);

    for (int i = 0; i < 200; ++i)
        cycle();

    DWORD handlesAfter = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
    PROCESS_MEMORY_COUNTERS after = {};
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    EXPECT_LE(handlesAfter, handlesBefore + 2);
    EXPECT_LT(after.PagefileUsage, before.PagefileUsage + 1024 * 1024);
}

}  // namespace
