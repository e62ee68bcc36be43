#include "quorvex_array.h"

#include <cstdio>

int main()
{
    // [CIntArray]
    CIntArray numbers;
    numbers.m_nGrowStep = 10000;  // grows linearly: raise the step for long arrays
    for (int i = 0; i < 1000; ++i)
        numbers.Append(i * i);
    int inside = numbers[30];     // 900
    int outside = numbers[5000];  // reads outside the array give 0

    CIntArray copy(numbers);  // an independent copy
    numbers.RemoveAll();
    // [CIntArray]

    // [CObjectArray]
    int marker = 7;
    CObjectArray objects;  // untyped pointers, borrowed from the host
    objects.Append(&marker);
    objects.RemoveAt(0, 1);
    // [CObjectArray]

    std::printf("%d %d %d %d\n", inside, outside, copy.GetSize(), objects.GetSize());
    return inside == 900 && outside == 0 && copy.GetSize() == 1000 && objects.GetSize() == 0 ? 0 : 1;
}
