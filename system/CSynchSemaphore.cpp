#include "quorvex_system.h"

#include "handle_ops.h"

CSynchSemaphore::CSynchSemaphore() : m_hObject(nullptr) {}

CSynchSemaphore::~CSynchSemaphore() {}

CSynchSemaphore& CSynchSemaphore::operator=(const CSynchSemaphore& other)
{
    m_hObject = other.m_hObject;
    return *this;
}

bool CSynchSemaphore::Create(int nInitialCount, int nMaximumCount, const wchar_t* pszName)
{
    handle_ops::Close<CSynchSemaphore>(m_hObject);
    // The system refuses a maximum below 1 or an initial count outside 0 to the maximum, and
    // IsOpen then gives false.
    m_hObject = CreateSemaphoreW(nullptr, nInitialCount, nMaximumCount, pszName);
    return IsOpen();
}

bool CSynchSemaphore::Open(const wchar_t* pszName)
{
    m_hObject = pszName ? OpenSemaphoreW(SYNCHRONIZE, FALSE, pszName) : nullptr;
    return IsOpen();
}

void CSynchSemaphore::Close()
{
    handle_ops::Close<CSynchSemaphore>(m_hObject);
}

bool CSynchSemaphore::IsOpen()
{
    return handle_ops::IsHeld<CSynchSemaphore>(m_hObject);
}

bool CSynchSemaphore::Release()
{
    LONG lPreviousCount = 0;
    // A release that would pass the maximum fails and leaves the count unchanged.
    return IsOpen() && ReleaseSemaphore(m_hObject, 1, &lPreviousCount);
}

bool CSynchSemaphore::WaitOne(unsigned long dwTimeout)
{
    return IsOpen() && WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0;
}
