/*
 * Assigning a file status copies its three times and its size.
 */
#include "quorvex_system.h"

CFileStatusX& CFileStatusX::operator=(const CFileStatusX& other)
{
    m_ftCreation = other.m_ftCreation;
    m_ftLastWrite = other.m_ftLastWrite;
    m_ftLastAccess = other.m_ftLastAccess;
    m_dwSize = other.m_dwSize;
    return *this;
}
