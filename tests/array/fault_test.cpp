// Every allocation of growth, assignment and copy construction failed in turn,
// and growth and assignment past what the heap can give: std::bad_alloc reaches
// the caller and every array is as it was.
#include "quorvex_array.h"

#include "fault_sweep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using qtest::Fault;
using qtest::FaultRun;

// A distinct value for index i, through each class's own Append.
bool Put(CIntArray& a, int i)
{
    return a.Append(i * 7 + 1);
}
bool Put(CDWordArray& a, int i)
{
    return a.Append(i * 7 + 1);
}
bool Put(CDoubleArray& a, int i)
{
    return a.Append(i * 0.5 + 0.25);
}
bool Put(CLongLongArray& a, int i)
{
    return a.Append(i * 0x100000001LL);
}
bool Put(CObjectArray& a, int i)
{
    return a.Append(reinterpret_cast<void*>(0x10000 + 16 * i));
}

const char* Name(const CIntArray*)
{
    return "CIntArray";
}
const char* Name(const CDWordArray*)
{
    return "CDWordArray";
}
const char* Name(const CDoubleArray*)
{
    return "CDoubleArray";
}
const char* Name(const CLongLongArray*)
{
    return "CLongLongArray";
}
const char* Name(const CObjectArray*)
{
    return "CObjectArray";
}

// The four fields of an array and the bytes of its elements in use.
template <class A>
struct Snapshot {
    explicit Snapshot(const A& a)
        : count(a.m_nCount), capacity(a.m_nCapacity), step(a.m_nGrowStep), elements(a.m_pElements)
    {
        if (a.m_pElements && a.m_nCount > 0) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(a.m_pElements);
            bytes.assign(p, p + a.m_nCount * sizeof *a.m_pElements);
        }
    }
    // The same fields and elements, the buffer's address aside.
    bool SameContents(const Snapshot& other) const
    {
        return count == other.count && capacity == other.capacity && step == other.step && bytes == other.bytes;
    }
    bool operator==(const Snapshot& other) const { return SameContents(other) && elements == other.elements; }

    int count, capacity, step;
    const void* elements;
    std::vector<unsigned char> bytes;
};

template <class A>
void Fill(A& a, int n)
{
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(Put(a, i));
}

enum class Op {
    Append,
    Assign,
    Copy
};

struct Case {
    const char* name;
    Op op;
    int target;  // elements in the array that is appended to or assigned over
    int source;  // elements in the array that is assigned or copied
};

const Case kCases[] = {
    {"Append, first growth", Op::Append, 0, 0},        {"Append to a full array", Op::Append, 100, 0},
    {"assignment over elements", Op::Assign, 30, 250}, {"assignment over no buffer", Op::Assign, 0, 250},
    {"copy construction", Op::Copy, 0, 250},
};

template <class A>
void RunCase(const Case& c, FaultRun& run)
{
    A target;
    Fill(target, c.target);
    A source;
    source.m_nGrowStep = 60;
    Fill(source, c.source);
    const Snapshot<A> before(target);
    const Snapshot<A> sourceBefore(source);

    switch (c.op) {
    case Op::Append: {
        bool appended = false;
        const bool threw = run.Try([&] { appended = Put(target, c.target); });
        if (run.Failed()) {
            EXPECT_TRUE(threw);
            EXPECT_FALSE(appended);
            EXPECT_TRUE(before == Snapshot<A>(target));
        } else {
            EXPECT_FALSE(threw);
            EXPECT_TRUE(appended);
            A expected;
            Fill(expected, c.target + 1);
            EXPECT_TRUE(Snapshot<A>(expected).SameContents(Snapshot<A>(target)));
        }
        break;
    }
    case Op::Assign: {
        const bool threw = run.Try([&] { target = source; });
        EXPECT_EQ(run.Failed(), threw);
        if (run.Failed()) {
            EXPECT_TRUE(before == Snapshot<A>(target));
        } else {
            EXPECT_TRUE(sourceBefore.SameContents(Snapshot<A>(target)));
            EXPECT_NE(source.m_pElements, target.m_pElements);
        }
        break;
    }
    case Op::Copy: {
        // Built in place, so that the only allocations are the copy's own.
        alignas(A) unsigned char storage[sizeof(A)];
        A* copy = nullptr;
        const bool threw = run.Try([&] { copy = new (storage) A(source); });
        EXPECT_EQ(run.Failed(), threw);
        EXPECT_EQ(run.Failed(), copy == nullptr);
        if (copy) {
            EXPECT_TRUE(sourceBefore.SameContents(Snapshot<A>(*copy)));
            EXPECT_NE(source.m_pElements, copy->m_pElements);
            copy->~A();
        }
        break;
    }
    }
    EXPECT_TRUE(sourceBefore == Snapshot<A>(source));
}

template <class A>
class ArrayFaults : public ::testing::Test {
};

using Arrays = ::testing::Types<CIntArray, CDWordArray, CDoubleArray, CLongLongArray, CObjectArray>;
TYPED_TEST_SUITE(ArrayFaults, Arrays);

TYPED_TEST(ArrayFaults, FailedAllocationsLeaveEveryArrayAsItWas)
{
    qtest::SweepTable(Faults(Fault::Heap), kCases, RunCase<TypeParam>, Name(static_cast<TypeParam*>(nullptr)));
}

// Growth and assignment that ask the real heap for more than a 32-bit process can
// hold (about 3 GB) throw, and the array keeps its fields, buffer and elements.
TYPED_TEST(ArrayFaults, ExhaustedHeapLeavesTheArrayAsItWas)
{
    TypeParam a;
    const int huge = static_cast<int>(0xC0000000u / sizeof *a.m_pElements);
    Fill(a, 100);
    const Snapshot<TypeParam> before(a);
    a.m_nGrowStep = huge;
    EXPECT_THROW(Put(a, 100), std::bad_alloc);
    a.m_nGrowStep = before.step;
    EXPECT_TRUE(before == Snapshot<TypeParam>(a));

    // The source claims a capacity that cannot be allocated; its count is small.
    TypeParam src;
    Fill(src, 3);
    const int capacity = src.m_nCapacity;
    src.m_nCapacity = huge;
    EXPECT_THROW(a = src, std::bad_alloc);
    src.m_nCapacity = capacity;
    EXPECT_TRUE(before == Snapshot<TypeParam>(a));

    // Assigned to itself, the array allocates nothing: an allocation that would
    // fail does no harm, and the buffer stays.
    a.m_nCapacity = huge;
    const TypeParam& same = a;
    EXPECT_NO_THROW(a = same);
    a.m_nCapacity = before.capacity;
    EXPECT_TRUE(before == Snapshot<TypeParam>(a));
}

}  // namespace
