#include "quorvex_system.h"

#include <cstring>

namespace {

// True when nCount bytes from nOffset lie within the first nSize bytes; the sum is
// formed in 64 bits so that it cannot wrap.
bool InRange(int nOffset, int nCount, int nSize)
{
    return nOffset >= 0 && nCount >= 0 &&
           static_cast<long long>(nOffset) + nCount <= static_cast<long long>(nSize);
}

}  // namespace

CSharedMemory::CSharedMemory() : m_hMapping(NULL), m_pView(NULL), m_nSize(0)
{
}

CSharedMemory::~CSharedMemory()
{
}

CSharedMemory& CSharedMemory::operator=(const CSharedMemory& other)
{
    m_hMapping = other.m_hMapping;
    m_pView = other.m_pView;
    m_nSize = other.m_nSize;
    return *this;
}

bool CSharedMemory::Create(const wchar_t* pszName, int nSize, void* hFile)
{
    m_pView = NULL;
    if (nSize < 0) {
        m_hMapping = NULL;
        return false;
    }
    m_hMapping = CreateFileMappingW(hFile, NULL, PAGE_READWRITE, 0, static_cast<DWORD>(nSize), pszName);
    if (!m_hMapping)
        return false;
    m_pView = MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<SIZE_T>(nSize));
    if (!m_pView) {
        CloseHandle(m_hMapping);
        m_hMapping = NULL;
    }
    m_nSize = nSize;
    return m_pView != NULL;
}

bool CSharedMemory::Open(const wchar_t* pszName)
{
    m_pView = NULL;
    m_hMapping = pszName ? OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, pszName) : NULL;
    if (!m_hMapping)
        return false;
    m_pView = MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!m_pView) {
        CloseHandle(m_hMapping);
        m_hMapping = NULL;
        return false;
    }
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(m_pView, &info, sizeof info) == sizeof info)
        m_nSize = static_cast<int>(info.RegionSize);
    return true;
}

void CSharedMemory::Close()
{
    UnmapViewOfFile(m_pView);
    CloseHandle(m_hMapping);
    m_hMapping = NULL;
    m_pView = NULL;
}

bool CSharedMemory::IsOpen()
{
    return m_hMapping != NULL && m_pView != NULL;
}

bool CSharedMemory::Write(void* pSource, int nOffset, int nCount)
{
    if (!m_pView || !InRange(nOffset, nCount, m_nSize))
        return false;
    if (pSource && nCount > 0)
        std::memcpy(static_cast<BYTE*>(m_pView) + nOffset, pSource, static_cast<size_t>(nCount));
    return true;
}

void* CSharedMemory::Read(int nOffset, int nCount)
{
    if (!m_pView || !InRange(nOffset, nCount, m_nSize))
        return NULL;
    return static_cast<BYTE*>(m_pView) + nOffset;
}
