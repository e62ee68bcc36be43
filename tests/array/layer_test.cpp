// The arrays' layer: the five arrays as ranges for range-for, the standard
// algorithms and std::span, against a std::vector of the same elements.
#include "quorvex/array.hpp"
#include "test_support.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <ranges>
#include <span>
#include <vector>

static_assert(QUORVEX_HAS_SPAN, "the test programs are C++20 hosts, so they reach the layer's C++20 parts");
static_assert(std::ranges::contiguous_range<CDoubleArray> && std::ranges::sized_range<CObjectArray>);
static_assert(!quorvex::is_array_v<const CIntArray> && !quorvex::is_array_v<int>);

namespace {

// The i-th test value of each element type: distinct and out of order.
template <class T>
T Value(int i)
{
    const int mixed = (i * 37) % 101 - 50;
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<std::uintptr_t>(0x10000 + (mixed + 50) * 16));
    else
        return static_cast<T>(mixed);
}

template <class Array>
class LayerArrayRanges : public ::testing::Test {
};
using Arrays = ::testing::Types<CIntArray, CDWordArray, CDoubleArray, CLongLongArray, CObjectArray>;
TYPED_TEST_SUITE(LayerArrayRanges, Arrays);

TYPED_TEST(LayerArrayRanges, RangeForAlgorithmsAndSpans)
{
    using Element = quorvex::element_t<TypeParam>;
    TypeParam array;
    EXPECT_EQ(begin(array), end(array));  // empty, before any buffer
    EXPECT_TRUE(quorvex::span(array).empty());
    std::vector<Element> model;
    for (int i = 0; i < 250; ++i) {  // past two growths
        ASSERT_TRUE(array.Append(Value<Element>(i)));
        model.push_back(Value<Element>(i));
    }

    std::vector<Element> seen;
    for (Element element : array)
        seen.push_back(element);
    EXPECT_EQ(model, seen);
    EXPECT_EQ(250, std::distance(begin(array), end(array)));

    // Changed through the range, read back through the module.
    std::sort(begin(array), end(array));
    std::sort(model.begin(), model.end());
    EXPECT_TRUE(std::equal(begin(array), end(array), model.begin(), model.end()));
    EXPECT_EQ(model.front(), array.ElementAt(0));
    EXPECT_EQ(model.back(), array.ElementAt(249));
    std::ranges::sort(array, std::greater<>());
    EXPECT_EQ(model.back(), array.ElementAt(0));
    EXPECT_EQ(model[125], *std::ranges::find(array, model[125]));

    const TypeParam& constant = array;
    const std::span<const Element> view = quorvex::span(constant);
    EXPECT_EQ(250u, view.size());
    EXPECT_EQ(array.m_pElements, view.data());
    std::span<Element> writable = quorvex::span(array);
    writable[3] = Value<Element>(1000);
    EXPECT_EQ(Value<Element>(1000), array.ElementAt(3));
    std::span<Element> implicit = array;  // a contiguous, sized range converts by itself
    EXPECT_EQ(writable.data(), implicit.data());
    EXPECT_EQ(std::count(begin(constant), end(constant), Value<Element>(1000)),
              std::ranges::count(view, Value<Element>(1000)));

    array.RemoveAll();
    EXPECT_EQ(begin(array), end(array));
    EXPECT_TRUE(std::ranges::empty(array));
}

TEST(LayerArrayRanges, NumericAlgorithms)
{
    CIntArray numbers;
    for (int i = 1; i <= 100; ++i)
        numbers.Append(i);
    EXPECT_EQ(5050, std::accumulate(begin(numbers), end(numbers), 0));
    std::vector<int> evens;
    std::ranges::copy_if(numbers, std::back_inserter(evens), [](int n) { return n % 2 == 0; });
    EXPECT_EQ(50u, evens.size());
    std::vector<int> squares(100);
    std::ranges::transform(numbers, squares.begin(), [](int n) { return n * n; });
    EXPECT_EQ(10000, *std::ranges::max_element(squares));
}

}  // namespace
