/*
 * Loads the capture module from the test program's folder, adds one category entry per requested
 * device and removes them when the object dies. The constructor stops at the first failure and
 * keeps it in m_hr, while m_entries lists what was registered, so the destructor knows what to
 * undo. The layout, record and count calls look up the module's exports by name at each use. COM
 * must be initialised on the thread during both construction and destruction, since each creates a
 * filter mapper.
 */
#include "tests/platform/capture/TestCaptureDevices.h"

#include <dshow.h>

#include <cwchar>
#include <sstream>

namespace kvtest {

namespace {

std::wstring ModulePath()
{
    WCHAR exe[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // A return equal to the buffer size means the path was cut, so it is refused like a failure.
    if (n == 0 || n >= MAX_PATH)
        return L"";
    std::wstring path(exe, n);
    size_t slash = path.find_last_of(L"\\/");
    // For C:\t\a.exe the last slash is at 4 and the first 5 characters stay. Without a slash, npos
    // + 1 wraps to 0 and only the file name is left.
    return path.substr(0, slash + 1) + L"kvtestcapture.ax";
}

typedef HRESULT(STDAPICALLTYPE *PFN_Register)();

const CLSID &CategoryOf(const TestDeviceEntry &e)
{
    return e.audio ? CLSID_AudioInputDeviceCategory : CLSID_VideoInputDeviceCategory;
}

const CLSID &ClassOf(const TestDeviceEntry &e)
{
    return e.audio ? CLSID_KvTestAudioCapture : CLSID_KvTestVideoCapture;
}

std::wstring InstanceKey(const TestDeviceEntry &e)
{
    WCHAR category[64] = {};
    // A GUID string takes 39 characters with its terminator, so 64 is enough.
    StringFromGUID2(CategoryOf(e), category, 64);
    return std::wstring(L"CLSID\\") + category + L"\\Instance\\" + e.instance;
}

// Registration writes the friendly name, so an entry without one is made by deleting the value
// afterwards.
HRESULT RemoveFriendlyName(const TestDeviceEntry &e)
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, InstanceKey(e).c_str(), 0, KEY_SET_VALUE, &key);
    if (rc == ERROR_SUCCESS) {
        rc = RegDeleteValueW(key, L"FriendlyName");
        RegCloseKey(key);
    }
    return HRESULT_FROM_WIN32(rc);
}

}  // namespace

template <typename F>
F CTestCaptureDevices::Export(const char *name)
{
    // F must match the export's real signature and calling convention; the cast checks neither. A
    // missing module or export gives null, which callers test.
    return m_module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, name))) : nullptr;
}

CTestCaptureDevices::CTestCaptureDevices(const std::vector<TestDeviceEntry> &entries)
{
    m_module = LoadLibraryW(ModulePath().c_str());
    if (!m_module) {
        m_hr = HRESULT_FROM_WIN32(GetLastError());
        return;
    }
    // This registers the classes that the category entries below refer to by class id.
    PFN_Register reg = Export<PFN_Register>("DllRegisterServer");
    m_hr = reg ? reg() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    if (FAILED(m_hr))
        return;
    // The destructor leaves the module loaded, so a layout and call record from an earlier object
    // in this process may still be there.
    SetLayout(DefaultLayout());
    ClearCalls();
    IFilterMapper2 *mapper = nullptr;
    m_hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                            reinterpret_cast<void **>(&mapper));
    if (FAILED(m_hr))
        return;
    for (const TestDeviceEntry &e : entries) {
        REGFILTER2 rf = {};
        rf.dwVersion = 1;
        // This merit keeps automatic graph building from choosing the test devices on its own.
        rf.dwMerit = MERIT_DO_NOT_USE;
        m_hr = mapper->RegisterFilter(ClassOf(e), e.friendlyName.c_str(), nullptr, &CategoryOf(e), e.instance.c_str(),
                                      &rf);
        if (FAILED(m_hr))
            break;
        // Added before the name is removed, so that an entry whose removal fails is still
        // unregistered by the destructor.
        m_entries.push_back(e);
        if (!e.withFriendlyName && FAILED(m_hr = RemoveFriendlyName(e)))
            break;
    }
    mapper->Release();
}

CTestCaptureDevices::~CTestCaptureDevices()
{
    if (!m_module)
        return;
    IFilterMapper2 *mapper = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void **>(&mapper)))) {
        for (const TestDeviceEntry &e : m_entries)
            mapper->UnregisterFilter(&CategoryOf(e), e.instance.c_str(), ClassOf(e));
        mapper->Release();
    }
    SetLayout(DefaultLayout());
    PFN_Register unreg = Export<PFN_Register>("DllUnregisterServer");
    if (unreg)
        unreg();
    // The module stays loaded: filters made from it may still be alive in the test's graphs.
}

KvCaptureLayout CTestCaptureDevices::DefaultLayout()
{
    return KvDefaultCaptureLayout();
}

HRESULT CTestCaptureDevices::SetLayout(const KvCaptureLayout &layout)
{
    auto fn = Export<PFN_KvSetCaptureLayout>(KV_SET_CAPTURE_LAYOUT);
    return fn ? fn(&layout) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

std::string CTestCaptureDevices::Calls()
{
    auto fn = Export<PFN_KvReadCaptureCalls>(KV_READ_CAPTURE_CALLS);
    if (!fn)
        return "";
    // The first call only asks for the size, which includes the terminator. A record of "a\nb\n"
    // gives 5, and the resize below drops the last character to leave 4.
    std::string text(size_t(fn(nullptr, 0)), '\0');
    fn(&text[0], int(text.size()));
    text.resize(text.size() - 1);
    return text;
}

std::vector<std::string> CTestCaptureDevices::CallsWith(const std::string &part)
{
    std::vector<std::string> lines;
    std::istringstream in(Calls());
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

void CTestCaptureDevices::ClearCalls()
{
    auto fn = Export<PFN_KvClearCaptureCalls>(KV_CLEAR_CAPTURE_CALLS);
    if (fn)
        fn();
}

KvCaptureDelivered CTestCaptureDevices::Delivered()
{
    KvCaptureDelivered d = {};
    auto fn = Export<PFN_KvReadCaptureDelivered>(KV_READ_CAPTURE_DELIVERED);
    if (fn)
        fn(&d);
    return d;
}

}  // namespace kvtest
