/*
 * Keeps ints in a buffer that the array owns and that array_ops grows by a fixed step.
 */
#include "quorvex_array.h"

#include "array_ops.h"

CIntArray::CIntArray()
{
    array_ops::Init(*this);
}

CIntArray::CIntArray(const CIntArray& src)
{
    array_ops::Init(*this);
    array_ops::Assign(*this, src);
}

CIntArray::~CIntArray()
{
    delete[] m_pElements;
}

CIntArray& CIntArray::operator=(const CIntArray& src)
{
    array_ops::Assign(*this, src);
    return *this;
}

int CIntArray::operator[](int nIndex)
{
    return array_ops::At(*this, nIndex);
}

int CIntArray::ElementAt(int nIndex)
{
    return array_ops::At(*this, nIndex);
}

bool CIntArray::Append(int element)
{
    return array_ops::Append(*this, element);
}

int CIntArray::GetSize()
{
    return m_nCount;
}

bool CIntArray::RemoveAll()
{
    // Only the count falls. The buffer and its capacity stay, so later appends refill the same
    // memory.
    m_nCount = 0;
    return true;
}
