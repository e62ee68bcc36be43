/// @file quorvex_scale.h
/// A linear scale between values and screen coordinates.
///
/// CScale holds a floating-point value range and a 64-bit integer value range
/// side by side, and one screen range that both share. The host writes the
/// fields directly; the conversions are arithmetic on them, without clamping.
/// @code
/// #include "quorvex_scale.h"
/// CScale axis;
/// axis.m_dMin = 0.0;   axis.m_dMax = 100.0;
/// axis.m_nScreenMin = 400;  axis.m_nScreenMax = 0;   // y grows downwards
/// int y = axis.ToScreen(25.0);                       // 300
/// double v;
/// axis.ToValue(300, v);                              // 25.0
/// @endcode
/// Spans and distances are exact differences, also where a 32-bit subtraction would overflow.
#ifndef QUORVEX_SCALE_H
#define QUORVEX_SCALE_H

// The classes, and what this header is the first to include, keep their layout
// whatever packing the including file has set.
#pragma pack(push, 8)

#include "quorvex_export.h"

#include <windows.h>

/// Maps values linearly onto screen coordinates and back.
class QUORVEX_API CScale {
public:
    /// Value at the start of the scale, for the floating-point conversions.
    double m_dMin;
    /// Value at the end of the scale, for the floating-point conversions.
    double m_dMax;
    /// Value at the start of the scale, for the integer conversions.
    __int64 m_llMin;
    /// Value at the end of the scale, for the integer conversions.
    __int64 m_llMax;
    /// Screen coordinate of the start of the scale, for both kinds.
    int m_nScreenMin;
    /// Screen coordinate of the end of the scale, for both kinds.
    int m_nScreenMax;

    /// Sets nothing: the host sets the fields before it converts.
    CScale();
    /// Copies all six fields.
    CScale(const CScale& src) = default;
    /// Does nothing.
    ~CScale();
    /// Copies all six fields; returns this object.
    CScale& operator=(const CScale& src);

    /// m_nScreenMin + span * (dValue - m_dMin) / (m_dMax - m_dMin), truncated toward zero.
    /// A NaN quotient gives m_nScreenMin; results beyond int saturate at INT_MIN or INT_MAX.
    int ToScreen(double dValue);
    /// m_nScreenMin + span * (llValue - m_llMin) / (m_llMax - m_llMin) in 64-bit integers, truncated toward zero.
    /// An empty value range gives m_nScreenMin; beyond 64 bits it computes in double; results saturate at the int bounds.
    int ToScreen(__int64 llValue);
    /// dValue = distance * (m_dMax - m_dMin) / span + m_dMin; an empty screen range gives an infinity or NaN.
    void ToValue(int nScreen, double& dValue);
    /// llValue = distance * (m_llMax - m_llMin) / span + m_llMin in 64-bit integers, truncated toward zero.
    /// An empty screen range writes m_llMin; beyond 64 bits it computes in double; results saturate at the int64 bounds.
    void ToValue(int nScreen, __int64& llValue);
};

#pragma pack(pop)

#endif
