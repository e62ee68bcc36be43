#include "quorvex_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Five objects that the array points to but does not own.
struct Objects {
    int values[5] = {10, 11, 12, 13, 14};
    void* At(int i) { return &values[i]; }
};

TEST(ObjectArray, RemoveAt)
{
    struct Case {
        int index;
        int count;
        bool result;
        std::vector<int> left;  // indices into the five objects
    };
    const Case cases[] = {
        {1, 2, true, {0, 3, 4}},
        {3, 10, true, {0, 1, 2}},
        {5, 1, true, {0, 1, 2, 3, 4}},
        {6, 1, false, {0, 1, 2, 3, 4}},
        {-1, 1, false, {0, 1, 2, 3, 4}},
        {0, 0, true, {0, 1, 2, 3, 4}},
        {0, 5, true, {}},
        {0, INT_MAX, true, {}},
        {4, 1, true, {0, 1, 2, 3}},
        {INT_MIN, 1, false, {0, 1, 2, 3, 4}},
        // A negative count is refused.
        {1, -1, false, {0, 1, 2, 3, 4}},
        {0, INT_MIN, false, {0, 1, 2, 3, 4}},
    };
    Objects objects;
    for (const Case& c : cases) {
        CObjectArray a;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(a.Append(objects.At(i)));
        EXPECT_EQ(c.result, a.RemoveAt(c.index, c.count)) << c.index << " " << c.count;
        ASSERT_EQ(static_cast<int>(c.left.size()), a.GetSize()) << c.index << " " << c.count;
        for (size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ(objects.At(c.left[i]), a[static_cast<int>(i)]);
        EXPECT_EQ(100, a.m_nCapacity);
    }
    for (int value = 0; value < 5; ++value)
        EXPECT_EQ(10 + value, objects.values[value]);
}

// The elements after the removed ones move, and nothing past them: guards after
// a buffer filled to its capacity keep their values.
TEST(ObjectArray, RemoveAtMovesNoMoreThanTheElementsAfter)
{
    int values[20];
    int guards[8];
    void* storage[20 + 8];
    for (int i = 0; i < 20; ++i)
        storage[i] = &values[i];
    for (int i = 0; i < 8; ++i)
        storage[20 + i] = &guards[i];
    CObjectArray a;
    a.m_pElements = storage;
    a.m_nCount = a.m_nCapacity = 20;
    EXPECT_TRUE(a.RemoveAt(0, 1));
    ASSERT_EQ(19, a.GetSize());
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(&values[i + 1], a[i]) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(&guards[i], storage[20 + i]) << i;
    // The buffer is a local array, so it is detached before the destructor of the CObjectArray
    // runs.
    a.m_pElements = nullptr;
    a.m_nCount = a.m_nCapacity = 0;
}

TEST(ObjectArray, RemoveAtOnAnEmptyArray)
{
    CObjectArray a;
    // Index 0 equals the size here, so the call succeeds without any buffer.
    EXPECT_TRUE(a.RemoveAt(0, 3));
    EXPECT_FALSE(a.RemoveAt(1, 1));
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(nullptr, a.m_pElements);
}

TEST(ObjectArray, RemoveAtThenAppendReusesTheBuffer)
{
    Objects objects;
    CObjectArray a;
    for (int i = 0; i < 5; ++i)
        a.Append(objects.At(i));
    void** buffer = a.m_pElements;
    ASSERT_TRUE(a.RemoveAt(0, 2));
    ASSERT_TRUE(a.Append(objects.At(0)));
    EXPECT_EQ(buffer, a.m_pElements);
    const int expected[] = {2, 3, 4, 0};
    ASSERT_EQ(4, a.GetSize());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(objects.At(expected[i]), a.ElementAt(i));
}

}  // namespace
