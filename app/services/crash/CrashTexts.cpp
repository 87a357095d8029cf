/*
 * Turns plain records of versions, processor, memory and addresses into the report's wording, and
 * maps exception codes to names and image addresses to sections. The public formatters join
 * fragments from the helpers in the unnamed namespace, with numbers going through Format. The
 * fragments carry their own trailing spaces and commas, so changing one also changes how its
 * neighbours join. System texts are chosen by platform first, then by version and edition, with
 * bare numbers as the last resort. Nothing here keeps state between calls, so the functions can be
 * called in any order.
 */
#include "app/services/crash/CrashTexts.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Output beyond 2047 characters is cut, since vsnprintf stops at the buffer size and still writes
// the terminator. Callers therefore append paths and symbol names to the result instead of passing
// them through here. The separate declaration above carries the attribute that lets the compiler
// check arguments against the format.
std::string Format(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

bool SameText(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

constexpr uint32_t kPlatformWin9x = 1;
constexpr uint32_t kPlatformNT = 2;
constexpr uint16_t kSuiteEnterprise = 0x2;
constexpr uint16_t kSuiteDataCenter = 0x80;
constexpr uint16_t kSuitePersonal = 0x200;
constexpr uint16_t kSuiteBlade = 0x400;

// Takes the second character, so a service-pack text of " B" gives 'B'. Text shorter than two
// characters gives '\0', which matches none of the letters tested in Win9xText.
char ServicePackLetter(const OsVersionRecord& os)
{
    return os.servicePack.size() > 1 ? os.servicePack[1] : '\0';
}

// Returns an empty string for a version it does not recognise; FormatOSVersionText takes that as
// the signal to print bare numbers. For example, 4.10 with " A" gives "Microsoft Windows 98 SE ".
std::string Win9xText(const OsVersionRecord& os)
{
    if (os.major != 4)
        return "";
    const char letter = ServicePackLetter(os);
    if (os.minor == 0)
        return std::string("Microsoft Windows 95 ") + (letter == 'C' || letter == 'B' ? "OSR2 " : "");
    if (os.minor == 10)
        return std::string("Microsoft Windows 98 ") + (letter == 'A' ? "SE " : "");
    if (os.minor == 90)
        return "Microsoft Windows Millennium Edition ";
    return "";
}

// The two sources of the edition exclude each other: with the extended record the product type and
// suite bits decide and the function returns early, otherwise the registry's product text does.
// Text that matches nothing adds no edition, and the caller still appends the build.
std::string EditionText(const OsVersionRecord& os)
{
    std::string text;
    if (os.extended) {
        if (os.productType == 1) {
            if (os.major == 5 && os.minor == 1)
                text += "Microsoft Windows XP ";
            text += (os.suiteMask & kSuitePersonal) ? "Home Edition " : "Professional ";
        } else if (os.productType == 3) {
            if (os.major == 5 && os.minor == 1)
                text += "Microsoft Windows .NET ";
            // Suite bits can be combined, so the order of these tests decides: a mask of 0x82
            // holds both the data-center and the enterprise bit and prints "DataCenter Server ".
            if (os.suiteMask & kSuiteDataCenter)
                text += "DataCenter Server ";
            else if (os.suiteMask & kSuiteEnterprise)
                text += os.major == 4 ? "Advanced Server " : "Enterprise Server ";
            else if (os.suiteMask == kSuiteBlade)
                text += "Web Server ";
            else
                text += "Server ";
        }
        return text;
    }
    if (SameText(os.productTypeValue, "WINNT"))
        text += "Professional ";
    else if (SameText(os.productTypeValue, "LANMANNT"))
        text += "Server ";
    else if (SameText(os.productTypeValue, "SERVERNT"))
        text += "Advanced Server ";
    return text;
}

// Joins product name, edition, service pack and build. Version 5.1, build 2600, product type 1,
// suite mask 0 and "Service Pack 3" give "Microsoft Windows XP Professional Service Pack 3 (Build
// 2600)"; the XP name comes from EditionText, not from the tests here. The result always holds the
// build part, so it is never empty.
std::string WinNTText(const OsVersionRecord& os)
{
    std::string text;
    if (os.major < 5)
        text += "Microsoft Windows NT ";
    else if (os.major == 5 && os.minor == 0)
        text += "Microsoft Windows 2000 ";
    text += EditionText(os);
    // Only the low 16 bits of the build number are printed.
    const int build = static_cast<int>(os.build & 0xFFFF);
    if (os.major <= 4)
        text += Format("version %d.%d %s (Build %d)", static_cast<int>(os.major), static_cast<int>(os.minor),
                       os.servicePack.c_str(), build);
    else
        text += Format("%s (Build %d)", os.servicePack.c_str(), build);
    return text;
}

std::string ProcessorTypeText(uint32_t type)
{
    switch (type) {
    case 386: return "Type: Intel 386, ";
    case 486: return "Type: Intel 486, ";
    case 586: return "Type: Intel Pentium compatible, ";
    case 4000: return "Type: MIPS, ";
    case 21064: return "Type: Alpha, ";
    default: return "Type: Unknown, ";
    }
}

std::string UnknownLevel(uint16_t level)
{
    return Format("Level: Unknown %u, ", static_cast<unsigned>(level));
}

// Architecture, level and stepping texts, in that order.
std::string ArchitectureText(const ProcessorRecord& cpu)
{
    const unsigned level = cpu.level;
    // The revision is split in decimal, not into its bytes: 1234 gives 12 and 34, which prints as
    // "Stepping: 12-34" in the dashed form and "Stepping: 12.34" for PowerPC.
    const unsigned hundreds = cpu.revision / 100;
    const unsigned rest = cpu.revision % 100;
    const std::string dashStepping = Format("Stepping: %u-%u", hundreds, rest);
    const std::string letterStepping = Format("Stepping: %c%u", static_cast<char>(hundreds), rest);
    switch (cpu.architecture) {
    case 0: {
        std::string text = "Architecture: Intel, ";
        switch (level) {
        case 3: text += "Level: 80386, "; break;
        case 4: text += "Level: 80486, "; break;
        case 5: text += std::string("Level: Pentium, ") + (cpu.mmx ? " MMX" : ""); break;
        case 6: text += "Level: Pentium II/Pro, "; break;
        default: text += UnknownLevel(cpu.level); break;
        }
        return text + (level == 3 || level == 4 ? letterStepping : dashStepping);
    }
    case 1:
        return std::string("Architecture: MIPS, ") + (level == 4 ? "Level: R4000, " : UnknownLevel(cpu.level)) +
               Format("Stepping: 00%u", static_cast<unsigned>(cpu.revision));
    case 2:
        return "Architecture: Alpha, " + Format("Level: %u, ", level) + letterStepping;
    case 3: {
        std::string text = "Architecture: PowerPC, ";
        switch (level) {
        case 1: text += "Level: 601, "; break;
        case 3: text += "Level: 603, "; break;
        case 4: text += "Level: 604, "; break;
        case 6: text += "Level: 603+, "; break;
        case 9: text += "Level: 604+, "; break;
        case 20: text += "Level: 620, "; break;
        default: text += UnknownLevel(cpu.level); break;
        }
        return text + Format("Stepping: %u.%u", hundreds, rest);
    }
    case 0xFFFF:
        return "Architecture: Unknown, " + UnknownLevel(cpu.level) + dashStepping;
    // An architecture without a case keeps its number in the text: architecture 9, level 6 and
    // revision 1234 give "Architecture: Unknown 9, Level: Unknown 6, Stepping: 12-34".
    default:
        return Format("Architecture: Unknown %u, ", static_cast<unsigned>(cpu.architecture)) + UnknownLevel(cpu.level) +
               dashStepping;
    }
}

struct ExceptionName {
    uint32_t code;
    const char* name;
};

// Searched from the start by LookupExceptionName; the codes are distinct, so the order of the
// entries does not affect the result.
const ExceptionName kExceptionNames[] = {
    {0x80000001u, "GUARD_PAGE"},
    {0x80000002u, "DATATYPE_MISALIGNMENT"},
    {0x80000003u, "BREAKPOINT"},
    {0x80000004u, "SINGLE_STEP"},
    {0xC0000005u, "ACCESS_VIOLATION"},
    {0xC0000006u, "IN_PAGE_ERROR"},
    {0xC0000008u, "INVALID_HANDLE"},
    {0xC000001Du, "ILLEGAL_INSTRUCTION"},
    {0xC0000025u, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026u, "INVALID_DISPOSITION"},
    {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008Du, "FLT_DENORMAL_OPERAND"},
    {0xC000008Eu, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008Fu, "FLT_INEXACT_RESULT"},
    {0xC0000090u, "FLT_INVALID_OPERATION"},
    {0xC0000091u, "FLT_OVERFLOW"},
    {0xC0000092u, "FLT_STACK_CHECK"},
    {0xC0000093u, "FLT_UNDERFLOW"},
    {0xC0000094u, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095u, "INT_OVERFLOW"},
    {0xC0000096u, "PRIV_INSTRUCTION"},
    {0xC00000FDu, "STACK_OVERFLOW"},
};

// uint64_t is unsigned long on some platforms, while the %llu and %llX formats require unsigned
// long long; this cast makes the argument match everywhere.
unsigned long long Wide(uint64_t value)
{
    return static_cast<unsigned long long>(value);
}

} // namespace

std::string FormatProductVersionText(uint32_t high, uint32_t low)
{
    return Format("Kinovar v%d.%d.%d.%d", static_cast<int>(high >> 16), static_cast<int>(high & 0xFFFF),
                  static_cast<int>(low >> 16), static_cast<int>(low & 0xFFFF));
}

std::string FormatOSVersionText(const OsVersionRecord& os)
{
    std::string text;
    if (os.platformId == kPlatformWin9x)
        text = Win9xText(os);
    else if (os.platformId == kPlatformNT)
        text = WinNTText(os);
    // Reached with empty text for an unknown platform or an unrecognised 9x version. Here the
    // build number is printed whole, without the 16-bit mask that WinNTText applies.
    if (text.empty())
        text = Format("%d.%d build %d", static_cast<int>(os.major), static_cast<int>(os.minor),
                      static_cast<int>(os.build));
    return text;
}

std::string FormatProcessorDescription(const ProcessorRecord& cpu)
{
    std::string vendor = "Vendor: Unknown, ";
    std::string speed = "Speed: Unknown, ";
    // With the key open, the vendor text has no trailing comma because each speed text starts with
    // one: "Vendor: X" and 3000 join as "Vendor: X, Speed: 3000MHz, ". The defaults above put the
    // comma at the end instead, so the vendor and speed texts must be replaced as a pair.
    if (cpu.keyOpened) {
        vendor = cpu.vendorRead ? "Vendor: " + cpu.vendor : "Vendor: Unknown";
        speed = cpu.speedRead ? Format(", Speed: %dMHz, ", static_cast<int>(cpu.mhz)) : ", Speed: Unknown, ";
    }
    return vendor + speed + ProcessorTypeText(cpu.processorType) +
           Format("Number Of Processors: %lu, ", static_cast<unsigned long>(cpu.count)) + ArchitectureText(cpu);
}

std::string FormatMemoryInfoText(const MemoryRecord& memory)
{
    // Byte counts are divided before printing, so a partial kilobyte is dropped: 1535 bytes print
    // as 1KB. The order of the arguments must follow the order of the labels.
    return Format("Memory Used %lu%%, Total Physical Memory %lluKB, Physical Memory Available %lluKB, "
                  "Total Virtual Memory %lluKB, Available Virtual Memory %lluKB, Working Set Min: %lluKB Max: "
                  "%lluKB .\r\n",
                  static_cast<unsigned long>(memory.memoryLoad), Wide(memory.totalPhys / 1024),
                  Wide(memory.availPhys / 1024), Wide(memory.totalVirtual / 1024), Wide(memory.availVirtual / 1024),
                  Wide(memory.workingSetMin / 1024), Wide(memory.workingSetMax / 1024));
}

// The returned pointer refers to a string literal, so it stays valid for the life of the program
// and must not be freed. The lookup allocates nothing.
const char* LookupExceptionName(uint32_t code)
{
    for (const ExceptionName& entry : kExceptionNames)
        if (entry.code == code)
            return entry.name;
    return nullptr;
}

std::string FormatFaultAddressLine(uint64_t address, uint32_t section, uint64_t offset, const std::string& module)
{
    return Format("\r\nFault address:  %08llX %02X:%08llX ", Wide(address), static_cast<unsigned>(section),
                  Wide(offset)) +
           module + "\r\n";
}

std::string FormatFrameLine(const FrameRecord& frame)
{
    std::string line = Format("%08llX  %08llX  ", Wide(frame.pc), Wide(frame.frame));
    if (frame.hasSymbol)
        line += frame.symbol + Format("+%llX", Wide(frame.displacement));
    else
        line += Format("%04X:%08llX ", static_cast<unsigned>(frame.section), Wide(frame.offset)) + frame.module;
    if (frame.hasLine)
        line += "  " + frame.file + Format(" line %u", static_cast<unsigned>(frame.line));
    return line + "\r\n";
}

// The first matching section wins, which matters where one section's included end is the next
// one's start. A section at 0x1000 with raw size 0x400 and virtual size 0x500 spans 0x500 bytes,
// so rva 0x1234 gives offset 0x234. The offset is written on every path, as 0 when nothing
// matches.
uint32_t FindSectionOf(const SectionSpan* sections, size_t count, uint64_t rva, uint64_t& offset)
{
    for (size_t i = 0; i < count; ++i) {
        // Held in 64 bits so that start + size cannot wrap for a section near the top of the
        // 32-bit range.
        const uint64_t start = sections[i].virtualAddress;
        const uint64_t size = sections[i].rawSize > sections[i].virtualSize ? sections[i].rawSize : sections[i].virtualSize;
        if (rva >= start && rva <= start + size) {
            offset = rva - start;
            return static_cast<uint32_t>(i + 1);
        }
    }
    offset = 0;
    return 0;
}
