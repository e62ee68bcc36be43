// A small benchmark harness: median wall-clock times from the performance
// counter, and a table of ratios between the library and peers that ran the
// same work in the same process.
#ifndef QUORVEX_BENCH_HARNESS_H
#define QUORVEX_BENCH_HARNESS_H

#include <functional>
#include <string>
#include <vector>

namespace qbench {

// One timing of `work`, in seconds, without a warm-up.
double Seconds(const std::function<void()>& work);

// The median of a list of timings.
double MedianOf(std::vector<double> times);

// Median of `repetitions` timings of `work`, in seconds (one untimed warm-up run first).
double Median(const std::function<void()>& work, int repetitions = 7);

// Median times of the library's work and a peer's.
struct Times {
    double library;
    double peer;
};

// Medians of the two, timed in turns (and in changing order) after one warm-up
// each, so that noise of the system falls on both alike.
Times Alternating(const std::function<void()>& library, const std::function<void()>& peer, int repetitions);

extern const void* volatile g_sink;

// Keeps a value alive so the optimiser cannot drop the work that made it.
void Consume(const void* p);
template <class T>
void Consume(const T& value)
{
    Consume(static_cast<const void*>(&value));
}

// One table of a benchmark program: each row compares the library's time with a
// peer's on the same work. A goal, when given, is the ratio the library must stay
// at or below. Rows are printed as they come and appended to bench-results.tsv.
class Table {
public:
    explicit Table(std::string title);
    ~Table();
    void Row(const std::string& work, double librarySeconds, const std::string& peer, double peerSeconds,
             double goal = 0.0);
    // A line of its own under the table (for counts and notes).
    void Note(const std::string& text);

private:
    std::string m_title;
    std::vector<std::string> m_notes;
};

}  // namespace qbench

#endif
