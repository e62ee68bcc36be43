// The demo program: each family adds one section in a file of its own.
#ifndef QUORVEX_DEMO_H
#define QUORVEX_DEMO_H

// Registers a section; sections run in ascending order.
struct DemoSection {
    DemoSection(int order, const char* title, void (*run)());
};

#endif
