// The identity rule both stream classes follow.
#ifndef QUORVEX_STREAM_IDENTITY_H
#define QUORVEX_STREAM_IDENTITY_H

#include <objidl.h>

// IID_IStream, and without an outer object also IID_IUnknown and
// IID_ISequentialStream, give `self` with a new reference; other requests go
// to the outer object, else E_NOINTERFACE. A null out-parameter gives E_POINTER
// and changes nothing.
inline HRESULT QueryStreamInterface(IStream* self, IUnknown* outer, REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (riid == IID_IStream || (!outer && (riid == IID_IUnknown || riid == IID_ISequentialStream))) {
        self->AddRef();
        *ppvObject = self;
        return S_OK;
    }
    if (outer)
        return outer->QueryInterface(riid, ppvObject);
    return E_NOINTERFACE;
}

#endif
