/*
 * Keeps 64-bit integers in an owned buffer whose copying, growth and bounds checks come from
 * array_ops.
 */
#include "quorvex_array.h"

#include "array_ops.h"

CLongLongArray::CLongLongArray()
{
    array_ops::Init(*this);
}

CLongLongArray::CLongLongArray(const CLongLongArray& src)
{
    array_ops::Init(*this);
    array_ops::Assign(*this, src);
}

CLongLongArray::~CLongLongArray()
{
    delete[] m_pElements;
}

CLongLongArray& CLongLongArray::operator=(const CLongLongArray& src)
{
    array_ops::Assign(*this, src);
    return *this;
}

__int64 CLongLongArray::operator[](int nIndex)
{
    return array_ops::At(*this, nIndex);
}

__int64 CLongLongArray::ElementAt(int nIndex)
{
    return array_ops::At(*this, nIndex);
}

bool CLongLongArray::Append(__int64 element)
{
    // With the step of 100 set by Init, the first append allocates 100 slots and the 101st moves
    // to 200. False means the element was not stored.
    return array_ops::Append(*this, element);
}

int CLongLongArray::GetSize()
{
    return m_nCount;
}

bool CLongLongArray::RemoveAll()
{
    m_nCount = 0;
    return true;
}
