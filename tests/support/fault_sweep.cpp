#include "fault_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qtest {

namespace {

// Assertions reported so far in the running test; a run that adds some has
// already failed, and what gtest keeps of them would spoil the heap balance.
int PartsReported()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? info->result()->total_part_count() : 0;
}

void ExpectBalanced(const FaultTally& tally)
{
    EXPECT_EQ(0, tally.blocks) << "heap blocks allocated and not freed";
    EXPECT_EQ(0, tally.arrays) << "arrays from the module's new[] not deleted with delete[]";
    EXPECT_EQ(0, tally.handles) << "handles left open, the first from "
                                << (tally.openedBy ? tally.openedBy : "?");
    EXPECT_EQ(0, tally.reservations) << "reserved areas not released";
    EXPECT_EQ(0, tally.views) << "views not unmapped";
    EXPECT_EQ(0, tally.locks) << "global-memory locks not undone";
}

// One counted run; checks the balance unless the body has reported a failure itself.
FaultTally Run(FaultInjector& injector, unsigned point, FaultSet faults,
               const std::function<void(FaultRun&)>& body)
{
    const int reported = PartsReported();
    injector.Open(point, faults);
    {
        FaultRun run(injector, point);
        body(run);
    }
    const FaultTally tally = injector.Close();
    if (PartsReported() == reported)
        ExpectBalanced(tally);
    return tally;
}

}  // namespace

unsigned SweepFaults(const char* name, FaultSet faults, const std::function<void(FaultRun&)>& body)
{
    FaultInjector injector;
    {
        FaultRun warmUp(injector, 0);
        body(warmUp);
    }

    unsigned points = 0;
    std::vector<Fault> kinds;
    {
        SCOPED_TRACE(std::string(name) + ", counting run");
        points = Run(injector, 0, faults, body).points;
        kinds.reserve(points);
        for (unsigned n = 1; n <= points; ++n)
            kinds.push_back(injector.PointKind(n));
    }
    EXPECT_GT(points, 0u) << name << ": no call of the chosen kinds to fail";

    // A contract broken at one point is often broken at many: a few runs tell it.
    const int kFailingRunsShown = 5;
    int failingRuns = 0;
    for (unsigned n = 1; n <= points; ++n) {
        SCOPED_TRACE(std::string(name) + ", failing point " + std::to_string(n) + " of " +
                     std::to_string(points) + " (" + FaultName(kinds[n - 1]) + ": " +
                     FaultFailure(kinds[n - 1]) + ")");
        const int reported = PartsReported();
        const FaultTally tally = Run(injector, n, faults, body);
        EXPECT_EQ(n, tally.failedPoint) << "the run did not reach its failure point";
        if (PartsReported() != reported && ++failingRuns == kFailingRunsShown && n < points) {
            ADD_FAILURE() << name << ": sweep stopped after " << failingRuns << " failing runs, " << points - n
                          << " points not run";
            break;
        }
    }
    std::printf("[  SWEEP   ] %s: %u failure points\n", name, points);
    std::fflush(stdout);
    return points;
}

}  // namespace qtest
