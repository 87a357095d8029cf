/*
 * Loads kvtestcompressors.ax from the running program's directory and drives it through its
 * exports, looked up by name. Construction loads the module and then registers its compressors,
 * keeping the outcome for Result(). Destruction unregisters, restores the default capability table
 * and drops the module reference, in that order. A null m_module means the load failed, and the
 * other calls then do nothing with the module.
 */
#include "tests/platform/wine/filters/TestCompressors.h"

#include <string>

namespace kvtest {

namespace {

typedef HRESULT(STDAPICALLTYPE *PFN_Register)();

std::wstring ModulePath()
{
    WCHAR exe[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return L"";
    std::wstring path(exe, n);
    size_t slash = path.find_last_of(L"\\/");
    // Without a separator npos + 1 wraps to 0, which leaves the bare file name.
    return path.substr(0, slash + 1) + L"kvtestcompressors.ax";
}

HRESULT CallExport(HMODULE module, const char *name)
{
    PFN_Register fn = reinterpret_cast<PFN_Register>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return fn ? fn() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

}  // namespace

CTestCompressors::CTestCompressors()
{
    m_module = LoadLibraryW(ModulePath().c_str());
    if (!m_module) {
        m_hr = HRESULT_FROM_WIN32(GetLastError());
        return;
    }
    m_hr = CallExport(m_module, "DllRegisterServer");
}

CTestCompressors::~CTestCompressors()
{
    if (!m_module)
        return;
    CallExport(m_module, "DllUnregisterServer");
    // The table is a global of the module, so it would outlive this object if COM still keeps the
    // module loaded.
    SetAudioCaps({});
    FreeLibrary(m_module);
}

HRESULT CTestCompressors::SetAudioCaps(const std::vector<KvTestAudioCap> &caps)
{
    if (!m_module)
        return E_UNEXPECTED;
    PFN_KvSetTestAudioCaps fn = reinterpret_cast<PFN_KvSetTestAudioCaps>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_module, KV_SET_TEST_AUDIO_CAPS)));
    if (!fn)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return fn(caps.empty() ? nullptr : caps.data(), int(caps.size()));
}

}  // namespace kvtest
