// Lacquera.dll as the program links it: g_Colors read as imported data, the plain-name
// aliases found by GetProcAddress, the factory and GDI+ start-up.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "tests/support/TestScratch.h"
#include "uilib/include/Lacquera.h"

namespace {

// Gives the handle of the copy this program already has loaded through its imports.
// GetModuleHandleW takes no reference, so nobody has to free the result.
HMODULE Library()
{
    return GetModuleHandleW(L"Lacquera.dll");
}

// The name must match the export exactly, case included. A name that is not exported gives null,
// so callers compare or assert before they call through it.
FARPROC Export(const char *name)
{
    return GetProcAddress(Library(), name);
}

TEST(LacqueraExports, ColoursReadAsImportedData)
{
    ASSERT_NE(Library(), nullptr);
    // Both sides are addresses, not values. They agree when the linked name reaches the variable
    // inside the library itself; an import stub or a private copy would have another address.
    EXPECT_EQ(reinterpret_cast<void *>(Export("g_Colors")), static_cast<void *>(&g_Colors));
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    const std::string absent = dir.File("absent.thm");
    // absent.thm is never created, yet the load returns true and leaves the built-in colours in
    // g_Colors. The checks below depend on this call having run first.
    ASSERT_TRUE(LoadColorScheme(absent.c_str(), 0));
    // The main window paints its background from word 5 to word 6.
    EXPECT_EQ(g_Colors.rgb[LQA_CLR_APP_BKGND_START], 0xF5BE9Eu);
    EXPECT_EQ(g_Colors.rgb[LQA_CLR_APP_BKGND_END], 0xFADAC4u);
    for (int i = 7; i <= 11; ++i)
        EXPECT_EQ(g_Colors.rgb[i], 0u) << "word " << i;

    const std::string theme = dir.File("red.thm");
    FILE *f = std::fopen(theme.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The first colour goes to the start word and the second to the end word. Red sits in the low
    // byte of a stored colour, so #FF0000 is read back as 0x0000FF and #0000FF as 0xFF0000.
    std::fputs("[CommandBar]\nBackground = #FF0000; #0000FF\n", f);
    std::fclose(f);
    typedef bool (*LoadNarrowFn)(const char *, DWORD);
    auto load = reinterpret_cast<LoadNarrowFn>(reinterpret_cast<void *>(Export("ISLoadColorsScheme")));
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load(theme.c_str(), 0));
    EXPECT_EQ(g_Colors.rgb[LQA_CLR_APP_BKGND_START], 0x0000FFu);
    EXPECT_EQ(g_Colors.rgb[LQA_CLR_APP_BKGND_END], 0xFF0000u);
}

TEST(LacqueraExports, AliasesResolveToTheirFunctions)
{
    const struct {
        const char *alias;
        // LoadColorScheme is overloaded, so the static_cast has to name one signature before its
        // address can be taken. Both narrow aliases must lead to the const char * form.
        void *function;
    } cases[] = {
        {"LoadColorsScheme", reinterpret_cast<void *>(static_cast<bool (*)(const char *, DWORD)>(&LoadColorScheme))},
        {"ISLoadColorsScheme", reinterpret_cast<void *>(static_cast<bool (*)(const char *, DWORD)>(&LoadColorScheme))},
        {"ISApplyColorScheme", reinterpret_cast<void *>(&ApplyColorScheme)},
        {"ISFillBackground", reinterpret_cast<void *>(&FillBackground)},
        {"ISlqaStartup", reinterpret_cast<void *>(&lqaStartup)},
        {"ISlqaShutdown", reinterpret_cast<void *>(&lqaShutdown)},
    };
    for (const auto &c : cases) {
        void *found = reinterpret_cast<void *>(Export(c.alias));
        EXPECT_NE(found, nullptr) << c.alias;
        EXPECT_EQ(found, c.function) << c.alias;
    }
    // The wide form answers under both of its spellings.
    EXPECT_EQ(reinterpret_cast<void *>(Export("_Z15LoadColorSchemePKwm")),
              reinterpret_cast<void *>(static_cast<bool (*)(const wchar_t *, DWORD)>(&LoadColorScheme)));
    // The two mangled names differ in one letter: w stands for wchar_t and t for unsigned short.
    // Each is compared with the overload that has that parameter type.
    EXPECT_EQ(reinterpret_cast<void *>(Export("_Z15LoadColorSchemePKtm")),
              reinterpret_cast<void *>(static_cast<bool (*)(const unsigned short *, DWORD)>(&LoadColorScheme)));
}

TEST(LacqueraExports, FactoryMakesSkinsOnly)
{
    // The factory accepts ISkin but not IUnknown, although the finished object answers
    // QueryInterface for IUnknown further down.
    EXPECT_EQ(lqaCreateInstance(IID_IUnknown), nullptr);
    EXPECT_EQ(lqaCreateInstance(IID_IDispatch), nullptr);
    ISkin *skin = static_cast<ISkin *>(lqaCreateInstance(IID_ISkin));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->AddRef(), 2u);  // the factory's reference was the only one
    EXPECT_EQ(skin->Release(), 1u);
    // A non-null start value lets the check after the failed query prove that the pointer was
    // cleared and not merely left alone.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(skin->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(skin->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<void *>(skin));
    // The successful query raised the count from 1 to 2, and this call brings it back to 1. The
    // last Release reaches 0, after which skin must not be used.
    EXPECT_EQ(skin->Release(), 1u);
    // A skin with nothing loaded reports width 0; starting from 5 keeps an untouched structure
    // from passing.
    SIZE size = {5, 5};
    EXPECT_EQ(skin->GetSize(&size)->cx, 0);
    EXPECT_EQ(skin->GetDC(), nullptr);
    EXPECT_EQ(skin->Release(), 0u);
}

TEST(LacqueraExports, StartupHoldsGdiplusUntilShutdown)
{
    // A second start-up before any shutdown must succeed as well. The two shutdowns below balance
    // the two calls.
    EXPECT_NE(lqaStartup(0), 0);
    EXPECT_NE(lqaStartup(0), 0);
    lqaShutdown();
    lqaShutdown();
}

TEST(LacqueraExports, SchemesApplyToNoOtherWindows)
{
    // The tab class has to be registered before a window of that class can be created; STATIC is
    // built into the system.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    // The theme names no tab-control description.
    HWND tab = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_POPUP, 0, 0, 100, 40, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    HWND label = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 40, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ApplyColorScheme(tab, 0, 0), 0);
    EXPECT_EQ(ApplyColorScheme(label, 0, 0), 0);
    EXPECT_EQ(ApplyColorScheme(nullptr, 0, 0), 0);
    DestroyWindow(tab);
    DestroyWindow(label);
}

} // namespace
