#include "quorvex_system.h"

CSynchMutex::CSynchMutex() : m_hObject(NULL)
{
}

CSynchMutex::CSynchMutex(bool bInitialOwner, const wchar_t* pszName)
    : m_hObject(CreateMutexW(NULL, bInitialOwner ? TRUE : FALSE, pszName))
{
}

CSynchMutex::~CSynchMutex()
{
}

CSynchMutex& CSynchMutex::operator=(const CSynchMutex& other)
{
    m_hObject = other.m_hObject;
    return *this;
}

bool CSynchMutex::Create(bool bInitialOwner, const wchar_t* pszName)
{
    if (m_hObject)
        CloseHandle(m_hObject);
    m_hObject = CreateMutexW(NULL, bInitialOwner ? TRUE : FALSE, pszName);
    return m_hObject != NULL;
}

bool CSynchMutex::Open(const wchar_t* pszName)
{
    m_hObject = pszName ? OpenMutexW(SYNCHRONIZE, FALSE, pszName) : NULL;
    return m_hObject != NULL;
}

void CSynchMutex::Close()
{
    CloseHandle(m_hObject);
    m_hObject = NULL;
}

bool CSynchMutex::IsOpen()
{
    return m_hObject != NULL;
}

bool CSynchMutex::Release()
{
    return m_hObject && ReleaseMutex(m_hObject);
}

bool CSynchMutex::WaitOne(unsigned long dwTimeout)
{
    return m_hObject && WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0;
}
