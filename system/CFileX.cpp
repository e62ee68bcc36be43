#include "quorvex_system.h"

#include "handle_ops.h"

namespace {

// A handle of this process's own that refers to the same open file, or
// INVALID_HANDLE_VALUE when there is none to duplicate.
HANDLE Duplicate(HANDLE hFile)
{
    HANDLE hCopy = INVALID_HANDLE_VALUE;
    if (handle_ops::IsHeld<CFileX>(hFile) && !DuplicateHandle(GetCurrentProcess(), hFile, GetCurrentProcess(),
                                                              &hCopy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        hCopy = INVALID_HANDLE_VALUE;
    return hCopy;
}

}  // namespace

CFileX::CFileX() : m_hFile(INVALID_HANDLE_VALUE) {}

CFileX::CFileX(const CFileX& other) : m_hFile(Duplicate(other.m_hFile)) {}

CFileX::~CFileX()
{
    Close();
}

CFileX& CFileX::operator=(const CFileX& other)
{
    // Duplicate before closing, so that a copy of our own handle value survives.
    if (this != &other)
        handle_ops::Replace<CFileX>(m_hFile, Duplicate(other.m_hFile));
    return *this;
}

void CFileX::Close()
{
    handle_ops::Close<CFileX>(m_hFile);
}

bool CFileX::Open(const wchar_t* pszFileName, OpenFlags nFlags)
{
    if (!pszFileName) {
        m_hFile = INVALID_HANDLE_VALUE;
        return false;
    }
    // CREATE_ALWAYS empties a file that already exists; OPEN_EXISTING fails when there is none.
    const DWORD dwDisposition = (nFlags & OpenCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
    m_hFile = CreateFileW(pszFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, dwDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that refuses writing may still open for reading, so true from Open does not promise
    // that Write will succeed.
    if (m_hFile == INVALID_HANDLE_VALUE && dwDisposition == OPEN_EXISTING) {
        const DWORD dwError = GetLastError();
        if (dwError == ERROR_ACCESS_DENIED || dwError == ERROR_SHARING_VIOLATION)
            m_hFile = CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return handle_ops::IsHeld<CFileX>(m_hFile);
}

long CFileX::Seek(long lDistance, SeekFlags nFrom)
{
    if (!handle_ops::IsHeld<CFileX>(m_hFile))
        return -1;
    DWORD dwMoveMethod = FILE_BEGIN;
    if (nFrom == SeekEnd)
        dwMoveMethod = FILE_END;
    else if (nFrom == SeekCurrent)
        dwMoveMethod = FILE_CURRENT;
    // Without a high part the move is a signed 32-bit distance, and the failure value 0xFFFFFFFF
    // becomes -1, the same as for a closed object.
    return static_cast<long>(SetFilePointer(m_hFile, lDistance, nullptr, dwMoveMethod));
}

DWORD CFileX::Read(void* pBuffer, DWORD dwCount)
{
    if (!handle_ops::IsHeld<CFileX>(m_hFile))
        return 0;
    DWORD dwBytesRead = 0;
    // ReadFile zeroes the count before it starts, so a failure and the end of the file both give
    // 0.
    ReadFile(m_hFile, pBuffer, dwCount, &dwBytesRead, nullptr);
    return dwBytesRead;
}

bool CFileX::Write(const void* pBuffer, DWORD dwCount)
{
    if (!handle_ops::IsHeld<CFileX>(m_hFile))
        return false;
    DWORD dwBytesWritten = 0;
    return WriteFile(m_hFile, pBuffer, dwCount, &dwBytesWritten, nullptr) && dwBytesWritten == dwCount;
}

bool CFileX::FileExists(const wchar_t* pszName)
{
    return pszName && GetFileAttributesW(pszName) != INVALID_FILE_ATTRIBUTES;
}

bool CFileX::GetStatus(const wchar_t* pszName, CFileStatusX& status)
{
    if (!pszName)
        return false;
    WIN32_FIND_DATAW findData;
    HANDLE hFind = FindFirstFileW(pszName, &findData);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    FindClose(hFind);
    // A size of 5 GiB has high part 1 and low part 0x40000000; such files are refused before
    // status is touched.
    if (findData.nFileSizeHigh != 0)
        return false;
    // The find data keeps last access before last write; the record keeps them the other way.
    status.m_ftCreation = findData.ftCreationTime;
    status.m_ftLastWrite = findData.ftLastWriteTime;
    status.m_ftLastAccess = findData.ftLastAccessTime;
    status.m_dwSize = findData.nFileSizeLow;
    return true;
}

bool CFileX::SetStatus(const wchar_t* pszName, const CFileStatusX& status)
{
    if (!pszName)
        return false;
    HANDLE hFile = CreateFileW(pszName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    // SetFileTime takes last access before last write; the size in status is not applied.
    const bool bSet = SetFileTime(hFile, &status.m_ftCreation, &status.m_ftLastAccess, &status.m_ftLastWrite);
    CloseHandle(hFile);
    return bSet;
}
