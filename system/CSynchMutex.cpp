#include "quorvex_system.h"

#include "handle_ops.h"

CSynchMutex::CSynchMutex() : m_hObject(nullptr) {}

CSynchMutex::CSynchMutex(bool bInitialOwner, const wchar_t* pszName)
    : m_hObject(CreateMutexW(nullptr, bInitialOwner ? TRUE : FALSE, pszName))
{
}

CSynchMutex::~CSynchMutex() {}

CSynchMutex& CSynchMutex::operator=(const CSynchMutex& other)
{
    m_hObject = other.m_hObject;
    return *this;
}

bool CSynchMutex::Create(bool bInitialOwner, const wchar_t* pszName)
{
    handle_ops::Close<CSynchMutex>(m_hObject);
    // When a mutex of that name already exists, the system opens it and ignores bInitialOwner.
    m_hObject = CreateMutexW(nullptr, bInitialOwner ? TRUE : FALSE, pszName);
    return IsOpen();
}

bool CSynchMutex::Open(const wchar_t* pszName)
{
    m_hObject = pszName ? OpenMutexW(SYNCHRONIZE, FALSE, pszName) : nullptr;
    return IsOpen();
}

void CSynchMutex::Close()
{
    handle_ops::Close<CSynchMutex>(m_hObject);
}

bool CSynchMutex::IsOpen()
{
    return handle_ops::IsHeld<CSynchMutex>(m_hObject);
}

bool CSynchMutex::Release()
{
    // ReleaseMutex fails unless the calling thread owns the mutex, so the release belongs on the
    // thread that waited.
    return IsOpen() && ReleaseMutex(m_hObject);
}

bool CSynchMutex::WaitOne(unsigned long dwTimeout)
{
    return IsOpen() && WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0;
}
