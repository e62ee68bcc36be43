#include "quorvex_system.h"

#include "handle_ops.h"

CSynchEvent::CSynchEvent() : m_hObject(nullptr) {}

CSynchEvent::~CSynchEvent() {}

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
    // The stored name is cut to fit m_szName, terminator included, while the event is created
    // under the full name.
    if (pszName)
        lstrcpynW(m_szName, pszName, sizeof m_szName / sizeof m_szName[0]);
    handle_ops::Close<CSynchEvent>(m_hObject);
    m_hObject = CreateEventW(nullptr, bManualReset ? TRUE : FALSE, bInitialState ? TRUE : FALSE, pszName);
    return IsOpen();
}

bool CSynchEvent::Open(const wchar_t* pszName)
{
    m_hObject = pszName ? OpenEventW(EVENT_ALL_ACCESS, FALSE, pszName) : nullptr;
    return IsOpen();
}

void CSynchEvent::Close()
{
    handle_ops::Close<CSynchEvent>(m_hObject);
}

bool CSynchEvent::IsOpen()
{
    return handle_ops::IsHeld<CSynchEvent>(m_hObject);
}

bool CSynchEvent::SetEvent()
{
    // The :: selects the Win32 function; otherwise the member of that name, which takes no
    // argument, would be found.
    return IsOpen() && ::SetEvent(m_hObject);
}

bool CSynchEvent::ResetEvent()
{
    return IsOpen() && ::ResetEvent(m_hObject);
}

bool CSynchEvent::WaitOne(unsigned long dwTimeout)
{
    return IsOpen() && WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0;
}
