/*
 * Stores ints as DWORDs in a growing buffer that the array owns, with the work done by array_ops.
 */
#include "quorvex_array.h"

#include "array_ops.h"

CDWordArray::CDWordArray()
{
    array_ops::Init(*this);
}

CDWordArray::CDWordArray(const CDWordArray& src)
{
    array_ops::Init(*this);
    array_ops::Assign(*this, src);
}

CDWordArray::~CDWordArray()
{
    delete[] m_pElements;
}

CDWordArray& CDWordArray::operator=(const CDWordArray& src)
{
    array_ops::Assign(*this, src);
    return *this;
}

int CDWordArray::operator[](int nIndex)
{
    // The cast brings the sign back: Append(-1) stores 0xFFFFFFFF, which is read here as -1. An
    // index out of range gives 0.
    return static_cast<int>(array_ops::At(*this, nIndex));
}

int CDWordArray::ElementAt(int nIndex)
{
    return static_cast<int>(array_ops::At(*this, nIndex));
}

bool CDWordArray::Append(int element)
{
    return array_ops::Append(*this, static_cast<DWORD>(element));
}

int CDWordArray::GetSize()
{
    return m_nCount;
}

bool CDWordArray::RemoveAll()
{
    m_nCount = 0;
    return true;
}
