#include "harness.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qbench {

static double Now()
{
    static LARGE_INTEGER frequency;
    // The static starts at zero, so the frequency is queried on the first call and reused
    // afterwards.
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Seconds(const std::function<void()>& work)
{
    const double start = Now();
    work();
    return Now() - start;
}

double MedianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    // The list must not be empty. An even count takes the upper middle: index 2 of 4.
    return times[times.size() / 2];
}

double Median(const std::function<void()>& work, int repetitions)
{
    work();
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i)
        times.push_back(Seconds(work));
    return MedianOf(std::move(times));
}

Times Alternating(const std::function<void()>& library, const std::function<void()>& peer, int repetitions)
{
    library();
    peer();
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < repetitions; ++i) {
        if (i % 2 == 0) {
            a.push_back(Seconds(library));
            b.push_back(Seconds(peer));
        } else {
            b.push_back(Seconds(peer));
            a.push_back(Seconds(library));
        }
    }
    return {MedianOf(std::move(a)), MedianOf(std::move(b))};
}

const void* volatile g_sink;

void Consume(const void* p)
{
    g_sink = p;
}

Table::Table(std::string title) : m_title(std::move(title))
{
    std::printf("\n%s\n", m_title.c_str());
    std::printf("  %-44s %12s  %-28s %12s %8s %8s\n", "work", "library ms", "peer", "peer ms", "ratio", "goal");
}

Table::~Table()
{
    for (const std::string& note : m_notes)
        std::printf("  %s\n", note.c_str());
    std::fflush(stdout);
}

void Table::Row(const std::string& work, double librarySeconds, const std::string& peer, double peerSeconds,
                double goal)
{
    double ratio = peerSeconds > 0 ? librarySeconds / peerSeconds : 0.0;
    char goalText[32] = "-";
    if (goal > 0)
        std::snprintf(goalText, sizeof goalText, "%s%.2fx", ratio <= goal ? "<=" : "MISS ", goal);
    std::printf("  %-44s %12.3f  %-28s %12.3f %7.2fx %8s\n", work.c_str(), librarySeconds * 1e3, peer.c_str(),
                peerSeconds * 1e3, ratio, goalText);
    std::fflush(stdout);
    if (FILE* out = std::fopen("bench-results.tsv", "a")) {
        std::fprintf(out, "%s\t%s\t%.6f\t%s\t%.6f\t%.3f\t%.2f\n", m_title.c_str(), work.c_str(), librarySeconds,
                     peer.c_str(), peerSeconds, ratio, goal);
        std::fclose(out);
    }
}

void Table::Note(const std::string& text)
{
    m_notes.push_back(text);
}

}  // namespace qbench
