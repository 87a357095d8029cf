/*
 * These tests pin the exact wording of the text lines a crash report is built from. Records are
 * filled by hand and passed to the formatters, and the result is compared character for character,
 * so spacing, padding and line ends are part of what is checked. No test asks the running machine
 * for its version, processor or memory, which keeps the expected strings the same on every host.
 * The tests share no state and can run in any order; the larger ones walk a table of cases and
 * attach the case label or input value to a failure.
 */
#include "app/services/crash/CrashTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fills a record whose edition is described by numbers, a product type and a suite mask. The
// platform is fixed at 2, so a case built here never takes the 9x or other-platform wording.
OsVersionRecord Extended(uint32_t major, uint32_t minor, uint32_t build, const char* sp, uint8_t type, uint16_t suite)
{
    OsVersionRecord os;
    os.extended = true;
    os.platformId = 2;
    os.major = major;
    os.minor = minor;
    os.build = build;
    os.servicePack = sp;
    os.productType = type;
    os.suiteMask = suite;
    return os;
}

// Fills a record without setting `extended`, so the edition can come only from the product type
// string. That string defaults to empty, which is also how the table expresses a product type that
// could not be read.
OsVersionRecord Basic(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build, const char* sp,
                      const char* productType = "")
{
    OsVersionRecord os;
    os.platformId = platform;
    os.major = major;
    os.minor = minor;
    os.build = build;
    os.servicePack = sp;
    os.productTypeValue = productType;
    return os;
}

// One row of the table. Rows are initialised by position, so reordering these members would mean
// reordering every row.
struct OsCase {
    const char* what;
    OsVersionRecord os;
    const char* text;
};

// An empty service pack still leaves its separator, hence the two spaces before "(Build" in some
// rows. On platform 2 the build is cut to its low 16 bits: 0x12345678 keeps 0x5678, which prints
// as 22136. Platform 0 keeps all of it, so 0x12345 prints as 74565. The suite value 0x400 gives
// "Web Server" only when it stands alone; 0x410 carries another bit and falls back to "Server".
// Versions 5.2, 6.1 and 10.0 get no Windows name, so their text starts with the edition or, for a
// domain controller, with the service pack.
TEST(CrashTexts, OperatingSystemTable)
{
    const OsCase cases[] = {
        {"7 Professional SP1", Extended(6, 1, 7601, "Service Pack 1", 1, 0), "Professional Service Pack 1 (Build 7601)"},
        {"98 SE", Basic(1, 4, 10, 0x040A08AE, " A "), "Microsoft Windows 98 SE "},
        {"98", Basic(1, 4, 10, 0x040A07CE, " "), "Microsoft Windows 98 "},
        {"95 OSR2 (B)", Basic(1, 4, 0, 950, " B"), "Microsoft Windows 95 OSR2 "},
        {"95 OSR2 (C)", Basic(1, 4, 0, 950, " C"), "Microsoft Windows 95 OSR2 "},
        {"95 without service-pack text", Basic(1, 4, 0, 950, ""), "Microsoft Windows 95 "},
        {"Millennium", Basic(1, 4, 90, 3000, ""), "Microsoft Windows Millennium Edition "},
        {"unlisted 9x version", Basic(1, 4, 50, 1234, ""), "4.50 build 1234"},
        {"other platform keeps the whole build", Basic(0, 3, 10, 0x12345, ""), "3.10 build 74565"},
        {"XP Home", Extended(5, 1, 2600, "Service Pack 2", 1, 0x200),
         "Microsoft Windows XP Home Edition Service Pack 2 (Build 2600)"},
        {"XP Professional", Extended(5, 1, 2600, "Service Pack 3", 1, 0),
         "Microsoft Windows XP Professional Service Pack 3 (Build 2600)"},
        {"2000 Server", Extended(5, 0, 2195, "Service Pack 4", 3, 0),
         "Microsoft Windows 2000 Server Service Pack 4 (Build 2195)"},
        {".NET DataCenter", Extended(5, 1, 3600, "", 3, 0x80), "Microsoft Windows .NET DataCenter Server  (Build 3600)"},
        {"NT 4 enterprise", Extended(4, 0, 1381, "Service Pack 6", 3, 0x2),
         "Microsoft Windows NT Advanced Server version 4.0 Service Pack 6 (Build 1381)"},
        {"Server 2003 enterprise", Extended(5, 2, 3790, "Service Pack 2", 3, 0x2),
         "Enterprise Server Service Pack 2 (Build 3790)"},
        {"blade suite alone", Extended(5, 2, 3790, "", 3, 0x400), "Web Server  (Build 3790)"},
        {"blade with other suites", Extended(5, 2, 3790, "", 3, 0x410), "Server  (Build 3790)"},
        {"domain controller adds nothing", Extended(6, 1, 7601, "Service Pack 1", 2, 0), "Service Pack 1 (Build 7601)"},
        {"NT build keeps its low 16 bits", Extended(10, 0, 0x12345678, "", 1, 0), "Professional  (Build 22136)"},
        {"basic record, LanmanNT", Basic(2, 4, 0, 1381, "Service Pack 3", "LanmanNT"),
         "Microsoft Windows NT Server version 4.0 Service Pack 3 (Build 1381)"},
        {"basic record, winnt", Basic(2, 4, 0, 1381, "", "winnt"), "Microsoft Windows NT Professional version 4.0  (Build 1381)"},
        {"basic record, ServerNT", Basic(2, 5, 0, 2195, "", "SERVERNT"),
         "Microsoft Windows 2000 Advanced Server  (Build 2195)"},
        {"basic record, unreadable product type", Basic(2, 5, 0, 2195, "Service Pack 1"),
         "Microsoft Windows 2000 Service Pack 1 (Build 2195)"},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every row that differs, each with its
    // label.
    for (const OsCase& c : cases)
        EXPECT_EQ(FormatOSVersionText(c.os), c.text) << c.what;
}

// Describes a processor for which every lookup succeeded; a case then clears single flags to show
// what a failed lookup prints. `revision` is given in decimal in most cases because the expected
// stepping comes from splitting it at 100.
ProcessorRecord Cpu(uint16_t architecture, uint32_t type, uint16_t level, uint16_t revision)
{
    ProcessorRecord cpu;
    cpu.architecture = architecture;
    cpu.processorType = type;
    cpu.count = 2;
    cpu.level = level;
    cpu.revision = revision;
    cpu.keyOpened = true;
    cpu.vendorRead = true;
    cpu.vendor = "GenuineIntel";
    cpu.speedRead = true;
    cpu.mhz = 2096;
    return cpu;
}

// One row of the processor table, with members in the order the rows list them.
struct CpuCase {
    const char* what;
    ProcessorRecord cpu;
    const char* text;
};

// The stepping is the revision divided by 100 and the remainder, without zero padding: 3851 gives
// 38-51 and 502 gives 5-2. For the 386, 486 and Alpha rows the quotient is a character code, so
// 6603 gives 66, which is B, then 3. PowerPC joins the two parts with a dot, and MIPS puts "00"
// before the whole number, so 12 becomes 0012. The x64 row follows the same split: 0x0201 is 513,
// hence 5-13.
TEST(CrashTexts, ProcessorTable)
{
    ProcessorRecord noSpeed = Cpu(0, 586, 6, 3851);
    // The speed value stays at 2096, so "Unknown" shows that the flag decides and not the number.
    noSpeed.speedRead = false;
    ProcessorRecord noKey = Cpu(0, 386, 3, 6603);
    // The vendor and speed flags remain true here, yet both fields must print "Unknown": a key
    // that did not open overrides them.
    noKey.keyOpened = false;
    ProcessorRecord noVendor = Cpu(0, 486, 4, 6702);
    noVendor.vendorRead = false;
    ProcessorRecord mmx = Cpu(0, 586, 5, 502);
    mmx.mmx = true;
    const CpuCase cases[] = {
        {"vendor read, speed not", noSpeed,
         "Vendor: GenuineIntel, Speed: Unknown, Type: Intel Pentium compatible, Number Of Processors: 2, "
         "Architecture: Intel, Level: Pentium II/Pro, Stepping: 38-51"},
        {"key does not open", noKey,
         "Vendor: Unknown, Speed: Unknown, Type: Intel 386, Number Of Processors: 2, Architecture: Intel, "
         "Level: 80386, Stepping: B3"},
        {"vendor not read", noVendor,
         "Vendor: Unknown, Speed: 2096MHz, Type: Intel 486, Number Of Processors: 2, Architecture: Intel, "
         "Level: 80486, Stepping: C2"},
        {"Pentium with MMX", mmx,
         "Vendor: GenuineIntel, Speed: 2096MHz, Type: Intel Pentium compatible, Number Of Processors: 2, "
         "Architecture: Intel, Level: Pentium,  MMX" "Stepping: 5-2"},
        {"Intel level 15", Cpu(0, 586, 15, 1),
         "Vendor: GenuineIntel, Speed: 2096MHz, Type: Intel Pentium compatible, Number Of Processors: 2, "
         "Architecture: Intel, Level: Unknown 15, Stepping: 0-1"},
        {"MIPS R4000", Cpu(1, 4000, 4, 7),
         "Vendor: GenuineIntel, Speed: 2096MHz, Type: MIPS, Number Of Processors: 2, Architecture: MIPS, "
         "Level: R4000, Stepping: 007"},
        {"MIPS other level", Cpu(1, 4000, 3, 12),
         "Vendor: GenuineIntel, Speed: 2096MHz, Type: MIPS, Number Of Processors: 2, Architecture: MIPS, "
         "Level: Unknown 3, Stepping: 0012"},
        {"Alpha", Cpu(2, 21064, 21164, 6510),
         "Vendor: GenuineIntel, Speed: 2096MHz, Type: Alpha, Number Of Processors: 2, Architecture: Alpha, "
         "Level: 21164, Stepping: A10"},
        {"PowerPC 604+", Cpu(3, 0, 9, 305),
         "Vendor: GenuineIntel, Speed: 2096MHz, Type: Unknown, Number Of Processors: 2, Architecture: PowerPC, "
         "Level: 604+, Stepping: 3.5"},
        {"PowerPC other level", Cpu(3, 0, 7, 1),
         "Vendor: GenuineIntel, Speed: 2096MHz, Type: Unknown, Number Of Processors: 2, Architecture: PowerPC, "
         "Level: Unknown 7, Stepping: 0.1"},
        {"unknown architecture", Cpu(0xFFFF, 0, 3, 207),
         "Vendor: GenuineIntel, Speed: 2096MHz, Type: Unknown, Number Of Processors: 2, Architecture: Unknown, "
         "Level: Unknown 3, Stepping: 2-7"},
        {"x64 as the system reports it", Cpu(9, 8664, 26, 0x0201),
         "Vendor: GenuineIntel, Speed: 2096MHz, Type: Unknown, Number Of Processors: 2, Architecture: Unknown 9, "
         "Level: Unknown 26, Stepping: 5-13"},
    };
    for (const CpuCase& c : cases)
        EXPECT_EQ(FormatProcessorDescription(c.cpu), c.text) << c.what;
}

// Sizes are divided by 1024 and rounded down. The total virtual size, 2^47 bytes, is 2^37 KB, so
// even the scaled number needs more than 32 bits; a narrower format or cast would fail here.
TEST(CrashTexts, MemoryLinePrintsSizesBeyond32Bits)
{
    MemoryRecord memory;
    memory.memoryLoad = 37;
    memory.totalPhys = 64ull << 30;
    memory.availPhys = (40ull << 30) + 1023;  // the remainder is dropped
    memory.totalVirtual = 128ull << 40;
    memory.availVirtual = (128ull << 40) - (1ull << 20);
    memory.workingSetMin = 200 * 1024;
    memory.workingSetMax = 1380 * 1024;
    EXPECT_EQ(FormatMemoryInfoText(memory),
              "Memory Used 37%, Total Physical Memory 67108864KB, Physical Memory Available 41943040KB, "
              "Total Virtual Memory 137438953472KB, Available Virtual Memory 137438952448KB, "
              "Working Set Min: 200KB Max: 1380KB .\r\n");
    // A record nobody filled must print zeros, which also pins the default values of its members.
    EXPECT_EQ(FormatMemoryInfoText(MemoryRecord()),
              "Memory Used 0%, Total Physical Memory 0KB, Physical Memory Available 0KB, Total Virtual Memory 0KB, "
              "Available Virtual Memory 0KB, Working Set Min: 0KB Max: 0KB .\r\n");
}

// Each 32-bit argument holds two 16-bit parts, high half first. 0xFFFF000A therefore reads as
// 65535 and 10, and a part with its top bit set must not print as negative.
TEST(CrashTexts, ProductVersion)
{
    EXPECT_EQ(FormatProductVersionText(0x00010002, 0x00030004), "Kinovar v1.2.3.4");
    EXPECT_EQ(FormatProductVersionText(0, 0), "Kinovar v0.0.0.0");
    EXPECT_EQ(FormatProductVersionText(0xFFFF000A, 0x0000FFFF), "Kinovar v65535.10.0.65535");
}

TEST(CrashTexts, ExceptionNamesOfThePlatformCodes)
{
    const struct {
        uint32_t code;
        const char* name;
    } names[] = {
        {0x80000001u, "GUARD_PAGE"}, {0x80000002u, "DATATYPE_MISALIGNMENT"}, {0x80000003u, "BREAKPOINT"},
        {0x80000004u, "SINGLE_STEP"}, {0xC0000005u, "ACCESS_VIOLATION"}, {0xC0000006u, "IN_PAGE_ERROR"},
        {0xC0000008u, "INVALID_HANDLE"}, {0xC000001Du, "ILLEGAL_INSTRUCTION"},
        {0xC0000025u, "NONCONTINUABLE_EXCEPTION"}, {0xC0000026u, "INVALID_DISPOSITION"},
        {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"}, {0xC000008Du, "FLT_DENORMAL_OPERAND"},
        {0xC000008Eu, "FLT_DIVIDE_BY_ZERO"}, {0xC000008Fu, "FLT_INEXACT_RESULT"},
        {0xC0000090u, "FLT_INVALID_OPERATION"}, {0xC0000091u, "FLT_OVERFLOW"}, {0xC0000092u, "FLT_STACK_CHECK"},
        {0xC0000093u, "FLT_UNDERFLOW"}, {0xC0000094u, "INT_DIVIDE_BY_ZERO"}, {0xC0000095u, "INT_OVERFLOW"},
        {0xC0000096u, "PRIV_INSTRUCTION"}, {0xC00000FDu, "STACK_OVERFLOW"},
    };
    for (const auto& entry : names) {
        // The assertion ends the test at the first code without a name, while a wrong name only
        // records a failure and lets the loop go on.
        const char* name = LookupExceptionName(entry.code);
        ASSERT_NE(name, nullptr) << std::hex << entry.code;
        EXPECT_STREQ(name, entry.name);
    }
    // Codes outside the table yield null, so a caller has to check before printing. The second one
    // lies between two listed codes, which rules out matching by range.
    EXPECT_EQ(LookupExceptionName(0xE06D7363u), nullptr);
    EXPECT_EQ(LookupExceptionName(0xC0000007u), nullptr);
}

// Eight hex digits are a minimum width, not a limit: 0 is padded to 00000000, while 0x7FF6ABCD1234
// prints all twelve digits and the offset 0x100001234 all nine. An empty module path still leaves
// the space before the line end.
TEST(CrashTexts, FaultAddressLineKeepsEveryDigit)
{
    EXPECT_EQ(FormatFaultAddressLine(0x00401A2Bu, 1, 0xA2B, "C:\\Program Files\\Kinovar\\Kinovar.exe"),
              "\r\nFault address:  00401A2B 01:00000A2B C:\\Program Files\\Kinovar\\Kinovar.exe\r\n");
    // No sign extension: an address above 2 GB is the address.
    EXPECT_EQ(FormatFaultAddressLine(0x80001234u, 2, 0x34, "C:\\x.dll"),
              "\r\nFault address:  80001234 02:00000034 C:\\x.dll\r\n");
    EXPECT_EQ(FormatFaultAddressLine(0x00007FF6ABCD1234ull, 1, 0x100001234ull, "Z:\\a.exe"),
              "\r\nFault address:  7FF6ABCD1234 01:100001234 Z:\\a.exe\r\n");
    EXPECT_EQ(FormatFaultAddressLine(0, 0, 0, ""), "\r\nFault address:  00000000 00:00000000 \r\n");
}

// A frame with a symbol prints name and displacement in place of section, offset and module. The
// displacement is unpadded hex, the source line number decimal.
TEST(CrashTexts, FrameLines)
{
    FrameRecord symbol;
    symbol.pc = 0x00401234;
    symbol.frame = 0x0012FF40;
    symbol.hasSymbol = true;
    symbol.symbol = "CMainDlg::OnConvert";
    symbol.displacement = 0x1A;
    EXPECT_EQ(FormatFrameLine(symbol), "00401234  0012FF40  CMainDlg::OnConvert+1A\r\n");

    // The same record is reused, so the only change in the output is the appended file and line.
    symbol.hasLine = true;
    symbol.file = "c:\\src\\MainDlg.cpp";
    symbol.line = 812;
    EXPECT_EQ(FormatFrameLine(symbol), "00401234  0012FF40  CMainDlg::OnConvert+1A  c:\\src\\MainDlg.cpp line 812\r\n");

    // With no symbol set, the line falls back to the section and offset form. The section takes
    // four digits here, against two in the fault address line.
    FrameRecord plain;
    plain.pc = 0x00007FF6ABCD1234ull;
    plain.frame = 0x000000000022FE10ull;
    plain.section = 1;
    plain.offset = 0x234;
    plain.module = "Z:\\bin\\crash_helper.exe";
    EXPECT_EQ(FormatFrameLine(plain), "7FF6ABCD1234  0022FE10  0001:00000234 Z:\\bin\\crash_helper.exe\r\n");
}

// A section spans the larger of its raw and virtual sizes from its start address. The third one
// begins at 0x6000 with sizes 0x400 and 0x100, so it reaches 0x6400 inclusive and 0x6401 is
// outside.
TEST(CrashTexts, SectionSearch)
{
    // .text raw 0x1000, .bss raw 0 but virtual 0x3000, .data raw larger than virtual.
    const SectionSpan sections[] = {
        {0x1000, 0x1000, 0x0F80},
        {0x2000, 0x0000, 0x3000},
        {0x6000, 0x0400, 0x0100},
    };
    // Section numbers count from 1, and 0 means that no section holds the address.
    const struct {
        uint64_t rva;
        uint32_t section;
        uint64_t offset;
    } cases[] = {
        {0x0FFF, 0, 0},        // the headers
        {0x1000, 1, 0},
        {0x1F90, 1, 0xF90},    // beyond the virtual size, inside the raw size
        {0x2000, 1, 0x1000},   // both ends are included: the first section wins
        {0x4ABC, 2, 0x2ABC},   // the tail beyond the raw size
        {0x5000, 2, 0x3000},
        {0x6300, 3, 0x300},
        {0x6401, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from 99 proves that the search writes the offset even on a miss, where 0 is
        // expected.
        uint64_t offset = 99;
        EXPECT_EQ(FindSectionOf(sections, 3, c.rva, offset), c.section) << std::hex << c.rva;
        EXPECT_EQ(offset, c.offset) << std::hex << c.rva;
    }
}

} // namespace
