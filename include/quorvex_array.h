/// @file quorvex_array.h
/// Growable arrays of fixed-width values: CIntArray, CDWordArray, CDoubleArray,
/// CLongLongArray and CObjectArray.
#ifndef QUORVEX_ARRAY_H
#define QUORVEX_ARRAY_H

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex_export.h"

#include <windows.h>

/// A growable array of 32-bit signed integers.
///
/// The elements live in one heap buffer that grows linearly by m_nGrowStep
/// slots (100 unless the host sets another positive step) whenever it is full,
/// and that is given back only when the array is destroyed. Reading outside the
/// array gives 0. Copies are independent. An exhausted heap passes
/// std::bad_alloc to the caller; the array is then unchanged.
/// CDWordArray, CDoubleArray, CLongLongArray and CObjectArray work the same way.
/// Growth copies every element, so an array that grows long wants a large step:
/// @snippet array.cpp CIntArray
class QUORVEX_API CIntArray {
public:
    /// Number of elements in use.
    int m_nCount;
    /// Number of element slots in the buffer; 0 until the first growth.
    int m_nCapacity;
    /// Slots added at each growth; 100 from the constructor, a host may set another positive step.
    /// @difference Arrays grow step
    /// - Contract: Left open whether a host may set it.
    /// - Quorvex: A host may set any positive step.
    /// - Why: Long arrays need large steps.
    /// - Host: Sets a large step for a long array: growth copies every element.
    int m_nGrowStep;
    /// The element buffer; null until the first growth.
    int* m_pElements;

    /// An empty array without a buffer, grow step 100.
    CIntArray();
    /// An independent copy of src (count, capacity, step and elements).
    /// @difference Arrays copy constructor
    /// - Contract: Not among the operations.
    /// - Quorvex: Offered: an independent copy.
    /// - Why: The compiler's own would share one buffer.
    /// - Host: Nothing.
    CIntArray(const CIntArray& src);
    /// Frees the buffer.
    ~CIntArray();
    /// Makes this array an independent copy of src; if the copy cannot be allocated, this array is left as it was.
    /// @difference Arrays assignment
    /// - Contract: Left open when the copy cannot be allocated.
    /// - Quorvex: `std::bad_alloc` with the target unchanged.
    /// - Why: Nothing half-done.
    /// - Host: Nothing.
    CIntArray& operator=(const CIntArray& src);
    /// The element at nIndex, or 0 outside 0 to m_nCount - 1.
    int operator[](int nIndex);
    /// The same as operator[].
    int ElementAt(int nIndex);
    /// Adds element at the end, growing by m_nGrowStep when full; false when it cannot (below).
    /// @difference Arrays `Append`
    /// - Contract: Grows by the step; fails only when no buffer comes.
    /// - Quorvex: Returns `false`, changing nothing, when the step is 0 or less or the grown capacity or its
    ///   size in bytes would overflow.
    /// - Why: An overflowed size would allocate too little.
    /// - Host: Checks the result of `Append`.
    bool Append(int element);
    /// The number of elements in use, m_nCount.
    int GetSize();
    /// Sets the count to 0, keeping the buffer; always true.
    bool RemoveAll();
};

/// A growable array of 32-bit values, passed and returned as int.
///
/// It works as CIntArray does (linear growth by m_nGrowStep, 0 outside the
/// array, independent copies, std::bad_alloc with the array unchanged).
class QUORVEX_API CDWordArray {
public:
    /// @copydoc CIntArray::m_nCount
    int m_nCount;
    /// @copydoc CIntArray::m_nCapacity
    int m_nCapacity;
    /// @copydoc CIntArray::m_nGrowStep
    int m_nGrowStep;
    /// @copydoc CIntArray::m_pElements
    DWORD* m_pElements;

    /// @copydoc CIntArray::CIntArray()
    CDWordArray();
    /// @copydoc CIntArray::CIntArray(const CIntArray&)
    CDWordArray(const CDWordArray& src);
    /// @copydoc CIntArray::~CIntArray()
    ~CDWordArray();
    /// @copydoc CIntArray::operator=(const CIntArray&)
    CDWordArray& operator=(const CDWordArray& src);
    /// @copydoc CIntArray::operator[](int)
    int operator[](int nIndex);
    /// @copydoc CIntArray::ElementAt(int)
    int ElementAt(int nIndex);
    /// @copydoc CIntArray::Append(int)
    bool Append(int element);
    /// @copydoc CIntArray::GetSize()
    int GetSize();
    /// @copydoc CIntArray::RemoveAll()
    bool RemoveAll();
};

/// A growable array of doubles.
///
/// It works as CIntArray does (linear growth by m_nGrowStep, 0.0 outside the
/// array, independent copies, std::bad_alloc with the array unchanged).
class QUORVEX_API CDoubleArray {
public:
    /// @copydoc CIntArray::m_nCount
    int m_nCount;
    /// @copydoc CIntArray::m_nCapacity
    int m_nCapacity;
    /// @copydoc CIntArray::m_nGrowStep
    int m_nGrowStep;
    /// @copydoc CIntArray::m_pElements
    double* m_pElements;

    /// @copydoc CIntArray::CIntArray()
    CDoubleArray();
    /// @copydoc CIntArray::CIntArray(const CIntArray&)
    CDoubleArray(const CDoubleArray& src);
    /// @copydoc CIntArray::~CIntArray()
    ~CDoubleArray();
    /// @copydoc CIntArray::operator=(const CIntArray&)
    CDoubleArray& operator=(const CDoubleArray& src);
    /// The element at nIndex, or 0.0 outside 0 to m_nCount - 1.
    double operator[](int nIndex);
    /// @copydoc CIntArray::ElementAt(int)
    double ElementAt(int nIndex);
    /// @copydoc CIntArray::Append(int)
    bool Append(double element);
    /// @copydoc CIntArray::GetSize()
    int GetSize();
    /// @copydoc CIntArray::RemoveAll()
    bool RemoveAll();
};

/// A growable array of 64-bit signed integers.
///
/// It works as CIntArray does (linear growth by m_nGrowStep, 0 outside the
/// array, independent copies, std::bad_alloc with the array unchanged).
class QUORVEX_API CLongLongArray {
public:
    /// @copydoc CIntArray::m_nCount
    int m_nCount;
    /// @copydoc CIntArray::m_nCapacity
    int m_nCapacity;
    /// @copydoc CIntArray::m_nGrowStep
    int m_nGrowStep;
    /// @copydoc CIntArray::m_pElements
    __int64* m_pElements;

    /// @copydoc CIntArray::CIntArray()
    CLongLongArray();
    /// @copydoc CIntArray::CIntArray(const CIntArray&)
    CLongLongArray(const CLongLongArray& src);
    /// @copydoc CIntArray::~CIntArray()
    ~CLongLongArray();
    /// @copydoc CIntArray::operator=(const CIntArray&)
    CLongLongArray& operator=(const CLongLongArray& src);
    /// @copydoc CIntArray::operator[](int)
    __int64 operator[](int nIndex);
    /// @copydoc CIntArray::ElementAt(int)
    __int64 ElementAt(int nIndex);
    /// @copydoc CIntArray::Append(int)
    bool Append(__int64 element);
    /// @copydoc CIntArray::GetSize()
    int GetSize();
    /// @copydoc CIntArray::RemoveAll()
    bool RemoveAll();
};

/// A growable array of untyped pointers; it owns nothing they point to.
///
/// It works as CIntArray does (linear growth by m_nGrowStep, null outside the
/// array, independent copies of the pointers, std::bad_alloc with the array
/// unchanged), and can also remove pointers from the middle:
/// @snippet array.cpp CObjectArray
class QUORVEX_API CObjectArray {
public:
    /// @copydoc CIntArray::m_nCount
    int m_nCount;
    /// @copydoc CIntArray::m_nCapacity
    int m_nCapacity;
    /// @copydoc CIntArray::m_nGrowStep
    int m_nGrowStep;
    /// @copydoc CIntArray::m_pElements
    void** m_pElements;

    /// @copydoc CIntArray::CIntArray()
    CObjectArray();
    /// An independent copy of src (count, capacity, step and pointers; not the objects behind them).
    CObjectArray(const CObjectArray& src);
    /// Frees the buffer, never the objects behind the pointers.
    ~CObjectArray();
    /// @copydoc CIntArray::operator=(const CIntArray&)
    CObjectArray& operator=(const CObjectArray& src);
    /// The pointer at nIndex, or null outside 0 to m_nCount - 1.
    void* operator[](int nIndex);
    /// @copydoc CIntArray::ElementAt(int)
    void* ElementAt(int nIndex);
    /// @copydoc CIntArray::Append(int)
    bool Append(void* element);
    /// @copydoc CIntArray::GetSize()
    int GetSize();
    /// @copydoc CIntArray::RemoveAll()
    bool RemoveAll();
    /// Removes up to nRemove pointers from nIndex on, keeping the order of the rest; false (nothing changed)
    /// when nIndex is below 0 or above the count, or nRemove is negative.
    /// @difference `CObjectArray::RemoveAt` negative count
    /// - Contract: Left open.
    /// - Quorvex: Returns `false` and changes nothing.
    /// - Why: A negative run is a caller's error.
    /// - Host: Checks the result.
    bool RemoveAt(int nIndex, int nRemove);
};

#pragma pack(pop)

#endif
