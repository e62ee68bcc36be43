#include "quorvex_module.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

// A module with a version resource and the version it should carry.
struct VersionedModule {
    const wchar_t* file;
    // The most significant part comes first.
    WORD version[4];
};

// Quorvex.dll, and a resource-only module built from the same resource script
// with another version.
const VersionedModule versionedModules[] = {
    {L"Quorvex.dll", {QUORVEX_TEST_VERSION}},
    {L"QuorvexVersionProbe.dll", {QUORVEX_TEST_PROBE_VERSION}},
};

class VersionResource : public ::testing::TestWithParam<VersionedModule> {
protected:
    void SetUp() override
    {
        std::wstring path = qtest::ExeFolder() + GetParam().file;
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        // After a fatal failure in SetUp GoogleTest skips the test body, so the tests can rely on
        // a filled block.
        ASSERT_NE(0u, size);
        m_data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, m_data.data()));
    }

    std::wstring String(const wchar_t* name)
    {
        // The key joins two hexadecimal numbers, language 0407 (German) and code page 04b0, which
        // is 1200 (Unicode). They must match the pair checked in GermanUnicodeStringTable.
        std::wstring key = std::wstring(L"\\StringFileInfo\\040704b0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(m_data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
            return L"<missing>";
        // An entry that exists but has no text gives an empty string, which keeps it distinct from
        // the "<missing>" marker.
        return length ? std::wstring(value) : std::wstring();
    }

    std::vector<BYTE> m_data;
};

INSTANTIATE_TEST_SUITE_P(Modules, VersionResource, ::testing::ValuesIn(versionedModules),
                         [](const ::testing::TestParamInfo<VersionedModule>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the file name with its dot cannot serve.
                             return info.index == 0 ? std::string("Quorvex") : std::string("OtherVersion");
                         });

TEST_P(VersionResource, FixedPart)
{
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
    const WORD* v = GetParam().version;
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(v[1], v[0])), fixed->dwFileVersionMS);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(v[3], v[2])), fixed->dwFileVersionLS);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(v[1], v[0])), fixed->dwProductVersionMS);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(v[3], v[2])), fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
    // Only the low word names the Windows environment; the high word, which names the underlying
    // system, is left out of the comparison.
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), fixed->dwFileOS & 0xFFFFu);
}

TEST_P(VersionResource, GermanUnicodeStringTable)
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

    // The version as text: "1, 6,100, 0" for 1.6.100.0.
    const WORD* v = GetParam().version;
    const std::wstring version = std::to_wstring(v[0]) + L", " + std::to_wstring(v[1]) + L"," +
                                 std::to_wstring(v[2]) + L", " + std::to_wstring(v[3]);
    const struct {
        const wchar_t* name;
        std::wstring value;
    } strings[] = {
        {L"FileVersion", version},
        {L"ProductVersion", version},
        {L"FileDescription", L"Quorvex"},
        {L"InternalName", L"Quorvex"},
        {L"ProductName", L"Quorvex"},
        {L"OriginalFilename", L"Quorvex.dll"},
        {L"Comments", L""},
        {L"LegalTrademarks", L""},
        {L"PrivateBuild", L""},
        {L"SpecialBuild", L""},
    };
    for (const auto& s : strings)
        EXPECT_EQ(s.value, String(s.name)) << "string " << testing::PrintToString(s.name);
    EXPECT_NE(L"<missing>", String(L"CompanyName"));
    EXPECT_NE(L"<missing>", String(L"LegalCopyright"));
}

TEST(Manifest, RequestsAsInvokerWithoutUiAccess)
{
    HMODULE module = GetModuleHandleW(L"Quorvex.dll");
    // Type 24 is RT_MANIFEST, and 2 is the resource number customary for the manifest of a DLL.
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
    ASSERT_NE(nullptr, resource);
    DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    ASSERT_NE(nullptr, loaded);
    // Resource data has no terminating NUL, so the length must be passed along.
    std::string text(static_cast<const char*>(LockResource(loaded)), size);
    EXPECT_NE(std::string::npos, text.find("requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\""))
        << text;
}

}  // namespace
