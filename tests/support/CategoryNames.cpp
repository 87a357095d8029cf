/*
 * Asks the system device enumerator for a category's monikers and collects the friendly name from
 * each one's property bag. Failure is not reported separately: without an enumerator the result is
 * simply an empty list.
 */
#include "tests/support/CategoryNames.h"

#include <dshow.h>

namespace kvtest {

std::vector<std::string> SystemNames(const CLSID& category)
{
    std::vector<std::string> names;
    ICreateDevEnum* devEnum = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devEnum))))
        return names;
    IEnumMoniker* monikers = nullptr;
    // An empty category answers S_FALSE with no enumerator, which SUCCEEDED would let through, so
    // the test is for S_OK exactly.
    if (devEnum->CreateClassEnumerator(category, &monikers, 0) == S_OK && monikers) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
                VARIANT v;
                VariantInit(&v);
                v.vt = VT_BSTR;
                if (bag->Read(L"FriendlyName", &v, nullptr) == S_OK) {
                    char text[2048] = {};
                    // The size passed is one less than the zeroed array, so the text stays
                    // terminated even if the conversion stops early.
                    WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, text, sizeof text - 1, nullptr, nullptr);
                    names.push_back(text);
                }
                VariantClear(&v);
                bag->Release();
            }
            moniker->Release();
        }
        monikers->Release();
    }
    devEnum->Release();
    return names;
}

}  // namespace kvtest
