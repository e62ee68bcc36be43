// Programs that end badly, for the tests of the rule by which every test program
// is judged: each starts a thread first, since under Wine a program that faults
// after a thread has run ends with 0 unless the crash guard ends it. The tests
// registered with this program expect each case to fail the run.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <thread>

namespace {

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

TEST(Harness, FaultAfterAJoinedThread)
{
    RunAThread();
    Fault();
}

TEST(Harness, FaultInAThread)
{
    std::thread thread(&Fault);
    thread.join();
}

TEST(Harness, EndsWithoutClosingLine)
{
    RunAThread();
    std::fflush(stdout);
    ExitProcess(0);
}

}  // namespace
