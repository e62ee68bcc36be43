/*
 * Collects the sections that static DemoSection objects register before main starts, then sorts a
 * copy by order and runs each.
 */
#include "demo.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Entry {
    int order;
    const char* title;
    void (*run)();
};

std::vector<Entry>& Sections()
{
    // Built on first use, so registration works whichever file's statics are initialized first.
    static std::vector<Entry> sections;
    return sections;
}

}  // namespace

DemoSection::DemoSection(int order, const char* title, void (*run)())
{
    Sections().push_back({order, title, run});
}

int main()
{
    std::vector<Entry> sections = Sections();
    std::sort(sections.begin(), sections.end(),
              [](const Entry& a, const Entry& b) { return a.order < b.order; });
    std::printf("Quorvex demo\n");
    for (const Entry& section : sections) {
        std::printf("\n== %s ==\n", section.title);
        section.run();
    }
    std::printf("\ndone\n");
    return 0;
}
