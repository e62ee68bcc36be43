#include "quorvex_system.h"

CSynchSemaphore::CSynchSemaphore() : m_hObject(NULL)
{
}

CSynchSemaphore::~CSynchSemaphore()
{
}

CSynchSemaphore& CSynchSemaphore::operator=(const CSynchSemaphore& other)
{
    m_hObject = other.m_hObject;
    return *this;
}

bool CSynchSemaphore::Create(int nInitialCount, int nMaximumCount, const wchar_t* pszName)
{
    if (m_hObject)
        CloseHandle(m_hObject);
    m_hObject = CreateSemaphoreW(NULL, nInitialCount, nMaximumCount, pszName);
    return m_hObject != NULL;
}

bool CSynchSemaphore::Open(const wchar_t* pszName)
{
    m_hObject = pszName ? OpenSemaphoreW(SYNCHRONIZE, FALSE, pszName) : NULL;
    return m_hObject != NULL;
}

void CSynchSemaphore::Close()
{
    CloseHandle(m_hObject);
    m_hObject = NULL;
}

bool CSynchSemaphore::IsOpen()
{
    return m_hObject != NULL;
}

bool CSynchSemaphore::Release()
{
    LONG lPreviousCount = 0;
    return ReleaseSemaphore(m_hObject, 1, &lPreviousCount) != FALSE;
}

bool CSynchSemaphore::WaitOne(unsigned long dwTimeout)
{
    return WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0;
}
