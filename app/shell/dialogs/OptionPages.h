// The three pages of the Preferences sheet. Each page reads its options when it is first
// shown (a missing option is written with its default by the read) and stores them when
// the sheet is applied; the controls hold the values in between.
#pragma once

#include <windows.h>

#include <cstddef>

#include "platform/atl/PropertySheet.h"

// One check box bound to one DWORD option: checked when the option is not 0, stored as 1 or 0.
struct COptionCheck {
    int control;
    const char* option;
    DWORD defaultValue;
};

// A page whose controls are all check boxes, read and stored in table order.
class CCheckOptionPage : public CPropertyPage {
public:
    CCheckOptionPage(UINT templateId, const char* title, const COptionCheck* checks, size_t count);

    bool OnApply() override;

protected:
    BOOL ProcessPageMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    const COptionCheck* m_checks;
    size_t m_count;
};

class COptionPageGeneral : public CCheckOptionPage {
public:
    COptionPageGeneral();
};

class COptionPageDVD : public CCheckOptionPage {
public:
    COptionPageDVD();
};

// The encoders of AVI output (the built-in ones first, then the installed compressors in
// enumeration order), the MPEG video standard and the audio-only preview.
class COptionPageEncode : public CPropertyPage {
public:
    COptionPageEncode();

    bool OnApply() override;

    HWND m_cbVideoCodec = nullptr;
    HWND m_cbAudioCodec = nullptr;

protected:
    BOOL ProcessPageMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    void LoadControls();
};
