// A filter module on the layer (kvdshowtest.ax): registration round trip, class factory,
// aggregation, object counting and the property page base, through real COM under Wine.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "platform/dshow/dshow_base.h"
#include "tests/platform/dshow/RegistryKit.h"
#include "tests/platform/dshow/TestInvert.h"
#include "tests/platform/dshow/TestModuleIds.h"
#include "tests/platform/dshow/TestPageSite.h"

using namespace kvtest;

namespace {

// Signatures of the module's exports. They are looked up by name at run time, so each must agree
// with the export in arguments and calling convention.
typedef HRESULT(WINAPI *PFN_SERVER)();
typedef HRESULT(WINAPI *PFN_GETCLASS)(REFCLSID, REFIID, void **);
typedef void(WINAPI *PFN_COUNTERS)(LONG *);

// GetProcAddress through void(*)(), which converts to any function type without a warning.
template <typename F>
F Proc(HMODULE module, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::wstring ModulePath()
{
    return FileBesideProgram(KV_TEST_MODULE_FILE);
}

// Key paths relative to HKEY_CLASSES_ROOT. The filter has two: its class key, and an instance key
// under the filter category.
const std::wstring kInvertKey = L"CLSID\\" + GuidText(CLSID_KvTestInvert);
const std::wstring kPageKey = L"CLSID\\" + GuidText(CLSID_KvTestPage);
const std::wstring kInstanceKey =
    L"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" + GuidText(CLSID_KvTestInvert);

// Loads the module and resolves its exports for each test, so tests can call them directly or go
// through COM. TearDown unregisters whatever the test did, which keeps a test that failed halfway
// from leaving keys that a later one would trip over.
class Module : public ::testing::Test {
protected:
    void SetUp() override
    {
        // S_FALSE, meaning COM was already initialized on this thread, is accepted too and also
        // needs its CoUninitialize.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        path = ModulePath();
        module = LoadLibraryW(path.c_str());
        ASSERT_TRUE(module) << "cannot load the test module";
        reg = Proc<PFN_SERVER>(module, "DllRegisterServer");
        unreg = Proc<PFN_SERVER>(module, "DllUnregisterServer");
        canUnload = Proc<PFN_SERVER>(module, "DllCanUnloadNow");
        getClass = Proc<PFN_GETCLASS>(module, "DllGetClassObject");
        counters = Proc<PFN_COUNTERS>(module, "KvTestPageCounters");
        ASSERT_TRUE(reg && unreg && canUnload && getClass && counters);
    }
    void TearDown() override
    {
        // Null when SetUp stopped before the lookup, as after a failed load.
        if (unreg)
            unreg();
        CoUninitialize();
    }

    // Full path of the loaded module, as registration writes it.
    std::wstring LoadedPath()
    {
        WCHAR p[MAX_PATH];
        GetModuleFileNameW(module, p, MAX_PATH);
        return p;
    }

    std::wstring path;
    HMODULE module = nullptr;
    PFN_SERVER reg = nullptr, unreg = nullptr, canUnload = nullptr;
    PFN_GETCLASS getClass = nullptr;
    PFN_COUNTERS counters = nullptr;
};

TEST_F(Module, RegisterWritesClassKeysAndFilterAndUnregisterRemovesThem)
{
    ASSERT_EQ(S_OK, reg());

    std::wstring text;
    ASSERT_TRUE(ReadString(kInvertKey, nullptr, &text));
    EXPECT_EQ(KV_TEST_INVERT_CLASS_NAME, text);
    ASSERT_TRUE(ReadString(kInvertKey + L"\\InprocServer32", nullptr, &text));
    // Compared without regard to case, since Windows paths may differ in case and still name the
    // same file.
    EXPECT_EQ(0, lstrcmpiW(LoadedPath().c_str(), text.c_str()));
    ASSERT_TRUE(ReadString(kInvertKey + L"\\InprocServer32", L"ThreadingModel", &text));
    EXPECT_EQ(L"Both", text);
    ASSERT_TRUE(ReadString(kPageKey, nullptr, &text));
    EXPECT_EQ(KV_TEST_PAGE_CLASS_NAME, text);

    // The filter is in the legacy category with its name and merit.
    ASSERT_TRUE(ReadString(kInstanceKey, L"FriendlyName", &text));
    EXPECT_EQ(KV_TEST_INVERT_FILTER_NAME, text);
    BYTE data[512];
    DWORD cb = sizeof(data);
    ASSERT_EQ(ERROR_SUCCESS,
              RegGetValueW(HKEY_CLASSES_ROOT, kInstanceKey.c_str(), L"FilterData", RRF_RT_REG_BINARY, nullptr, data, &cb));
    // Merit is read from bytes 4 to 7 and the pin count from bytes 8 to 11, so at least 12 bytes
    // must be there. memcpy avoids reading a DWORD through a BYTE pointer.
    ASSERT_GE(cb, 12u);
    DWORD merit, pins;
    memcpy(&merit, data + 4, 4);
    memcpy(&pins, data + 8, 4);
    EXPECT_EQ(DWORD(MERIT_DO_NOT_USE), merit);
    EXPECT_EQ(2u, pins);
    // The page is no filter.
    EXPECT_FALSE(KeyExists(L"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" +
                           GuidText(CLSID_KvTestPage)));

    // Registered classes are created through COM.
    IBaseFilter *filter = nullptr;
    // This goes through the registry rather than getClass, so it fails if the keys checked above
    // don't lead COM to the module.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KvTestInvert, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void **>(&filter)));
    CLSID clsid;
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_KvTestInvert);
    filter->Release();

    ASSERT_EQ(S_OK, unreg());
    EXPECT_FALSE(KeyExists(kInvertKey));
    EXPECT_FALSE(KeyExists(kPageKey));
    EXPECT_FALSE(KeyExists(kInstanceKey));
    // Removing what is already gone succeeds.
    EXPECT_EQ(S_OK, unreg());
}

// Calls the registration helper in the test program itself, with a table of one class, because the
// module's own export offers no way to pass a wrong handle.
TEST_F(Module, ModulePathFailureIsReportedAndWritesNothing)
{
    const CFactoryTemplate table[] = {
        {KV_TEST_INVERT_CLASS_NAME, &CLSID_KvTestInvert, kvtest::CTestInvert::CreateInstance, nullptr, nullptr}};
    // An instance handle that is no module: GetModuleFileName fails.
    HMODULE bogus = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x1230));
    HRESULT hr = AMovieSetupRegisterTemplates(table, 1, bogus, TRUE);
    EXPECT_TRUE(FAILED(hr));
    // The facility shows that the Win32 error was turned into an HRESULT and not replaced by a
    // general failure code.
    EXPECT_EQ(FACILITY_WIN32, HRESULT_FACILITY(hr)) << std::hex << hr;
    EXPECT_FALSE(KeyExists(kInvertKey));
}

TEST_F(Module, Regsvr32RegistersAndUnregisters)
{
    // The path is quoted because it may contain spaces. The result is the exit code, 0 for
    // success.
    auto run = [&](const std::wstring &args) { return RunRegsvr32(args + L" \"" + path + L"\""); };
    ASSERT_EQ(0u, run(L"/s"));
    EXPECT_TRUE(KeyExists(kInvertKey));
    EXPECT_TRUE(KeyExists(kInstanceKey));
    ASSERT_EQ(0u, run(L"/s /u"));
    EXPECT_FALSE(KeyExists(kInvertKey));
    EXPECT_FALSE(KeyExists(kInstanceKey));
}

// Follows DllCanUnloadNow while a factory, a filter and a server lock come and go. S_OK is
// expected only at the end, when none of the three is left.
TEST_F(Module, ClassFactoryServesListedClassesAndCountsObjects)
{
    IClassFactory *factory = nullptr;
    // An interface id stands in for a class id that the module does not list.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              getClass(IID_IBaseFilter, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    ASSERT_EQ(S_OK, getClass(CLSID_KvTestInvert, IID_IClassFactory, reinterpret_cast<void **>(&factory)));

    // A live factory is an object of the module.
    EXPECT_EQ(S_FALSE, canUnload());
    IBaseFilter *filter = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void **>(&filter)));
    IUnknown *aggregatedWrongly = nullptr;
    // COM lets an aggregated object be created only with IID_IUnknown, so asking for IBaseFilter
    // with an outer object must fail.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              factory->CreateInstance(filter, IID_IBaseFilter, reinterpret_cast<void **>(&aggregatedWrongly)));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory->Release();
    EXPECT_EQ(S_FALSE, canUnload());  // lock and filter
    EXPECT_EQ(S_OK, filter->Release() == 0 ? S_OK : S_FALSE);
    EXPECT_EQ(S_FALSE, canUnload());  // lock
    // The lock belongs to the module and not to the factory that took it, so a new factory can
    // undo it.
    ASSERT_EQ(S_OK, getClass(CLSID_KvTestInvert, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(S_OK, canUnload());
}

// An outer object that aggregates the filter and counts the calls delegated to it.
class Outer : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        // Counted before the lookup, so failed queries count as well.
        ++queries;
        // The outer object answers for IUnknown itself, which gives the whole aggregate one
        // identity. Other interfaces come from inner, which is still null while CreateInstance
        // runs.
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Nothing is deleted at zero, because the object lives on the test's stack. The count starts
    // at 1 for the test's own reference.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }

    IUnknown *inner = nullptr;
    ULONG refs = 1;
    int queries = 0;
};

TEST_F(Module, AggregatedFilterDelegatesToItsOuterObject)
{
    IClassFactory *factory = nullptr;
    ASSERT_EQ(S_OK, getClass(CLSID_KvTestInvert, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    Outer outer;
    // The pointer returned is the filter's own unknown, which does not delegate. It is what the
    // outer object uses to find interfaces and finally to destroy the filter.
    ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void **>(&outer.inner)));
    factory->Release();
    EXPECT_EQ(1u, outer.refs);  // the inner unknown holds no reference on its outer

    IBaseFilter *filter = nullptr;
    ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&filter)));
    EXPECT_EQ(2u, outer.refs);  // interfaces of the inner object count on the outer one
    IUnknown *unk = nullptr;
    int before = outer.queries;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unk)));
    // A query on an inner interface must come back as the outer object, and through its
    // QueryInterface just once.
    EXPECT_EQ(static_cast<IUnknown *>(&outer), unk);
    EXPECT_EQ(before + 1, outer.queries);
    // The count on the outer object is 3 here; these two releases bring it back to 1.
    unk->Release();
    filter->Release();
    EXPECT_EQ(1u, outer.refs);
    // Zero shows that the inner object is gone, so no reference was miscounted between the two
    // objects.
    EXPECT_EQ(0u, outer.inner->Release());
}

// Takes the page through a frame's sequence: site, objects, activate, edit, apply, deactivate,
// then objects and site cleared.
TEST_F(Module, PropertyPageShowsItsDialogTracksDirtyAndApplies)
{
    ASSERT_EQ(S_OK, reg());
    IPropertyPage *page = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KvTestPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     reinterpret_cast<void **>(&page)));
    IUnknown *filter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KvTestInvert, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void **>(&filter)));
    LONG c0[6];
    // The counters are compared as differences from this snapshot, so earlier use of the page in
    // the same process does not matter.
    counters(c0);

    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    ASSERT_TRUE(info.pszTitle);
    EXPECT_STREQ(L"Kv test page", info.pszTitle);
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    // The title is task memory that the caller owns.
    CoTaskMemFree(info.pszTitle);

    CTestPageSite site;
    ASSERT_EQ(S_OK, page->SetPageSite(&site));
    ASSERT_EQ(S_OK, page->SetObjects(1, &filter));
    // A plain STATIC window that is not shown serves as the frame. The page's dialog becomes its
    // child, which is how it is found below.
    HWND parent = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_TRUE(parent) << "no display";
    RECT rc = {10, 10, 250, 110};
    ASSERT_EQ(S_OK, page->Activate(parent, &rc, FALSE));
    HWND dialog = FindWindowExW(parent, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dialog);
    HWND edit = GetDlgItem(dialog, IDC_KV_TEST_EDIT);
    ASSERT_TRUE(edit);

    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(S_OK, page->Apply());  // clean: nothing applied
    SetWindowTextW(edit, L"42");      // EN_CHANGE marks the page dirty
    EXPECT_EQ(S_OK, page->IsPageDirty());
    ASSERT_FALSE(site.statusChanges.empty());
    EXPECT_EQ(DWORD(PROPPAGESTATUS_DIRTY), site.statusChanges.back());
    EXPECT_EQ(S_OK, page->Apply());
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    // The page is clean again after the previous Apply, so this third call succeeds without
    // counting as an apply.
    EXPECT_EQ(S_OK, page->Apply());

    EXPECT_EQ(S_OK, page->Deactivate());
    EXPECT_FALSE(IsWindow(dialog));
    // An empty object list makes the page let go of the filter, which is counted as the
    // disconnect.
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    // The site is a local object, so the page must drop it before the test returns.
    EXPECT_EQ(S_OK, page->SetPageSite(nullptr));

    LONG c1[6];
    counters(c1);
    EXPECT_EQ(1, c1[0] - c0[0]);  // connects
    EXPECT_EQ(1, c1[1] - c0[1]);  // disconnects
    EXPECT_EQ(1, c1[2] - c0[2]);  // activates
    EXPECT_EQ(1, c1[3] - c0[3]);  // deactivates
    EXPECT_EQ(1, c1[4] - c0[4]);  // applies: only the dirty one
    EXPECT_EQ(1, c1[5] - c0[5]);  // WM_INITDIALOG reached the page

    page->Release();
    filter->Release();
    DestroyWindow(parent);
}

}  // namespace
