// A host class derived from CString, as hosts write them to reach the
// protected members.
#ifndef QUORVEX_TEST_HOST_STRING_H
#define QUORVEX_TEST_HOST_STRING_H

#include "quorvex_string.h"

#include <string>

class HostString : public CString {
public:
    using CString::CString;
    using CString::operator=;
    using CString::AllocBeforeWrite;
    using CString::AssignCopy;
    using CString::Release;

    // The text as a standard string; empty without a buffer.
    std::wstring Text() const { return m_pszBuffer ? std::wstring(m_pszBuffer) : std::wstring(); }
};

#endif
