// Tests of the test support itself. Every import of Quorvex.dll is placed by the
// fault injector: failed by a hook, or listed with the reason it is not. And the
// programs that end badly (the DISABLED_ cases, run only when the tests of the
// judging rule ask for them), each of which must fail its run: each starts a
// thread first, since under Wine a program that faults after a thread has run
// ends with 0 unless the crash guard ends it.
#include "fault_injection.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace {

TEST(FaultInjector, PlacesEveryImportOfTheModule)
{
    HMODULE module = LoadLibraryW(L"Quorvex.dll");
    ASSERT_NE(nullptr, module);
    {
        qtest::FaultInjector injector;
        const std::vector<qtest::Import> imports = qtest::ImportsOf(module);
        EXPECT_GT(imports.size(), 20u) << "the import table was not read";
        std::map<std::string, int> byRuntime;  // the imports that a DLL's one entry places
        for (const qtest::Import& import : imports) {
            const std::string what = std::string(import.dll) + "!" + import.name;
            qtest::ImportPlace place;
            if (!qtest::PlaceOfImport(import.dll, import.name, place)) {
                ADD_FAILURE() << what << " is neither failed by the fault injector nor listed with the reason "
                              << "it is not (tests/support/fault_injection.cpp)";
                continue;
            }
            EXPECT_EQ(place.hooked, qtest::FaultInjector::Replaced(import.dll, import.name))
                << what << (place.hooked ? " is not replaced" : " is replaced, yet not listed as hooked");
            EXPECT_EQ(place.kind == qtest::Fault::Count, place.reason != nullptr) << what;
            if (std::strcmp(place.name, "*") == 0) {
                ++byRuntime[place.dll];
                continue;
            }
            if (place.reason)
                std::printf("[ IMPORT   ] %s: %s%s\n", what.c_str(),
                            place.hooked ? "" : "not hooked: ", place.reason);
            else
                std::printf("[ IMPORT   ] %s: failed (%s: %s)\n", what.c_str(), qtest::FaultName(place.kind),
                            qtest::FaultFailure(place.kind));
        }
        for (const auto& runtime : byRuntime) {
            qtest::ImportPlace place;
            qtest::PlaceOfImport(runtime.first.c_str(), "*", place);
            std::printf("[ IMPORT   ] %s, %d imports: not hooked: %s\n", runtime.first.c_str(), runtime.second,
                        place.reason);
        }
    }
    FreeLibrary(module);
}

void RunAThread()
{
    int value = 0;
    std::thread thread([&value] { value = 1; });
    thread.join();
    ASSERT_EQ(1, value);
}

// A write through a null pointer that no compiler can see as one.
void Fault()
{
    volatile int* volatile target = nullptr;
    *target = 1;
}

TEST(EndsBadly, DISABLED_FaultAfterAJoinedThread)
{
    RunAThread();
    Fault();
}

TEST(EndsBadly, DISABLED_FaultInAThread)
{
    std::thread thread(&Fault);
    thread.join();
}

TEST(EndsBadly, DISABLED_WithoutClosingLine)
{
    RunAThread();
    std::fflush(stdout);
    ExitProcess(0);
}

}  // namespace
