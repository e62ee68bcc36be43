#include "quorvex_system.h"

CTimer::CTimer() : m_dwStart(GetTickCount()) {}

CTimer::~CTimer() {}

CTimer& CTimer::operator=(const CTimer& other)
{
    m_dwStart = other.m_dwStart;
    return *this;
}

bool CTimer::Elapsed(unsigned long dwMilliseconds)
{
    const DWORD dwNow = GetTickCount();
    // Unsigned subtraction stays right across the wrap of the tick count.
    if (dwNow - m_dwStart < dwMilliseconds)
        return false;
    m_dwStart = dwNow;
    return true;
}
