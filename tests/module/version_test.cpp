#include "quorvex_module.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

class VersionResource : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::wstring path = qtest::ModulePath(GetModuleHandleW(L"Quorvex.dll"));
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        ASSERT_NE(0u, size);
        m_data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, m_data.data()));
    }

    std::wstring String(const wchar_t* name)
    {
        std::wstring key = std::wstring(L"\\StringFileInfo\\040704b0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(m_data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
            return L"<missing>";
        return length ? std::wstring(value) : std::wstring();
    }

    std::vector<BYTE> m_data;
};

TEST_F(VersionResource, FixedPart)
{
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
    EXPECT_EQ(MAKELONG(6, 1), fixed->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(0, 100), fixed->dwFileVersionLS);
    EXPECT_EQ(MAKELONG(6, 1), fixed->dwProductVersionMS);
    EXPECT_EQ(MAKELONG(0, 100), fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), fixed->dwFileOS & 0xFFFFu);
}

TEST_F(VersionResource, GermanUnicodeStringTable)
{
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_data.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(sizeof(Translation), length);
    EXPECT_EQ(0x0407, translation->language);
    EXPECT_EQ(1200, translation->codePage);

    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } strings[] = {
        {L"FileVersion", L"1, 6,100, 0"},  {L"ProductVersion", L"1, 6,100, 0"},
        {L"FileDescription", L"Quorvex"},  {L"InternalName", L"Quorvex"},
        {L"ProductName", L"Quorvex"},      {L"OriginalFilename", L"Quorvex.dll"},
        {L"Comments", L""},                {L"LegalTrademarks", L""},
        {L"PrivateBuild", L""},            {L"SpecialBuild", L""},
    };
    for (const auto& s : strings)
        EXPECT_EQ(std::wstring(s.value), String(s.name)) << "string " << testing::PrintToString(s.name);
    EXPECT_NE(L"<missing>", String(L"CompanyName"));
    EXPECT_NE(L"<missing>", String(L"LegalCopyright"));
}

TEST(Manifest, RequestsAsInvokerWithoutUiAccess)
{
    HMODULE module = GetModuleHandleW(L"Quorvex.dll");
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
    ASSERT_NE(nullptr, resource);
    DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    ASSERT_NE(nullptr, loaded);
    std::string text(static_cast<const char*>(LockResource(loaded)), size);
    EXPECT_NE(std::string::npos, text.find("requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\""))
        << text;
}

}  // namespace
