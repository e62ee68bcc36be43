// The strings' layer: views of a CString's text, and a CString assigned from a view.
#include "quorvex/string.hpp"
#include "test_support.h"

#include <string>

static_assert(QUORVEX_HAS_SPAN, "the test programs are C++20 hosts, so they reach the layer's C++20 parts");

namespace {

using namespace std::string_view_literals;

TEST(LayerStringViews, ViewOfTheText)
{
    const CString none;
    EXPECT_TRUE(quorvex::view(none).empty());
    const CString text(L"abc");
    const std::wstring_view view = quorvex::view(text);
    EXPECT_EQ(L"abc"sv, view);
    EXPECT_EQ(text.m_pszBuffer, view.data());  // borrowed, not copied
    const CString empty(L"");
    EXPECT_TRUE(quorvex::view(empty).empty());
    EXPECT_NE(nullptr, quorvex::view(empty).data());
}

TEST(LayerStringViews, AssignedFromViews)
{
    const std::wstring long600(600, L'x');
    const std::wstring source = L"abcdef";
    struct Case {
        std::wstring_view text;
        std::wstring_view kept;
        int capacity;
    };
    const Case cases[] = {
        {L"text"sv, L"text"sv, 512},
        {std::wstring_view(source).substr(1, 3), L"bcd"sv, 512},  // not terminated
        {L"ab\0cd"sv, L"ab"sv, 512},                              // up to the first NUL
        {L"\0cd"sv, L""sv, 512},
        {L""sv, L""sv, 512},  // an empty text, in a buffer
        {std::wstring_view(), L""sv, 512},
        {long600, long600, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " characters");
        for (bool held : {false, true}) {
            CString target;
            if (held)
                target = L"a text held before";
            CString& result = quorvex::assign(target, c.text);
            EXPECT_EQ(&target, &result);
            ASSERT_NE(nullptr, target.m_pszBuffer);
            EXPECT_EQ(c.kept, quorvex::view(target));
            EXPECT_EQ(static_cast<int>(c.kept.size()), target.GetLength());
            EXPECT_EQ(c.capacity, target.m_nCapacity);
        }
    }
}

TEST(LayerStringViews, AssignedFromItsOwnText)
{
    CString text(L"0123456789");
    quorvex::assign(text, quorvex::view(text).substr(3, 4));
    EXPECT_EQ(L"3456"sv, quorvex::view(text));
    // Grown past its buffer: the source is read before the buffer is replaced.
    CString grown;
    quorvex::assign(grown, std::wstring(511, L'y'));
    std::wstring twice(quorvex::view(grown));
    twice += twice;
    quorvex::assign(grown, twice);
    EXPECT_EQ(twice, quorvex::view(grown));
    EXPECT_EQ(1024, grown.m_nCapacity);
}

}  // namespace
