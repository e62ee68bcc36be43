#include "quorvex_system.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace {

TEST(SystemLayout, FieldsAndSizes)
{
    EXPECT_EQ(4u, sizeof(CFileX));
    EXPECT_EQ(0u, offsetof(CFileX, m_hFile));
    EXPECT_EQ(4u, sizeof(CFileX::OpenFlags));
    EXPECT_EQ(4u, sizeof(CFileX::SeekFlags));

    EXPECT_EQ(28u, sizeof(CFileStatusX));
    EXPECT_EQ(0u, offsetof(CFileStatusX, m_ftCreation));
    EXPECT_EQ(8u, offsetof(CFileStatusX, m_ftLastWrite));
    EXPECT_EQ(16u, offsetof(CFileStatusX, m_ftLastAccess));
    EXPECT_EQ(24u, offsetof(CFileStatusX, m_dwSize));

    EXPECT_EQ(12u, sizeof(CSharedMemory));
    EXPECT_EQ(0u, offsetof(CSharedMemory, m_hMapping));
    EXPECT_EQ(4u, offsetof(CSharedMemory, m_pView));
    EXPECT_EQ(8u, offsetof(CSharedMemory, m_nSize));

    EXPECT_EQ(4u + 1024u * 2u, sizeof(CSynchEvent));
    EXPECT_EQ(0u, offsetof(CSynchEvent, m_hObject));
    EXPECT_EQ(4u, offsetof(CSynchEvent, m_szName));
    EXPECT_EQ(1024u, sizeof(CSynchEvent::m_szName) / sizeof(wchar_t));

    EXPECT_EQ(4u, sizeof(CSynchMutex));
    EXPECT_EQ(0u, offsetof(CSynchMutex, m_hObject));
    EXPECT_EQ(4u, sizeof(CSynchSemaphore));
    EXPECT_EQ(0u, offsetof(CSynchSemaphore, m_hObject));

    EXPECT_EQ(4u, sizeof(CTimer));
    EXPECT_EQ(0u, offsetof(CTimer, m_dwStart));
    EXPECT_EQ(1u, sizeof(CProcessX));
}

TEST(SystemLayout, PlainClasses)
{
    // Hosts lay the objects out themselves: no hidden members, no virtual table.
    EXPECT_TRUE(std::is_standard_layout<CFileX>::value);
    EXPECT_TRUE(std::is_standard_layout<CSharedMemory>::value);
    EXPECT_TRUE(std::is_standard_layout<CSynchEvent>::value);
    EXPECT_TRUE(std::is_standard_layout<CSynchMutex>::value);
    EXPECT_TRUE(std::is_standard_layout<CSynchSemaphore>::value);
    EXPECT_TRUE(std::is_standard_layout<CTimer>::value);
    EXPECT_FALSE(std::is_polymorphic<CFileX>::value);
    EXPECT_FALSE(std::is_polymorphic<CSynchEvent>::value);
    // The status record is a plain record: copying it is copying its bytes.
    EXPECT_TRUE(std::is_trivially_copy_constructible<CFileStatusX>::value);
    EXPECT_TRUE(std::is_trivially_destructible<CFileStatusX>::value);
    EXPECT_TRUE(std::is_trivially_default_constructible<CFileStatusX>::value);
    EXPECT_TRUE(std::is_standard_layout<CFileStatusX>::value);
}

}  // namespace
