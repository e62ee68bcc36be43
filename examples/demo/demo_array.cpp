#include "demo.h"
#include "quorvex_array.h"

#include <cstdio>

static void Run()
{
    CIntArray numbers;
    for (int i = 0; i < 150; ++i)
        numbers.Append(i * i);
    std::printf("CIntArray: 150 appends, size %d, capacity %d, [12] = %d, [500] = %d\n", numbers.GetSize(),
                numbers.m_nCapacity, numbers[12], numbers[500]);

    CDoubleArray values;
    values.Append(0.5);
    values.Append(-2.25);
    std::printf("CDoubleArray: %g %g, outside %g\n", values[0], values[1], values[2]);

    int a = 1, b = 2, c = 3;
    CObjectArray objects;
    objects.Append(&a);
    objects.Append(&b);
    objects.Append(&c);
    objects.RemoveAt(0, 1);
    std::printf("CObjectArray after RemoveAt(0, 1): %d objects, first -> %d\n", objects.GetSize(),
                *static_cast<int*>(objects[0]));
}

static DemoSection section(QUORVEX_DEMO_ORDER, "array", &Run);
