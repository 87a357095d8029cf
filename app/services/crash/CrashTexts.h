// The texts of the crash report, as pure functions over the records the reporter reads from
// the system: product version, operating system, processor, memory, exception names, the
// fault-address and call-stack lines. No Windows headers: the tables are tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "Kinovar v%d.%d.%d.%d" from the product version's two halves.
std::string FormatProductVersionText(uint32_t high, uint32_t low);

// What the reporter read of the system's version.
struct OsVersionRecord {
    bool extended = false;        // the extended record was read (product type and suites valid)
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platformId = 0;      // 1 Windows 9x, 2 Windows NT
    std::string servicePack;      // the service-pack text
    uint8_t productType = 0;      // 1 workstation, 2 domain controller, 3 server
    uint16_t suiteMask = 0;
    std::string productTypeValue; // basic record only: the registry's "ProductType" text
};

std::string FormatOSVersionText(const OsVersionRecord& os);

// What the reporter read of the first processor.
struct ProcessorRecord {
    uint16_t architecture = 0;
    uint32_t processorType = 0;
    uint32_t count = 0;
    uint16_t level = 0;
    uint16_t revision = 0;
    bool mmx = false;             // the system reports MMX instructions
    bool keyOpened = false;       // the processor's registry key opened
    bool vendorRead = false;
    std::string vendor;
    bool speedRead = false;
    uint32_t mhz = 0;
};

std::string FormatProcessorDescription(const ProcessorRecord& cpu);

// Memory status and working set, in bytes; sizes are 64-bit so large machines print right.
struct MemoryRecord {
    uint32_t memoryLoad = 0;
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalVirtual = 0;
    uint64_t availVirtual = 0;
    uint64_t workingSetMin = 0;
    uint64_t workingSetMax = 0;
};

// The memory line, ending in ".\r\n".
std::string FormatMemoryInfoText(const MemoryRecord& memory);

// The name of one of the platform's EXCEPTION_ codes without that prefix, or null.
const char* LookupExceptionName(uint32_t code);

// "\r\nFault address:  " address, section, offset and module path, "\r\n". Addresses print
// unsigned with at least 8 digits, so 64-bit addresses keep all their digits.
std::string FormatFaultAddressLine(uint64_t address, uint32_t section, uint64_t offset, const std::string& module);

// One frame of the call stack, ending in "\r\n".
struct FrameRecord {
    uint64_t pc = 0;
    uint64_t frame = 0;
    bool hasSymbol = false;
    std::string symbol;
    uint64_t displacement = 0;
    uint32_t section = 0;         // without a symbol: where pc lies
    uint64_t offset = 0;
    std::string module;
    bool hasLine = false;
    std::string file;
    uint32_t line = 0;
};

std::string FormatFrameLine(const FrameRecord& frame);

// One section of a loaded image: its relative virtual address and both sizes.
struct SectionSpan {
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t virtualSize = 0;
};

// The section (numbered from 1) whose span, ends included, holds rva, and the offset in it;
// 0 when none does. A section spans the larger of its raw and virtual sizes.
uint32_t FindSectionOf(const SectionSpan* sections, size_t count, uint64_t rva, uint64_t& offset);
