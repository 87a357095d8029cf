// What the dialog tests share: the shell's test process, the recording desktop, control
// readers and screenshots of a dialog saved under the test's scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "tests/app/shell/MainWindowHarness.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"

namespace kvtest {

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitShellTestProcess();
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
    }
    void SetUp() override
    {
        SetShellServices(&m_shell);
        m_scratch.reset(new CScratchDir(ScratchForCurrentTest()));
    }
    void TearDown() override { SetShellServices(nullptr); }
    // Shows the dialog on top, paints it and returns its picture (frame included), also saved
    // as <name>.png in the test's scratch folder.
    CPixelImage ShowAndShoot(HWND dlg, const std::string& name);

    CFakeShell m_shell;
    std::unique_ptr<CScratchDir> m_scratch;
};

std::string ControlText(HWND dlg, int id);
int ComboCount(HWND dlg, int id);
int ComboSelection(HWND dlg, int id);
std::string ComboItem(HWND dlg, int id, int index);
bool Enabled(HWND dlg, int id);
// The control's rectangle in the dialog's picture.
RECT ControlRectInShot(HWND dlg, int id);
// Pixels of the picture within rc whose colour is within tolerance of the colour.
int CountNear(const CPixelImage& shot, const RECT& rc, COLORREF color, int tolerance);

}  // namespace kvtest
