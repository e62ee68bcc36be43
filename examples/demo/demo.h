// The demo program: each family adds one section in a file of its own.
#ifndef QUORVEX_DEMO_H
#define QUORVEX_DEMO_H

// Registers a section; sections run in ascending order. A section's file is
// compiled with QUORVEX_DEMO_ORDER, the place of its family in the declared
// order of the families (cmake/QuorvexFamilies.cmake).
struct DemoSection {
    DemoSection(int order, const char* title, void (*run)());
};

#endif
