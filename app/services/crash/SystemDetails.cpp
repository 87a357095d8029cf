// The system detail texts of the crash report: each reads its record from the system and
// hands it to the formatter in CrashTexts.
#include "app/services/crash/CrashReporter.h"
#include "app/services/crash/CrashTexts.h"
#include "app/services/crash/ProcessorInfo.h"
#include "app/services/ProgramInfo.h"

#include <cstring>


namespace {

// The last "\\0" is a backslash and the digit 0, the subkey of the first processor, not a string
// terminator.
const char kProcessorKey[] = "Hardware\\Description\\System\\CentralProcessor\\0";
const char kProductOptionsKey[] = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

// Reads at most maxBytes of a value, and never more than 255. A longer value makes the query fail,
// which returns false and leaves text unchanged.
bool ReadRegistryText(HKEY key, const char* name, DWORD maxBytes, std::string& text)
{
    char value[256] = {};
    DWORD size = maxBytes < sizeof value ? maxBytes : sizeof value - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
        return false;
    // A registry string need not be stored with a terminator, so one is written after the bytes
    // received; the size limit above leaves room for it.
    value[size < sizeof value ? size : sizeof value - 1] = '\0';
    text = value;
    return true;
}

// Looks the query up by name and reports no MMX when it is not exported. GetModuleHandleA adds no
// reference to the module, so there is nothing to release.
bool HasMmx()
{
    using IsFeaturePresentFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto isPresent = kernel ? reinterpret_cast<IsFeaturePresentFn>(
                                  reinterpret_cast<void*>(GetProcAddress(kernel, "IsProcessorFeaturePresent")))
                            : nullptr;
    return isPresent && isPresent(PF_MMX_INSTRUCTIONS_AVAILABLE);
}

} // namespace

CProcessorInfo::CProcessorInfo()
{
    ZeroMemory(&m_info, sizeof m_info);
    GetSystemInfo(&m_info);
}

// Combines the system information saved by the constructor with registry values read anew on each
// call. If the key cannot be opened, keyOpened stays false and the formatter prints vendor and
// speed as unknown.
ProcessorRecord CProcessorInfo::ReadRecord() const
{
    ProcessorRecord cpu;
    cpu.architecture = m_info.wProcessorArchitecture;
    cpu.processorType = m_info.dwProcessorType;
    cpu.count = m_info.dwNumberOfProcessors;
    cpu.level = m_info.wProcessorLevel;
    cpu.revision = m_info.wProcessorRevision;
    cpu.mmx = HasMmx();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProcessorKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        cpu.keyOpened = true;
        DWORD mhz = 0;
        DWORD size = sizeof mhz;
        DWORD type = 0;
        // The size test rejects a value shorter than four bytes, which would fill only part of
        // mhz.
        cpu.speedRead = RegQueryValueExA(key, "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &size) ==
                            ERROR_SUCCESS && size == sizeof mhz;
        cpu.mhz = mhz;
        cpu.vendorRead = ReadRegistryText(key, "VendorIdentifier", 64, cpu.vendor);
        RegCloseKey(key);
    }
    return cpu;
}

std::string CProcessorInfo::GetDescription() const
{
    return FormatProcessorDescription(ReadRecord());
}

std::string CCrashReporter::GetProductVersionText()
{
    DWORD high = 0;
    DWORD low = 0;
    GetProgramVersion(high, low);
    return FormatProductVersionText(high, low);
}

// Asks for the extended record first and retries with the basic size if that is refused. Returns
// false, with text unchanged, only when both requests fail.
bool CCrashReporter::GetOSVersionText(std::string& text)
{
    OsVersionRecord os;
    OSVERSIONINFOEXA ex = {};
    ex.dwOSVersionInfoSize = sizeof ex;
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) {
        os.extended = true;
        os.productType = ex.wProductType;
        os.suiteMask = ex.wSuiteMask;
    } else {
        // The extended structure begins with the fields of the basic one, so the same buffer
        // serves the retry and the common fields are read from it below in either case.
        ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)))
            return false;
        HKEY key = nullptr;
        // Needed only on this path, because the basic record has no product type. If the key or
        // value cannot be read, the text simply lacks an edition.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductOptionsKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            ReadRegistryText(key, "ProductType", 80, os.productTypeValue);
            RegCloseKey(key);
        }
    }
    os.major = ex.dwMajorVersion;
    os.minor = ex.dwMinorVersion;
    os.build = ex.dwBuildNumber;
    os.platformId = ex.dwPlatformId;
    // The length is bounded by the field itself, so the copy stays inside the array even without a
    // terminator.
    os.servicePack.assign(ex.szCSDVersion, strnlen(ex.szCSDVersion, sizeof ex.szCSDVersion));
    text = FormatOSVersionText(os);
    return true;
}

// A query that fails leaves its fields at zero, and the line is still produced with the values of
// the other one.
std::string CCrashReporter::GetMemoryInfoText()
{
    MemoryRecord memory;
    MEMORYSTATUSEX status = {};
    // GlobalMemoryStatusEx fails unless the length is set before the call.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) {
        memory.memoryLoad = status.dwMemoryLoad;
        memory.totalPhys = status.ullTotalPhys;
        memory.availPhys = status.ullAvailPhys;
        memory.totalVirtual = status.ullTotalVirtual;
        memory.availVirtual = status.ullAvailVirtual;
    }
    SIZE_T minimum = 0;
    SIZE_T maximum = 0;
    if (GetProcessWorkingSetSize(GetCurrentProcess(), &minimum, &maximum)) {
        memory.workingSetMin = minimum;
        memory.workingSetMax = maximum;
    }
    return FormatMemoryInfoText(memory);
}
