#include "quorvex_system.h"

CSynchEvent::CSynchEvent() : m_hObject(NULL)
{
}

CSynchEvent::~CSynchEvent()
{
}

CSynchEvent& CSynchEvent::operator=(const CSynchEvent& other)
{
    if (this != &other) {
        m_hObject = other.m_hObject;
        CopyMemory(m_szName, other.m_szName, sizeof m_szName);
    }
    return *this;
}

bool CSynchEvent::Create(bool bManualReset, bool bInitialState, const wchar_t* pszName)
{
    if (pszName)
        lstrcpynW(m_szName, pszName, sizeof m_szName / sizeof m_szName[0]);
    if (m_hObject)
        CloseHandle(m_hObject);
    m_hObject = CreateEventW(NULL, bManualReset ? TRUE : FALSE, bInitialState ? TRUE : FALSE, pszName);
    return m_hObject != NULL;
}

bool CSynchEvent::Open(const wchar_t* pszName)
{
    m_hObject = pszName ? OpenEventW(EVENT_ALL_ACCESS, FALSE, pszName) : NULL;
    return m_hObject != NULL;
}

void CSynchEvent::Close()
{
    CloseHandle(m_hObject);
    m_hObject = NULL;
}

bool CSynchEvent::IsOpen()
{
    return m_hObject != NULL;
}

bool CSynchEvent::SetEvent()
{
    return ::SetEvent(m_hObject) != FALSE;
}

bool CSynchEvent::ResetEvent()
{
    return ::ResetEvent(m_hObject) != FALSE;
}

bool CSynchEvent::WaitOne(unsigned long dwTimeout)
{
    return WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0;
}
