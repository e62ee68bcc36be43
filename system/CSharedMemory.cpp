#include "quorvex_system.h"

#include "handle_ops.h"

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

CSharedMemory::CSharedMemory() : m_hMapping(nullptr), m_pView(nullptr), m_nSize(0) {}

CSharedMemory::~CSharedMemory() {}

CSharedMemory& CSharedMemory::operator=(const CSharedMemory& other)
{
    m_hMapping = other.m_hMapping;
    m_pView = other.m_pView;
    m_nSize = other.m_nSize;
    return *this;
}

bool CSharedMemory::Create(const wchar_t* pszName, int nSize, void* hFile)
{
    m_pView = nullptr;
    if (nSize < 0) {
        m_hMapping = nullptr;
        return false;
    }
    m_hMapping = CreateFileMappingW(hFile, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(nSize), pszName);
    if (!m_hMapping)
        return false;
    m_pView = MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<SIZE_T>(nSize));
    if (!m_pView)
        handle_ops::Close<CSharedMemory>(m_hMapping);
    m_nSize = nSize;
    return m_pView != nullptr;
}

bool CSharedMemory::Open(const wchar_t* pszName)
{
    m_pView = nullptr;
    m_hMapping = pszName ? OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, pszName) : nullptr;
    if (!m_hMapping)
        return false;
    m_pView = MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!m_pView) {
        handle_ops::Close<CSharedMemory>(m_hMapping);
        return false;
    }
    // The view's size in whole pages; 0 when the system cannot tell, so that no
    // range passes rather than one measured against a former object's size.
    MEMORY_BASIC_INFORMATION info;
    m_nSize = VirtualQuery(m_pView, &info, sizeof info) == sizeof info ? static_cast<int>(info.RegionSize) : 0;
    return true;
}

void CSharedMemory::Close()
{
    if (m_pView)
        UnmapViewOfFile(m_pView);
    m_pView = nullptr;
    handle_ops::Close<CSharedMemory>(m_hMapping);
}

bool CSharedMemory::IsOpen()
{
    return handle_ops::IsHeld<CSharedMemory>(m_hMapping) && m_pView != nullptr;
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
        return nullptr;
    return static_cast<BYTE*>(m_pView) + nOffset;
}
