/*
 * Keeps doubles in an owned, growing buffer by passing itself to the shared array_ops templates.
 */
#include "quorvex_array.h"

#include "array_ops.h"

CDoubleArray::CDoubleArray()
{
    array_ops::Init(*this);
}

CDoubleArray::CDoubleArray(const CDoubleArray& src)
{
    // Assign frees the buffer it finds in the target, so m_pElements must already be null here
    // rather than uninitialised.
    array_ops::Init(*this);
    array_ops::Assign(*this, src);
}

CDoubleArray::~CDoubleArray()
{
    delete[] m_pElements;
}

CDoubleArray& CDoubleArray::operator=(const CDoubleArray& src)
{
    array_ops::Assign(*this, src);
    return *this;
}

double CDoubleArray::operator[](int nIndex)
{
    return array_ops::At(*this, nIndex);
}

double CDoubleArray::ElementAt(int nIndex)
{
    return array_ops::At(*this, nIndex);
}

bool CDoubleArray::Append(double element)
{
    return array_ops::Append(*this, element);
}

int CDoubleArray::GetSize()
{
    return m_nCount;
}

bool CDoubleArray::RemoveAll()
{
    m_nCount = 0;
    return true;
}
