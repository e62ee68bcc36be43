#include "host_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <new>
#include <string>

namespace {

std::wstring Chars(size_t n, wchar_t c = L'a')
{
    return std::wstring(n, c);
}

TEST(StringStorage, NewStringHoldsNoBuffer)
{
    HostString s;
    EXPECT_EQ(nullptr, static_cast<const wchar_t*>(s));
    EXPECT_EQ(0, s.m_nCapacity);
    EXPECT_EQ(0, s.GetLength());
    s.Release();
    EXPECT_EQ(nullptr, s.m_pszBuffer);
    EXPECT_EQ(0, s.m_nCapacity);
}

TEST(StringStorage, EmptyAndNullTextsGiveAnEmptyBuffer)
{
    // A null text counts as an empty one, and both take a first block of 512 characters, unlike a
    // string that was never given a text.
    for (const wchar_t* text : {L"", static_cast<const wchar_t*>(nullptr)}) {
        CString constructed(text);
        ASSERT_NE(nullptr, static_cast<const wchar_t*>(constructed));
        EXPECT_EQ(L'\0', constructed.m_pszBuffer[0]);
        EXPECT_EQ(0, constructed.GetLength());
        EXPECT_EQ(512, constructed.m_nCapacity);

        CString assigned;
        assigned = text;
        ASSERT_NE(nullptr, static_cast<const wchar_t*>(assigned));
        EXPECT_EQ(0, assigned.GetLength());
        EXPECT_EQ(512, assigned.m_nCapacity);
    }
}

TEST(StringStorage, CapacityFollowsTheBlocksAndNeverShrinks)
{
    struct Step {
        size_t length;
        int capacity;
    };
    const Step steps[] = {{3, 512}, {511, 512}, {512, 1024}, {1, 1024}, {1023, 1024}, {1024, 1536}, {0, 1536}};
    CString s;
    for (const Step& step : steps) {
        std::wstring text = Chars(step.length, L'q');
        s = text.c_str();
        EXPECT_EQ(step.capacity, s.m_nCapacity) << step.length;
        EXPECT_EQ(static_cast<int>(step.length), s.GetLength());
        EXPECT_EQ(text, static_cast<const wchar_t*>(s));
    }
}

TEST(StringStorage, BufferIsReplacedOnlyWhenNotLarger)
{
    std::wstring t511 = Chars(511, L'x');
    std::wstring t510 = Chars(510, L'y');

    CString s(t511.c_str());
    const wchar_t* before = s;
    // 510 characters need 511, less than the capacity of 512, so the buffer stays.
    s = t510.c_str();
    EXPECT_EQ(before, static_cast<const wchar_t*>(s));
    EXPECT_EQ(t510, static_cast<const wchar_t*>(s));

    s = t511.c_str();
    // 511 characters need 512, which is not less than the capacity, so a new buffer of equal size
    // is taken. Its address differs reliably only when the old buffer is still held at that
    // moment.
    EXPECT_NE(before, static_cast<const wchar_t*>(s));
    EXPECT_EQ(512, s.m_nCapacity);
    EXPECT_EQ(t511, static_cast<const wchar_t*>(s));
}

TEST(StringStorage, AllocBeforeWriteFollowsTheAllocationRule)
{
    struct Case {
        int startChars;
        int request;
        int capacity;
        bool kept;
    };
    // startChars -1: the string holds no buffer before the request.
    const Case cases[] = {
        {-1, 0, 512, false},     {-1, 1, 512, false}, {-1, 512, 512, false},  {-1, 513, 1024, false},
        {-1, 1025, 1536, false}, {-1, -5, 0, true},   {1, 511, 512, true},    {1, 512, 512, false},
        {1, 0, 512, true},       {1, -1, 512, true},  {1, 1024, 1024, false}, {600, 1023, 1024, true},
    };
    for (const Case& c : cases) {
        HostString s;
        if (c.startChars >= 0)
            s.AllocBeforeWrite(c.startChars);
        const wchar_t* before = s.m_pszBuffer;
        if (before)
            s.m_pszBuffer[0] = L'k';
        s.AllocBeforeWrite(c.request);
        EXPECT_EQ(c.capacity, s.m_nCapacity) << c.startChars << " " << c.request;
        if (c.kept) {
            EXPECT_EQ(before, s.m_pszBuffer);
            if (before) {
                EXPECT_EQ(L'k', s.m_pszBuffer[0]);
            }
        } else {
            ASSERT_NE(nullptr, s.m_pszBuffer);
            s.m_pszBuffer[c.capacity - 1] = L'\0';  // the whole capacity is writable
        }
    }
}

TEST(StringStorage, AssignCopyCopiesRawCharacters)
{
    const wchar_t source[] = {L'a', L'b', L'\0', L'c', L'd', L'Z'};
    HostString s(L"previous text");
    s.AssignCopy(5, source);
    // Five characters are copied straight through the inner null, but the length is counted up to
    // the first null, hence 2.
    EXPECT_EQ(2, s.GetLength());
    EXPECT_EQ(0, std::wmemcmp(source, s.m_pszBuffer, 5));
    EXPECT_EQ(L'\0', s.m_pszBuffer[5]);

    s.AssignCopy(0, nullptr);
    EXPECT_EQ(0, s.GetLength());
    s.AssignCopy(-3, L"abc");
    EXPECT_EQ(0, s.GetLength());
    EXPECT_EQ(L'\0', s.m_pszBuffer[0]);

    // A negative length writes the terminator at the start and nothing before it
    // (a buffer set by the host, with guard characters in front).
    wchar_t area[8];
    std::fill(area, area + 8, L'#');
    HostString guarded;
    guarded.m_pszBuffer = area + 4;
    guarded.m_nCapacity = 4;
    // The need is -3 + 1 = -2, below the capacity of 4, so the stack area stays in use. A
    // terminator written at the unchecked length would land in area[1].
    guarded.AssignCopy(-3, L"abc");
    EXPECT_EQ(std::wstring(L"####"), std::wstring(area, 4));
    EXPECT_EQ(L'\0', area[4]);
    EXPECT_EQ(std::wstring(L"###"), std::wstring(area + 5, 3));
    // The area is on the stack, so it is detached before the string is destroyed and could give it
    // back as its own.
    guarded.m_pszBuffer = nullptr;
    guarded.m_nCapacity = 0;
}

TEST(StringStorage, AssignCopyFromItsOwnText)
{
    // Buffer kept: an overlapping move in either direction.
    HostString s(L"abcdefgh");
    // Source characters 2 to 5 overlap target characters 0 to 3.
    s.AssignCopy(4, s.m_pszBuffer + 2);
    EXPECT_EQ(L"cdef", s.Text());

    // Buffer replaced: the characters are taken before the old buffer goes.
    std::wstring full = Chars(511, L'm');
    full[0] = L'A';
    full[510] = L'Z';
    HostString t(full.c_str());
    t.AssignCopy(511, t.m_pszBuffer);
    EXPECT_EQ(full, t.Text());
    EXPECT_EQ(512, t.m_nCapacity);
}

TEST(StringStorage, SelfAssignmentKeepsTheText)
{
    // Lengths 0 and 5 keep the buffer; 511 and 1023 fill it with their terminator, so it is
    // replaced while it is also the source.
    for (size_t length : {0u, 5u, 511u, 1023u}) {
        std::wstring text = Chars(length, L's');
        CString s(text.c_str());
        CString& self = s;
        s = self;
        EXPECT_EQ(text, static_cast<const wchar_t*>(s)) << length;
        s = static_cast<const wchar_t*>(s);
        EXPECT_EQ(text, static_cast<const wchar_t*>(s)) << length;
    }
}

TEST(StringStorage, CopiesAreIndependent)
{
    const std::function<void(CString&)> changes[] = {
        [](CString& b) { b = L"other"; },
        [](CString& b) { b = Chars(2000).c_str(); },
        [](CString& b) { b.Format(L"%d", 7); },
        [](CString& b) { b.FormatValue(1.5, 10, 2); },
        [](CString& b) { static_cast<HostString&>(b).Release(); },
    };
    for (const auto& change : changes) {
        HostString b(L"original");
        CString assigned;
        assigned = b;
        CString copied(b);
        EXPECT_NE(b.m_pszBuffer, assigned.m_pszBuffer);
        EXPECT_NE(b.m_pszBuffer, copied.m_pszBuffer);
        // With a shared buffer, a rewrite or release of b would show up in both copies.
        change(b);
        EXPECT_STREQ(L"original", assigned);
        EXPECT_STREQ(L"original", copied);
    }

    CString* b = new CString(L"on the heap");
    CString copied(*b);
    CString assigned;
    assigned = *b;
    delete b;
    EXPECT_STREQ(L"on the heap", copied);
    EXPECT_STREQ(L"on the heap", assigned);
}

TEST(StringStorage, CopyOfAStringWithoutBufferIsEmptyText)
{
    CString none;
    CString copied(none);
    CString assigned(L"text");
    assigned = none;
    for (CString* s : {&copied, &assigned}) {
        ASSERT_NE(nullptr, s->m_pszBuffer);
        EXPECT_EQ(0, s->GetLength());
        EXPECT_EQ(512, s->m_nCapacity);
    }
}

TEST(StringStorage, FailedAllocationLeavesNoBuffer)
{
    // Requests beyond what an int capacity or the address space can hold.
    for (int request : {INT_MAX, INT_MAX - 511, 0x40000000}) {
        // INT_MAX rounded up to a block is 2^31, more than an int holds. INT_MAX - 511 is a whole
        // number of blocks, but nearly 4 GB at two bytes a character; 0x40000000 characters take 2
        // GB.
        HostString s(L"held before");
        EXPECT_THROW(s.AllocBeforeWrite(request), std::bad_alloc) << request;
        EXPECT_EQ(nullptr, s.m_pszBuffer);
        EXPECT_EQ(0, s.m_nCapacity);
        EXPECT_EQ(0, s.GetLength());
        s = L"usable again";
        EXPECT_STREQ(L"usable again", s);
    }

    HostString s(L"held before");
    // The source has only one character, so the failure must come before anything is read from it.
    EXPECT_THROW(s.AssignCopy(INT_MAX, L"x"), std::bad_alloc);
    EXPECT_EQ(nullptr, s.m_pszBuffer);
    EXPECT_EQ(0, s.m_nCapacity);
}

TEST(StringStorage, ReleaseDropsTheBuffer)
{
    HostString s(L"abc");
    s.Release();
    EXPECT_EQ(nullptr, static_cast<const wchar_t*>(s));
    EXPECT_EQ(0, s.m_nCapacity);
    EXPECT_EQ(0, s.GetLength());
    s.Release();
    EXPECT_EQ(nullptr, s.m_pszBuffer);
}

}  // namespace
