// The object layout that hosts build from the header, checked by the compiler.
#include "quorvex_system.h"

#include <cstddef>
#include <type_traits>

// A handle takes 4 bytes only in a 32-bit build, so a 64-bit build stops here.
static_assert(sizeof(CFileX) == 4);
static_assert(offsetof(CFileX, m_hFile) == 0);
static_assert(sizeof(CFileX::OpenFlags) == 4);
static_assert(sizeof(CFileX::SeekFlags) == 4);

// Three 8-byte times and a 4-byte size make 3 * 8 + 4 = 28, which leaves no room for padding. The
// file tests compare whole records byte by byte and rely on this.
static_assert(sizeof(CFileStatusX) == 28);
static_assert(offsetof(CFileStatusX, m_ftCreation) == 0);
static_assert(offsetof(CFileStatusX, m_ftLastWrite) == 8);
static_assert(offsetof(CFileStatusX, m_ftLastAccess) == 16);
static_assert(offsetof(CFileStatusX, m_dwSize) == 24);

// Handle, view pointer and size take 4 bytes each, which gives the offsets 0, 4 and 8.
static_assert(sizeof(CSharedMemory) == 12);
static_assert(offsetof(CSharedMemory, m_hMapping) == 0);
static_assert(offsetof(CSharedMemory, m_pView) == 4);
static_assert(offsetof(CSharedMemory, m_nSize) == 8);

// The name is stored inside the object. With the 2-byte wchar_t of Windows this is 4 + 2048 = 2052
// bytes.
static_assert(sizeof(CSynchEvent) == 4 + 1024 * sizeof(wchar_t));
static_assert(offsetof(CSynchEvent, m_hObject) == 0);
static_assert(offsetof(CSynchEvent, m_szName) == 4);
static_assert(sizeof(CSynchEvent::m_szName) == 1024 * sizeof(wchar_t));
static_assert(sizeof(CSynchMutex) == 4);
static_assert(offsetof(CSynchMutex, m_hObject) == 0);
static_assert(sizeof(CSynchSemaphore) == 4);
static_assert(offsetof(CSynchSemaphore, m_hObject) == 0);

static_assert(sizeof(CTimer) == 4);
static_assert(offsetof(CTimer, m_dwStart) == 0);
// One byte is the size of a class without data members.
static_assert(sizeof(CProcessX) == 1);

// No hidden members and no table of virtual functions.
static_assert(std::is_standard_layout_v<CFileX>);
static_assert(std::is_standard_layout_v<CSharedMemory>);
static_assert(std::is_standard_layout_v<CSynchEvent>);
static_assert(std::is_standard_layout_v<CSynchMutex>);
static_assert(std::is_standard_layout_v<CSynchSemaphore>);
static_assert(std::is_standard_layout_v<CTimer>);
static_assert(!std::is_polymorphic_v<CFileX>);
static_assert(!std::is_polymorphic_v<CSynchEvent>);

// The status record is a plain record: copying it is copying its bytes.
static_assert(std::is_trivially_copy_constructible_v<CFileStatusX>);
static_assert(std::is_trivially_destructible_v<CFileStatusX>);
// A record declared without an initializer holds indeterminate values until something fills it.
static_assert(std::is_trivially_default_constructible_v<CFileStatusX>);
static_assert(std::is_standard_layout_v<CFileStatusX>);
