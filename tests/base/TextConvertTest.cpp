// Paths and texts between the program's char strings and the wide calls, under the prefix's
// code page 1252; the expected texts are written out by hand.
#include "base/TextConvert.h"

#include <gtest/gtest.h>

namespace {

struct WidePathCase {
    const char *name;
    const char *path;
    const wchar_t *wide;
};

const WidePathCase kWidePathCases[] = {
    {"ascii", "C:\\clips\\a.avi", L"C:\\clips\\a.avi"},
    {"utf8 name", "C:\\clips\\\xD0\x9F\xD1\x80\xD0\xB8.avi", L"C:\\clips\\\x041F\x0440\x0438.avi"},
    {"code page folder", "C:\\Caf\xE9\\a.avi", L"C:\\Caf\x00E9\\a.avi"},
    // A folder the system named in its code page, joined with a name picked as UTF-8.
    {"code page folder, utf8 name", "C:\\Caf\xE9\\\xE6\x97\xA5.avi", L"C:\\Caf\x00E9\\\x65E5.avi"},
    {"empty", "", L""},
};

TEST(TextConvert, WideFromPathReadsUtf8AndTheCodePage)
{
    ASSERT_EQ(1252u, GetACP()) << "the cases are written for code page 1252";
    for (const WidePathCase &c : kWidePathCases) {
        EXPECT_EQ(std::wstring(c.wide), WideFromPath(c.path)) << c.name;
        EXPECT_STREQ(c.wide, static_cast<LPCWSTR>(CT2W(c.path))) << c.name;
    }
    EXPECT_EQ(std::wstring(), WideFromPath(static_cast<const char *>(nullptr)));
}

TEST(TextConvert, PathFromWideWritesUtf8)
{
    EXPECT_EQ("C:\\clips\\\xD0\x9F\xD1\x80\xD0\xB8.avi", PathFromWide(L"C:\\clips\\\x041F\x0440\x0438.avi"));
    // A counted text stops at its count, without a terminator of its own.
    EXPECT_EQ("ab", PathFromWide(L"abc", 2));
    EXPECT_EQ("", PathFromWide(nullptr));
}

TEST(TextConvert, AnsiTextsUseTheCodePage)
{
    EXPECT_EQ("Caf\xE9", AnsiFromWide(L"Caf\x00E9"));
    EXPECT_EQ(std::wstring(L"Caf\x00E9"), WideFromAnsi("Caf\xE9"));
    EXPECT_EQ("", AnsiFromWide(nullptr));
    EXPECT_EQ(std::wstring(), WideFromAnsi(nullptr));
}

}  // namespace
