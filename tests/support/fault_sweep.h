// Sweeps of failure points: an operation is run once to count the calls it makes
// that can fail, then once per call with that call failing, and its contract is
// checked after every run. All runs happen in the calling test's process.
#ifndef QUORVEX_FAULT_SWEEP_H
#define QUORVEX_FAULT_SWEEP_H

#include "fault_injection.h"

#include <functional>
#include <new>
#include <string>

namespace qtest {

// One run of a sweep. The body builds its objects, hands the operation to Try,
// checks the outcome and lets its objects go; only calls made inside Try count
// as points, while the balance covers the whole body.
class FaultRun {
public:
    FaultRun(FaultInjector& injector, unsigned point) : m_injector(injector), m_point(point) {}
    FaultRun(const FaultRun&) = delete;
    FaultRun& operator=(const FaultRun&) = delete;

    // Runs op with the window armed; true when std::bad_alloc came out of it.
    // Other exceptions pass on.
    template <class Op>
    bool Try(Op&& op)
    {
        Armed armed(m_injector);
        try {
            op();
        } catch (const std::bad_alloc&) {
            return true;
        }
        return false;
    }

    // True when a call has been failed in this run (never in the counting run).
    bool Failed() const { return m_injector.Tally().failedPoint != 0; }
    // The kind of the call that failed; Fault::Count while none has.
    Fault FailedKind() const { return m_injector.Tally().failedKind; }
    // The point this run fails, from 1; 0 in the counting run.
    unsigned Point() const { return m_point; }
    // The calls of the chosen kinds made so far in this run.
    unsigned Points() const { return m_injector.Tally().points; }
    // A failed kernel call of this run leaves `error` as its last error (see FaultInjector).
    void SetFailureError(DWORD error) { m_injector.SetFailureError(error); }

private:
    class Armed {
    public:
        explicit Armed(FaultInjector& injector) : m_injector(injector) { m_injector.Arm(true); }
        ~Armed() { m_injector.Arm(false); }
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;

    private:
        FaultInjector& m_injector;
    };

    FaultInjector& m_injector;
    unsigned m_point;
};

// Runs body once outside any window (so that lazily made runtime data exists),
// once to count the points of the kinds in `faults`, then once per point with
// that call failing. After every run the heap blocks, arrays, handles, areas,
// views and locks opened during it must have been given back; a run with a
// failure point must reach it. Prints and returns the number of points.
unsigned SweepFaults(const char* name, FaultSet faults, const std::function<void(FaultRun&)>& body);

// A sweep of a table of them: its name and its body.
struct NamedSweep {
    const char* name;
    std::function<void(FaultRun&)> body;
};

// Runs a sweep over the kinds in `faults` for each row of `rows`, in order: a
// row has a `name` (after `prefix` and ": " when one is given), and
// `body(row, run)` is the body of its sweep. Returns the points of all the sweeps.
template <class Rows, class Body>
unsigned SweepTable(FaultSet faults, const Rows& rows, Body body, const std::string& prefix = std::string())
{
    unsigned points = 0;
    for (const auto& row : rows) {
        const std::string name = prefix.empty() ? std::string(row.name) : prefix + ": " + row.name;
        points += SweepFaults(name.c_str(), faults, [&](FaultRun& run) { body(row, run); });
    }
    return points;
}

// The same for a table of named sweeps, each with a body of its own.
template <class Sweeps>
unsigned SweepTable(FaultSet faults, const Sweeps& sweeps)
{
    return SweepTable(faults, sweeps, [](const NamedSweep& sweep, FaultRun& run) { sweep.body(run); });
}

}  // namespace qtest

#endif
