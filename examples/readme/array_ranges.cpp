#include "quorvex/array.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>
#if QUORVEX_HAS_SPAN
#include <span>
#endif

int main()
{
    CIntArray numbers;
    for (int n : {5, 3, 9, 1})
        numbers.Append(n);
    // [ranges]
    int sum = 0;
    for (int n : numbers)  // range-for over the elements
        sum += n;
    std::sort(begin(numbers), end(numbers));  // 1 3 5 9, found by argument-dependent lookup
    int odd = static_cast<int>(std::count_if(begin(numbers), end(numbers), [](int n) { return n % 2 != 0; }));
    // [ranges]
    int largest = numbers[3];
#if QUORVEX_HAS_SPAN
    // [span]
    std::span<int> view = quorvex::span(numbers);  // C++20: valid until the array grows or goes
    largest = view.back();
    // [span]
#endif
    std::printf("sum=%d odd=%d largest=%d\n", sum, odd, largest);
    return sum == 18 && odd == 4 && largest == 9 ? 0 : 1;
}
