#include "quorvex_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <type_traits>
#include <vector>

namespace {

// What the typed suite needs to know of each array: the type its members take
// and return, the zero it reads outside, and distinct sample values.
template <class A, class T>
struct Traits {
    using Array = A;
    using Value = T;
};

int IntSample(int i)
{
    static const int edges[] = {INT_MIN, INT_MAX, -1, 0};
    return i < 4 ? edges[i] : i * 7919 - 40000;
}

double DoubleSample(int i)
{
    static const double edges[] = {-0.0, std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::max(), -1e-300};
    // Sample 8 is 3.0 - 3.0, a positive zero, which only a comparison of bits tells from sample 0,
    // the negative zero.
    return i < 4 ? edges[i] : i * 0.375 - 3.0;  // exact in binary
}

__int64 LongLongSample(int i)
{
    static const __int64 edges[] = {LLONG_MIN, LLONG_MAX, -1, 0x123456789ABCDEF0LL};
    // The factor puts i in both 32-bit halves before the sign is applied: sample 4 is
    // -0x400000004, so an element cut to 32 bits would not match.
    return i < 4 ? edges[i] : static_cast<__int64>(i) * -0x100000001LL;
}

void* PointerSample(int i)
{
    // These addresses are only compared, never followed; none is null, so a sample cannot pass for
    // the zero read outside an array.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x10000 + 16 * i));
}

template <class T>
T Sample(int i);
template <>
int Sample<int>(int i)
{
    return IntSample(i);
}
template <>
double Sample<double>(int i)
{
    return DoubleSample(i);
}
template <>
__int64 Sample<__int64>(int i)
{
    return LongLongSample(i);
}
template <>
void* Sample<void*>(int i)
{
    return PointerSample(i);
}

// Values compared bit for bit, so that -0.0 and 0.0 differ.
template <class T>
bool Same(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class P>
class TypedArray : public ::testing::Test {
protected:
    using A = typename P::Array;
    using T = typename P::Value;

    // A failed ASSERT returns from this helper only; the calling test goes on with its next
    // statement.
    static void Fill(A& a, int n, int first = 0)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(a.Append(Sample<T>(first + i)));
    }

    static void ExpectElements(A& a, int n, int first = 0)
    {
        ASSERT_EQ(n, a.GetSize());
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(Same(Sample<T>(first + i), a[i])) << i;
            EXPECT_TRUE(Same(Sample<T>(first + i), a.ElementAt(i))) << i;
        }
    }
};

using ArrayTypes =
    ::testing::Types<Traits<CIntArray, int>, Traits<CDWordArray, int>, Traits<CDoubleArray, double>,
                     Traits<CLongLongArray, __int64>, Traits<CObjectArray, void*>>;
TYPED_TEST_SUITE(TypedArray, ArrayTypes);

TYPED_TEST(TypedArray, NewArrayHasNoBuffer)
{
    typename TestFixture::A a;
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(0, a.m_nCount);
    EXPECT_EQ(0, a.m_nCapacity);
    EXPECT_EQ(100, a.m_nGrowStep);
    EXPECT_EQ(nullptr, a.m_pElements);
    EXPECT_TRUE(Same(typename TestFixture::T(), a[0]));
}

// Capacity grows by the step of 100 and does not double: 100 appends fill the first buffer, the
// next makes it 200, and 251 elements need 300.
TYPED_TEST(TypedArray, GrowsLinearlyAndKeepsElements)
{
    typename TestFixture::A a;
    ASSERT_TRUE(a.Append(Sample<typename TestFixture::T>(0)));
    EXPECT_EQ(100, a.m_nCapacity);
    this->Fill(a, 99, 1);
    EXPECT_EQ(100, a.m_nCapacity);
    ASSERT_TRUE(a.Append(Sample<typename TestFixture::T>(100)));
    EXPECT_EQ(200, a.m_nCapacity);
    this->ExpectElements(a, 101);
    this->Fill(a, 150, 101);
    EXPECT_EQ(300, a.m_nCapacity);
    this->ExpectElements(a, 251);
}

TYPED_TEST(TypedArray, ReadsOutsideGiveZero)
{
    using T = typename TestFixture::T;
    typename TestFixture::A a;
    this->Fill(a, 3);
    // With 3 elements in a buffer of 100, indexes 3 and 4 are allocated but unused, 100 is the
    // first beyond the buffer, and the int limits would expose wrapping index arithmetic.
    for (int index : {-1, 3, 4, 100, INT_MIN, INT_MAX}) {
        EXPECT_TRUE(Same(T(), a[index])) << index;
        EXPECT_TRUE(Same(T(), a.ElementAt(index))) << index;
    }
    this->ExpectElements(a, 3);
}

TYPED_TEST(TypedArray, RemoveAllKeepsTheBuffer)
{
    using T = typename TestFixture::T;
    typename TestFixture::A a;
    this->Fill(a, 150);
    // The address is kept to show that the append after RemoveAll writes into the same buffer and
    // allocates no other.
    auto* buffer = a.m_pElements;
    EXPECT_TRUE(a.RemoveAll());
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(200, a.m_nCapacity);
    EXPECT_TRUE(Same(T(), a[0]));
    ASSERT_TRUE(a.Append(Sample<T>(7)));
    EXPECT_EQ(buffer, a.m_pElements);
    EXPECT_TRUE(Same(Sample<T>(7), a[0]));
    EXPECT_EQ(1, a.GetSize());
    EXPECT_TRUE(a.RemoveAll());
    EXPECT_TRUE(a.RemoveAll());
}

TYPED_TEST(TypedArray, AssignmentAndCopyAreIndependent)
{
    using A = typename TestFixture::A;
    // The source lives on the heap so that it can be deleted before the copies are checked.
    A* b = new A;
    b->m_nGrowStep = 30;
    this->Fill(*b, 40);

    A assigned;
    assigned = *b;
    A copied(*b);
    for (A* a : {&assigned, &copied}) {
        EXPECT_EQ(40, a->m_nCount);
        // 40 elements at a step of 30 take two growths, giving 60; a copy takes over that capacity
        // and is not trimmed to its count.
        EXPECT_EQ(60, a->m_nCapacity);
        EXPECT_EQ(30, a->m_nGrowStep);
        EXPECT_NE(b->m_pElements, a->m_pElements);
    }
    // The source now outgrows its buffer, is emptied, refilled and deleted; a copy that still used
    // its memory would show changed elements.
    this->Fill(*b, 100, 500);
    b->RemoveAll();
    this->Fill(*b, 5, 900);
    delete b;
    this->ExpectElements(assigned, 40);
    this->ExpectElements(copied, 40);

    A& self = assigned;
    // Freeing the old buffer before copying from it would lose the elements here.
    assigned = self;
    this->ExpectElements(assigned, 40);

    A empty;
    // Assigning an array without a buffer drops the target's buffer too, unlike RemoveAll, which
    // keeps it.
    assigned = empty;
    EXPECT_EQ(0, assigned.GetSize());
    EXPECT_EQ(0, assigned.m_nCapacity);
    EXPECT_EQ(nullptr, assigned.m_pElements);
    A copiedEmpty(empty);
    EXPECT_EQ(nullptr, copiedEmpty.m_pElements);
    this->Fill(copiedEmpty, 3);
    this->ExpectElements(copiedEmpty, 3);

    // One element is copied too, from a buffer of one element.
    A one;
    one.m_nGrowStep = 1;
    this->Fill(one, 1, 7);
    A copiedOne(one);
    EXPECT_EQ(1, copiedOne.m_nCapacity);
    this->ExpectElements(copiedOne, 1, 7);

    // An emptied array keeps its buffer, and so does its copy: a buffer of its own.
    copiedEmpty.RemoveAll();
    A copiedEmptied(copiedEmpty);
    EXPECT_EQ(0, copiedEmptied.GetSize());
    EXPECT_EQ(100, copiedEmptied.m_nCapacity);
    EXPECT_NE(nullptr, copiedEmptied.m_pElements);
    EXPECT_NE(copiedEmpty.m_pElements, copiedEmptied.m_pElements);

    // A buffer without capacity (fields set by the host) is not copied.
    A hostSet;
    // The element type is taken from the field because it may differ from the type that Append
    // takes.
    std::remove_pointer_t<decltype(hostSet.m_pElements)> slot{};
    hostSet.m_pElements = &slot;
    A copiedHostSet(hostSet);
    EXPECT_EQ(nullptr, copiedHostSet.m_pElements);
    EXPECT_EQ(0, copiedHostSet.m_nCapacity);
    hostSet.m_pElements = nullptr;
}

TYPED_TEST(TypedArray, HostSetStep)
{
    // A step of 1 grows by one element at every append.
    typename TestFixture::A one;
    one.m_nGrowStep = 1;
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(one.Append(Sample<typename TestFixture::T>(n - 1)));
        EXPECT_EQ(n, one.m_nCapacity);
    }
    this->ExpectElements(one, 3);

    typename TestFixture::A a;
    a.m_nGrowStep = 7;
    this->Fill(a, 8);
    EXPECT_EQ(14, a.m_nCapacity);
    this->ExpectElements(a, 8);

    // A step of 0 or less cannot grow: false, nothing changed.
    for (int step : {0, -1, INT_MIN}) {
        typename TestFixture::A b;
        b.m_nGrowStep = step;
        EXPECT_FALSE(b.Append(Sample<typename TestFixture::T>(1)));
        EXPECT_EQ(0, b.GetSize());
        EXPECT_EQ(0, b.m_nCapacity);
        EXPECT_EQ(nullptr, b.m_pElements);
    }
    a.m_nGrowStep = 0;
    // Six appends still fit the capacity of 14, so the step of 0 does not matter until the next
    // one has to grow.
    this->Fill(a, 6, 8);
    EXPECT_FALSE(a.Append(Sample<typename TestFixture::T>(0)));
    this->ExpectElements(a, 14);
    EXPECT_EQ(14, a.m_nCapacity);
}

TYPED_TEST(TypedArray, GrowthThatWouldOverflowFails)
{
    using T = typename TestFixture::T;
    // Fields as they would stand after that many appends; the buffer is never
    // touched because the growth is refused first.
    struct Case {
        int capacity;
        int step;
    };
    const Case cases[] = {{INT_MAX - 50, 100}, {1, INT_MAX}, {0x40000000, 100}};
    for (const Case& c : cases) {
        typename TestFixture::A a;
        std::remove_pointer_t<decltype(a.m_pElements)> slot{};
        a.m_nCount = a.m_nCapacity = c.capacity;
        a.m_nGrowStep = c.step;
        a.m_pElements = &slot;
        EXPECT_FALSE(a.Append(Sample<T>(1))) << c.capacity << " " << c.step;
        EXPECT_EQ(c.capacity, a.m_nCount);
        EXPECT_EQ(c.capacity, a.m_nCapacity);
        EXPECT_EQ(&slot, a.m_pElements);
        EXPECT_TRUE(Same(decltype(slot){}, slot));
        a.m_nCount = a.m_nCapacity = 0;
        a.m_pElements = nullptr;
    }
}

// The largest capacity whose size in bytes still fits size_t is no overflow: it
// is asked of the heap, which cannot give it in this address space.
TYPED_TEST(TypedArray, LargestGrowthIsAskedOfTheHeap)
{
    using T = typename TestFixture::T;
    typename TestFixture::A a;
    std::remove_pointer_t<decltype(a.m_pElements)> slot{};
    // The default step of 100 brings the capacity to exactly SIZE_MAX / sizeof slot. With 4-byte
    // elements and a 32-bit size_t that is 0x3FFFFFFF elements, or 0xFFFFFFFC bytes.
    a.m_nCount = a.m_nCapacity = static_cast<int>(SIZE_MAX / sizeof slot) - 100;
    a.m_pElements = &slot;
    // A growth that the heap cannot meet throws, whereas one refused for overflow returns false;
    // both leave the fields as they were.
    EXPECT_THROW(a.Append(Sample<T>(1)), std::bad_alloc);
    EXPECT_EQ(static_cast<int>(SIZE_MAX / sizeof slot) - 100, a.m_nCapacity);
    EXPECT_EQ(a.m_nCapacity, a.m_nCount);
    EXPECT_EQ(&slot, a.m_pElements);
    a.m_nCount = a.m_nCapacity = 0;
    a.m_pElements = nullptr;
}

// A buffer of megabytes lies in a block of its own at the end of its pages: a
// growth by one element copies exactly the elements there, and no byte beyond.
TYPED_TEST(TypedArray, GrowthOfALargeBufferByOneElement)
{
    const int n = 300000;
    typename TestFixture::A a;
    // A step of n makes the first append allocate the whole buffer, so it is exactly full when the
    // step becomes 1.
    a.m_nGrowStep = n;
    this->Fill(a, n);
    ASSERT_EQ(n, a.m_nCapacity);
    a.m_nGrowStep = 1;
    ASSERT_TRUE(a.Append(Sample<typename TestFixture::T>(n)));
    EXPECT_EQ(n + 1, a.m_nCapacity);
    this->ExpectElements(a, n + 1);
}

TYPED_TEST(TypedArray, RandomOperationsAgreeWithAVector)
{
    using T = typename TestFixture::T;
    // The fixed seed repeats the same operations on every run, so a failure at a given i can be
    // reproduced.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> operation(0, 99);
    typename TestFixture::A a;
    std::vector<T> model;
    for (int i = 0; i < 3000; ++i) {
        const int op = operation(random);
        // About 70 in 100 operations append, 2 clear and 28 read, so the array usually grows past
        // several steps between clears.
        if (op < 70) {
            ASSERT_TRUE(a.Append(Sample<T>(i)));
            model.push_back(Sample<T>(i));
        } else if (op < 72) {
            a.RemoveAll();
            model.clear();
        } else {
            // The index runs from -1 to size + 1, which includes one place before the elements and
            // two after; an empty array gets -1, 0 or 1.
            const int index = static_cast<int>(random() % (model.size() + 3)) - 1;
            const bool inside = index >= 0 && index < static_cast<int>(model.size());
            ASSERT_TRUE(Same(inside ? model[index] : T(), a[index])) << i;
        }
        ASSERT_EQ(static_cast<int>(model.size()), a.GetSize());
        ASSERT_GE(a.m_nCapacity, a.m_nCount);
        // This holds after clears as well, because RemoveAll leaves the capacity alone and each
        // growth adds 100.
        ASSERT_EQ(0, a.m_nCapacity % 100);
    }
}

TEST(ArrayValues, DWordPassesIntAndStoresTheBits)
{
    CDWordArray a;
    ASSERT_TRUE(a.Append(-1));
    ASSERT_TRUE(a.Append(INT_MIN));
    // The fields show the stored bits as unsigned values, while the accessors below give the same
    // bits back as negative ints.
    EXPECT_EQ(0xFFFFFFFFu, a.m_pElements[0]);
    EXPECT_EQ(0x80000000u, a.m_pElements[1]);
    EXPECT_EQ(-1, a[0]);
    EXPECT_EQ(INT_MIN, a.ElementAt(1));
}

}  // namespace
