// The algorithms that the five typed arrays share. Each works on the four
// fields of the array it is given; the element type is that of m_pElements.
#ifndef QUORVEX_ARRAY_OPS_H
#define QUORVEX_ARRAY_OPS_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace array_ops {

template <class A>
using Element = std::remove_pointer_t<decltype(A::m_pElements)>;

template <class A>
void Init(A& a)
{
    a.m_nCount = 0;
    a.m_nCapacity = 0;
    a.m_nGrowStep = 100;
    a.m_pElements = nullptr;
}

// src's count, capacity and step with a buffer of its own; a is left as it
// was when that buffer cannot be allocated.
template <class A>
void Assign(A& a, const A& src)
{
    if (&a == &src)
        return;
    Element<A>* elements = nullptr;
    if (src.m_pElements && src.m_nCapacity > 0) {
        elements = new Element<A>[src.m_nCapacity];
        if (src.m_nCount > 0)
            std::memcpy(elements, src.m_pElements, src.m_nCount * sizeof(Element<A>));
    }
    delete[] a.m_pElements;
    a.m_pElements = elements;
    a.m_nCount = src.m_nCount;
    a.m_nCapacity = src.m_nCapacity;
    a.m_nGrowStep = src.m_nGrowStep;
}

template <class A>
Element<A> At(const A& a, int nIndex)
{
    return nIndex >= 0 && nIndex < a.m_nCount ? a.m_pElements[nIndex] : Element<A>();
}

// One linear growth by m_nGrowStep; false, with nothing changed, when the step
// is not positive or the new capacity or its byte size would overflow.
template <class A>
bool Grow(A& a)
{
    if (a.m_nGrowStep <= 0 || a.m_nGrowStep > INT_MAX - a.m_nCapacity)
        return false;
    const int capacity = a.m_nCapacity + a.m_nGrowStep;
    if (static_cast<std::size_t>(capacity) > SIZE_MAX / sizeof(Element<A>))
        return false;
    Element<A>* elements = new Element<A>[capacity];
    if (a.m_nCapacity > 0)
        std::memcpy(elements, a.m_pElements, a.m_nCapacity * sizeof(Element<A>));
    delete[] a.m_pElements;
    a.m_pElements = elements;
    a.m_nCapacity = capacity;
    return true;
}

template <class A>
bool Append(A& a, Element<A> element)
{
    if (a.m_nCount >= a.m_nCapacity && !Grow(a))
        return false;
    a.m_pElements[a.m_nCount++] = element;
    return true;
}

}  // namespace array_ops

#endif
