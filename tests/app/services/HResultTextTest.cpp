#include "app/services/HResultText.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <errors.h>
#include <vfwmsgs.h>

#include <cstdio>
#include <cctype>
#include <string>

namespace {

// What the platform itself says about a code; the expectations are built from these, never
// from texts written down here (Wine's texts differ from Windows').
std::string SystemText(DWORD code)
{
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = buffer ? std::string(buffer, n) : std::string();
    if (buffer)
        LocalFree(buffer);
    return text;
}

std::string DirectShowText(HRESULT hr)
{
    char text[MAX_ERROR_TEXT_LEN] = {};
    return AMGetErrorTextA(hr, text, MAX_ERROR_TEXT_LEN) ? std::string(text) : std::string();
}

std::string Number(DWORD code)
{
    char text[24];
    std::snprintf(text, sizeof text, " 0x%08X - ", static_cast<unsigned>(code));
    return text;
}

TEST(HResultText, Win32CodeGivesTheSystemText)
{
    for (DWORD code : {static_cast<DWORD>(ERROR_FILE_NOT_FOUND), static_cast<DWORD>(ERROR_CANCELLED)}) {
        const std::string system = SystemText(code);
        ASSERT_FALSE(system.empty()) << code;
        EXPECT_EQ(Number(code) + system, HResultText(static_cast<HRESULT>(code)));
    }
    const std::string system = SystemText(static_cast<DWORD>(E_FAIL));
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(Number(static_cast<DWORD>(E_FAIL)) + system, HResultText(E_FAIL));
}

// A text holding the code's hex digits in any case only repeats the number shown before it.
static bool RepeatsNumber(const std::string& text, const char* lowerHex)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(lowerHex) != std::string::npos;
}

TEST(HResultText, DirectShowCodeGivesDirectShowsText)
{
    // The system has no text for this code, so DirectShow's text is used.
    ASSERT_TRUE(SystemText(static_cast<DWORD>(VFW_E_NOT_CONNECTED)).empty());
    const std::string directShow = DirectShowText(VFW_E_NOT_CONNECTED);
    ASSERT_FALSE(directShow.empty());
    // Wine's DirectShow only repeats the number ("Error: 0x80040209"): that says nothing more.
    const std::string expected = RepeatsNumber(directShow, "80040209") ? "Unknown Error." : directShow;
    EXPECT_EQ(Number(static_cast<DWORD>(VFW_E_NOT_CONNECTED)) + expected, HResultText(VFW_E_NOT_CONNECTED));
}

TEST(HResultText, UnknownCodeGivesWhatThePlatformKnowsOrUnknownError)
{
    const HRESULT unknown = static_cast<HRESULT>(0x8004FFFF);
    const std::string system = SystemText(static_cast<DWORD>(unknown));
    const std::string directShow = DirectShowText(unknown);
    ASSERT_TRUE(system.empty());
    const std::string expected =
        Number(static_cast<DWORD>(unknown)) +
        (directShow.empty() || RepeatsNumber(directShow, "8004ffff") ? std::string("Unknown Error.") : directShow);
    EXPECT_EQ(expected, HResultText(unknown));
}

TEST(HResultText, ZeroStandsForTheThreadsLastError)
{
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(Number(ERROR_ACCESS_DENIED) + SystemText(ERROR_ACCESS_DENIED), HResultText(0));
    SetLastError(0);
    const std::string zero = SystemText(0);
    EXPECT_EQ(Number(0) + (zero.empty() ? DirectShowText(0) : zero), HResultText(0));
}

TEST(HResultText, OutStringFormMatches)
{
    std::string out = "stale";
    HResultText(out, E_FAIL);
    EXPECT_EQ(HResultText(E_FAIL), out);
}

} // namespace
