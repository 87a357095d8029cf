// kvdshowtest.ax: a filter module built on the layer for registration, class-factory,
// aggregation and property-page tests.
#include <windows.h>

#include <new>

#include "platform/dshow/dshow_base.h"
#include "tests/platform/dshow/TestInvert.h"
#include "tests/platform/dshow/TestModuleIds.h"

using kvtest::CLSID_KvTestInvert;
using kvtest::CTestInvert;

namespace {

// What the page saw, read by the tests through KvTestPageCounters.
struct PageCounters {
    // KvTestPageCounters copies these fields as a row of six LONGs starting here, so a new or
    // moved field also needs a change there and in the tests that read them by position.
    LONG connects;
    LONG disconnects;
    LONG activates;
    LONG deactivates;
    LONG applies;
    LONG initDialogs;
};
// Shared by all pages of the module and not set back here, so the counts add up for as long as the
// module stays loaded.
PageCounters g_counters;

// A page with one edit field: typing marks it dirty, Apply counts.
class CTestPage : public CBasePropertyPage {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
    {
        CTestPage *p = new (std::nothrow) CTestPage(pUnk);
        if (!p && phr)
            *phr = E_OUTOFMEMORY;
        return p;
    }

    HRESULT OnConnect(IUnknown *pUnk) override
    {
        // The query only proves that the object is a filter. The reference is released at once, so
        // the page keeps nothing that OnDisconnect would have to let go.
        IBaseFilter *filter = nullptr;
        if (FAILED(pUnk->QueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&filter))))
            return E_NOINTERFACE;
        filter->Release();
        InterlockedIncrement(&g_counters.connects);
        return S_OK;
    }
    HRESULT OnDisconnect() override
    {
        InterlockedIncrement(&g_counters.disconnects);
        return S_OK;
    }
    HRESULT OnActivate() override
    {
        InterlockedIncrement(&g_counters.activates);
        return S_OK;
    }
    HRESULT OnDeactivate() override
    {
        InterlockedIncrement(&g_counters.deactivates);
        return S_OK;
    }
    HRESULT OnApplyChanges() override
    {
        InterlockedIncrement(&g_counters.applies);
        return S_OK;
    }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uMsg == WM_INITDIALOG) {
            InterlockedIncrement(&g_counters.initDialogs);
            // TRUE lets the dialog manager give the focus to the first control.
            return TRUE;
        }
        // An edit field reports a change as WM_COMMAND with its id in the low word and EN_CHANGE
        // in the high word. Marking the page dirty is what lets a later Apply reach
        // OnApplyChanges.
        if (uMsg == WM_COMMAND && LOWORD(wParam) == IDC_KV_TEST_EDIT && HIWORD(wParam) == EN_CHANGE) {
            SetDirty();
            return TRUE;
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    }

private:
    explicit CTestPage(LPUNKNOWN pUnk)
        : CBasePropertyPage(NAME("Test page"), pUnk, IDD_KV_TEST_PAGE, IDS_KV_TEST_PAGE_TITLE)
    {
    }
};

const AMOVIESETUP_MEDIATYPE sudRgb24[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
// Used for registration only. The names differ from the ids of the live pins, "XForm In" and
// "XForm Out", so FindPin does not know them.
const AMOVIESETUP_PIN sudInvertPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, sudRgb24},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, sudRgb24},
};
// MERIT_DO_NOT_USE keeps the graph builder from picking this filter by itself when it connects
// pins. The 2 must match the number of entries in sudInvertPins.
const AMOVIESETUP_FILTER sudInvert = {&CLSID_KvTestInvert, KV_TEST_INVERT_FILTER_NAME, MERIT_DO_NOT_USE, 2,
                                      sudInvertPins};

}  // namespace

// The class factory and the registration work from this table. The page has no filter data in its
// last field, so it is registered as a class but not as a filter.
CFactoryTemplate g_Templates[] = {
    {KV_TEST_INVERT_CLASS_NAME, &CLSID_KvTestInvert, CTestInvert::CreateInstance, nullptr, &sudInvert},
    {KV_TEST_PAGE_CLASS_NAME, &CLSID_KvTestPage, CTestPage::CreateInstance, nullptr, nullptr},
};
// Calculated from the array, so a new entry is counted without a change here.
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv)
{
    return DllEntryPoint(hInstance, dwReason, pv);
}

// TRUE registers and FALSE removes, both from the same table, so the two stay in step.
STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

// Copies the page counters (six LONGs) for the tests.
extern "C" void WINAPI KvTestPageCounters(LONG *out)
{
    // Starts at the first field and walks over the others in the order of their declaration; the
    // caller must provide room for six LONGs.
    const LONG *in = &g_counters.connects;
    for (int i = 0; i < 6; ++i)
        out[i] = in[i];
}
