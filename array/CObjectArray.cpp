/*
 * Holds raw pointers in an owned, growing buffer; copies of the array share the objects pointed
 * to, and the destructor frees the buffer alone.
 */
#include "quorvex_array.h"

#include "array_ops.h"

CObjectArray::CObjectArray()
{
    array_ops::Init(*this);
}

CObjectArray::CObjectArray(const CObjectArray& src)
{
    array_ops::Init(*this);
    array_ops::Assign(*this, src);
}

CObjectArray::~CObjectArray()
{
    delete[] m_pElements;
}

CObjectArray& CObjectArray::operator=(const CObjectArray& src)
{
    array_ops::Assign(*this, src);
    return *this;
}

void* CObjectArray::operator[](int nIndex)
{
    return array_ops::At(*this, nIndex);
}

void* CObjectArray::ElementAt(int nIndex)
{
    return array_ops::At(*this, nIndex);
}

bool CObjectArray::Append(void* element)
{
    return array_ops::Append(*this, element);
}

int CObjectArray::GetSize()
{
    return m_nCount;
}

bool CObjectArray::RemoveAll()
{
    m_nCount = 0;
    return true;
}

bool CObjectArray::RemoveAt(int nIndex, int nRemove)
{
    // An nIndex equal to the count passes: nothing is removed and the result is true.
    if (nIndex < 0 || nIndex > m_nCount || nRemove < 0)
        return false;
    const int available = m_nCount - nIndex;
    // Cuts nRemove to the tail: with 10 elements, nIndex 7 and nRemove 5, available is 3, so 3 go
    // and 7 stay.
    const int removed = nRemove < available ? nRemove : available;
    if (removed > 0) {
        // Source and target can overlap, which memmove allows.
        std::memmove(m_pElements + nIndex, m_pElements + nIndex + removed,
                     (available - removed) * sizeof(void*));
        m_nCount -= removed;
    }
    return true;
}
