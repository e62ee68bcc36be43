/// @file quorvex_array.h
/// Growable arrays of fixed-width values.
///
/// Five unrelated classes share one design: the elements live in one heap
/// buffer that grows linearly by m_nGrowStep slots (100 unless the host sets
/// another positive step) whenever it is full, and that is given back only
/// when the array is destroyed. Reading outside the array gives zero.
/// @code
/// #include "quorvex_array.h"
/// CIntArray values;
/// values.Append(7);               // first growth: capacity 100
/// int first = values[0];          // 7
/// int outside = values[5];        // 0: outside the array
/// values.RemoveAll();             // count 0, buffer kept
/// @endcode
/// An exhausted heap passes std::bad_alloc to the caller; the array is then unchanged.
#ifndef QUORVEX_ARRAY_H
#define QUORVEX_ARRAY_H

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex_export.h"

#include <windows.h>

/// A growable array of 32-bit signed integers.
class QUORVEX_API CIntArray {
public:
    /// Number of elements in use.
    int m_nCount;
    /// Number of element slots in the buffer; 0 until the first growth.
    int m_nCapacity;
    /// Slots added at each growth; 100 from the constructor, a host may set another positive step.
    int m_nGrowStep;
    /// The element buffer; null until the first growth.
    int* m_pElements;

    /// An empty array without a buffer, grow step 100.
    CIntArray();
    /// An independent copy of src (count, capacity, step and elements).
    CIntArray(const CIntArray& src);
    /// Frees the buffer.
    ~CIntArray();
    /// Makes this array an independent copy of src; if the copy cannot be allocated, this array is left as it was.
    CIntArray& operator=(const CIntArray& src);
    /// The element at nIndex, or 0 outside 0 to m_nCount - 1.
    int operator[](int nIndex);
    /// The same as operator[].
    int ElementAt(int nIndex);
    /// Adds element at the end, growing by m_nGrowStep when full; false (nothing changed) when the step
    /// is 0 or less, or the grown capacity or its size in bytes would overflow.
    bool Append(int element);
    /// m_nCount.
    int GetSize();
    /// Sets the count to 0, keeping the buffer; always true.
    bool RemoveAll();
};

/// A growable array of 32-bit values, passed and returned as int.
class QUORVEX_API CDWordArray {
public:
    /// Number of elements in use.
    int m_nCount;
    /// Number of element slots in the buffer; 0 until the first growth.
    int m_nCapacity;
    /// Slots added at each growth; 100 from the constructor, a host may set another positive step.
    int m_nGrowStep;
    /// The element buffer; null until the first growth.
    DWORD* m_pElements;

    /// An empty array without a buffer, grow step 100.
    CDWordArray();
    /// An independent copy of src (count, capacity, step and elements).
    CDWordArray(const CDWordArray& src);
    /// Frees the buffer.
    ~CDWordArray();
    /// Makes this array an independent copy of src; if the copy cannot be allocated, this array is left as it was.
    CDWordArray& operator=(const CDWordArray& src);
    /// The element at nIndex, or 0 outside 0 to m_nCount - 1.
    int operator[](int nIndex);
    /// The same as operator[].
    int ElementAt(int nIndex);
    /// Adds element at the end, growing by m_nGrowStep when full; false (nothing changed) when the step
    /// is 0 or less, or the grown capacity or its size in bytes would overflow.
    bool Append(int element);
    /// m_nCount.
    int GetSize();
    /// Sets the count to 0, keeping the buffer; always true.
    bool RemoveAll();
};

/// A growable array of doubles.
class QUORVEX_API CDoubleArray {
public:
    /// Number of elements in use.
    int m_nCount;
    /// Number of element slots in the buffer; 0 until the first growth.
    int m_nCapacity;
    /// Slots added at each growth; 100 from the constructor, a host may set another positive step.
    int m_nGrowStep;
    /// The element buffer; null until the first growth.
    double* m_pElements;

    /// An empty array without a buffer, grow step 100.
    CDoubleArray();
    /// An independent copy of src (count, capacity, step and elements).
    CDoubleArray(const CDoubleArray& src);
    /// Frees the buffer.
    ~CDoubleArray();
    /// Makes this array an independent copy of src; if the copy cannot be allocated, this array is left as it was.
    CDoubleArray& operator=(const CDoubleArray& src);
    /// The element at nIndex, or 0.0 outside 0 to m_nCount - 1.
    double operator[](int nIndex);
    /// The same as operator[].
    double ElementAt(int nIndex);
    /// Adds element at the end, growing by m_nGrowStep when full; false (nothing changed) when the step
    /// is 0 or less, or the grown capacity or its size in bytes would overflow.
    bool Append(double element);
    /// m_nCount.
    int GetSize();
    /// Sets the count to 0, keeping the buffer; always true.
    bool RemoveAll();
};

/// A growable array of 64-bit signed integers.
class QUORVEX_API CLongLongArray {
public:
    /// Number of elements in use.
    int m_nCount;
    /// Number of element slots in the buffer; 0 until the first growth.
    int m_nCapacity;
    /// Slots added at each growth; 100 from the constructor, a host may set another positive step.
    int m_nGrowStep;
    /// The element buffer; null until the first growth.
    __int64* m_pElements;

    /// An empty array without a buffer, grow step 100.
    CLongLongArray();
    /// An independent copy of src (count, capacity, step and elements).
    CLongLongArray(const CLongLongArray& src);
    /// Frees the buffer.
    ~CLongLongArray();
    /// Makes this array an independent copy of src; if the copy cannot be allocated, this array is left as it was.
    CLongLongArray& operator=(const CLongLongArray& src);
    /// The element at nIndex, or 0 outside 0 to m_nCount - 1.
    __int64 operator[](int nIndex);
    /// The same as operator[].
    __int64 ElementAt(int nIndex);
    /// Adds element at the end, growing by m_nGrowStep when full; false (nothing changed) when the step
    /// is 0 or less, or the grown capacity or its size in bytes would overflow.
    bool Append(__int64 element);
    /// m_nCount.
    int GetSize();
    /// Sets the count to 0, keeping the buffer; always true.
    bool RemoveAll();
};

/// A growable array of untyped pointers; it owns nothing they point to.
class QUORVEX_API CObjectArray {
public:
    /// Number of elements in use.
    int m_nCount;
    /// Number of element slots in the buffer; 0 until the first growth.
    int m_nCapacity;
    /// Slots added at each growth; 100 from the constructor, a host may set another positive step.
    int m_nGrowStep;
    /// The element buffer; null until the first growth.
    void** m_pElements;

    /// An empty array without a buffer, grow step 100.
    CObjectArray();
    /// An independent copy of src (count, capacity, step and pointers; not the objects behind them).
    CObjectArray(const CObjectArray& src);
    /// Frees the buffer, never the objects behind the pointers.
    ~CObjectArray();
    /// Makes this array an independent copy of src; if the copy cannot be allocated, this array is left as it was.
    CObjectArray& operator=(const CObjectArray& src);
    /// The pointer at nIndex, or null outside 0 to m_nCount - 1.
    void* operator[](int nIndex);
    /// The same as operator[].
    void* ElementAt(int nIndex);
    /// Adds element at the end, growing by m_nGrowStep when full; false (nothing changed) when the step
    /// is 0 or less, or the grown capacity or its size in bytes would overflow.
    bool Append(void* element);
    /// m_nCount.
    int GetSize();
    /// Sets the count to 0, keeping the buffer; always true.
    bool RemoveAll();
    /// Removes up to nRemove pointers from nIndex on, keeping the order of the rest; false (nothing changed)
    /// when nIndex is below 0 or above the count, or nRemove is negative.
    bool RemoveAt(int nIndex, int nRemove);
};

#pragma pack(pop)

#endif
