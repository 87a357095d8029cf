// The report writer of the crash reporter: system details, exception details, call stack and
// the minidump.
#include "app/services/crash/CrashReporter.h"
#include "app/services/crash/CrashTexts.h"
#include "app/services/crash/ProcessorInfo.h"

#include <cstdio>
#include <vector>

namespace {

// Bounds the walk, so that endless recursion or a damaged stack cannot fill the report.
constexpr unsigned kMaxFrames = 9;
constexpr DWORD kMaxSymbolName = 1024;

std::string Hex8(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
    return text;
}

// Going through uintptr_t widens a 32-bit address with zeros instead of its sign bit.
uint64_t AddressOf(const void* address)
{
    return reinterpret_cast<uintptr_t>(address);
}

} // namespace

// Needs m_reportFile open. The result is not checked: a failed write loses that piece and the
// report goes on.
void CCrashReporter::Write(const std::string& text)
{
    DWORD written = 0;
    WriteFile(m_reportFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Each part is written as soon as it is known, and the symbol work comes last, so a fault in there
// leaves the earlier details in the file.
void CCrashReporter::WriteReport(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD& exception = *pointers->ExceptionRecord;
    Write("Exception report created by " + GetProductVersionText());
    Write("\r\n" + std::string(51, '=') + "\r\n\r\n");
    Write("System details:\r\n");
    Write("---------------\r\n\r\nOperating System:      ");
    std::string os;
    Write(GetOSVersionText(os) ? os + "\r\n" : std::string("Could not get OS version\r\n"));
    Write("Processor Information: " + CProcessorInfo().GetDescription());
    Write("\r\nMemory Information:    " + GetMemoryInfoText());
    Write("\r\nException Details:\r\n------------------\r\n\r\nException code: " + Hex8(exception.ExceptionCode) +
          " " + GetExceptionName(exception.ExceptionCode));

    std::string module;
    uint32_t section = 0;
    uint64_t offset = 0;
    // The module path may be known even when no section matches, so on failure only the numbers
    // are reset and the line can still name the module.
    if (!GetFaultModule(exception.ExceptionAddress, module, section, offset)) {
        section = 0;
        offset = 0;
    }
    Write(FormatFaultAddressLine(AddressOf(exception.ExceptionAddress), section, offset, module));

    HANDLE process = GetCurrentProcess();
    // Adds to the options already set. They must be in place before SymInitialize, which with TRUE
    // goes through the loaded modules at once: deferred loading then puts off reading their
    // symbols until an address needs them.
    m_dbgHelp.SymSetOptions(m_dbgHelp.SymGetOptions() | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    if (m_dbgHelp.SymInitialize(process, nullptr, TRUE)) {
        WriteCallStack(*pointers->ContextRecord);
        m_dbgHelp.SymCleanup(process);
    }
}

// Tries the built-in names first, then the message texts of NTDLL, and ends with "". The result
// may point into m_exceptionName, so it holds only until the next call.
const char* CCrashReporter::GetExceptionName(DWORD code)
{
    if (const char* name = LookupExceptionName(code))
        return name;
    m_exceptionName[0] = '\0';
    // Such messages can contain placeholders like %1. There are no arguments to fill them here, so
    // they must be left as they are.
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, GetModuleHandleA("NTDLL.DLL"),
                        code, 0, m_exceptionName, sizeof m_exceptionName, nullptr))
        m_exceptionName[0] = '\0';
    return m_exceptionName;
}

// Finds the module around an address and the place inside it. The allocation base of a loaded
// image is also its module handle, so VirtualQuery leads to both the path and the headers. On
// false the module may still be filled in.
bool CCrashReporter::GetFaultModule(const void* address, std::string& module, uint32_t& section, uint64_t& offset)
{
    module.clear();
    section = 0;
    offset = 0;
    MEMORY_BASIC_INFORMATION region = {};
    if (!VirtualQuery(address, &region, sizeof region) || !region.AllocationBase)
        return false;
    const BYTE* base = static_cast<const BYTE*>(region.AllocationBase);
    char path[MAX_PATH] = {};
    // One byte less than the buffer is offered, so a cut path still ends in a zero.
    if (!GetModuleFileNameA(reinterpret_cast<HMODULE>(const_cast<BYTE*>(base)), path, sizeof path - 1))
        return false;
    module = path;

    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return false;
    // The headers are mapped at the image base, and e_lfanew is the distance from there to the NT
    // headers. Each signature is checked before the fields behind it are used.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return false;
    const IMAGE_SECTION_HEADER* headers = IMAGE_FIRST_SECTION(nt);
    std::vector<SectionSpan> spans(nt->FileHeader.NumberOfSections);
    for (size_t i = 0; i < spans.size(); ++i) {
        spans[i].virtualAddress = headers[i].VirtualAddress;
        spans[i].rawSize = headers[i].SizeOfRawData;
        spans[i].virtualSize = headers[i].Misc.VirtualSize;
    }
    // Sections are described relative to the base: address 0x00401234 in a module at 0x00400000 is
    // looked up as 0x1234. A result of 0 means that no section holds it.
    section = FindSectionOf(spans.data(), spans.size(), AddressOf(address) - AddressOf(base), offset);
    return section != 0;
}

void CCrashReporter::WriteCallStack(const CONTEXT& threadContext)
{
    Write("\r\nCall stack:\r\n-----------\r\n\r\n");
    Write("Address   Frame     Function\t\t\tSourceFile\r\n");

    // StackWalk changes the context while unwinding. The original must stay intact, because the
    // minidump written afterwards refers to it.
    CONTEXT context = threadContext;
    STACKFRAME frame = {};
#ifdef _WIN64
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
    frame.AddrPC.Offset = context.Rip;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrFrame.Offset = context.Rbp;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;
    frame.AddrPC.Offset = context.Eip;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrFrame.Offset = context.Ebp;
#endif
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrStack.Mode = AddrModeFlat;
    frame.AddrFrame.Mode = AddrModeFlat;

    HANDLE process = GetCurrentProcess();
    HANDLE thread = GetCurrentThread();
    // The symbol name follows the structure in the same memory, so room for both is rounded up to
    // whole ULONG64 units, which also gives the right alignment: (88 + 1024 + 7) / 8 = 139.
    std::vector<ULONG64> symbolBuffer((sizeof(SYMBOL_INFO) + kMaxSymbolName + sizeof(ULONG64) - 1) / sizeof(ULONG64));
    for (unsigned n = 0; n < kMaxFrames; ++n) {
        if (!m_dbgHelp.StackWalk(machine, process, thread, &frame, &context, nullptr, m_dbgHelp.SymFunctionTableAccess,
                                 m_dbgHelp.SymGetModuleBase, nullptr))
            break;
        // A zero frame address ends the walk before a line is written for it.
        if (frame.AddrFrame.Offset == 0)
            break;

        FrameRecord line;
        line.pc = frame.AddrPC.Offset;
        line.frame = frame.AddrFrame.Offset;

        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbolBuffer.data());
        // The buffer serves all frames, so it is cleared to keep the previous name out.
        ZeroMemory(symbol, symbolBuffer.size() * sizeof(ULONG64));
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = kMaxSymbolName;
        DWORD64 displacement = 0;
        if (m_dbgHelp.SymFromAddr(process, frame.AddrPC.Offset, &displacement, symbol)) {
            line.hasSymbol = true;
            line.symbol = symbol->Name;
            line.displacement = displacement;
        } else {
            // Without a symbol, the module, section and offset still locate the code.
            GetFaultModule(reinterpret_cast<const void*>(static_cast<uintptr_t>(frame.AddrPC.Offset)), line.module,
                           line.section, line.offset);
        }

        IMAGEHLP_LINE source = {};
        source.SizeOfStruct = sizeof source;
        DWORD lineDisplacement = 0;
        // Looked up apart from the symbol, so a frame can have either one without the other.
        if (m_dbgHelp.SymGetLineFromAddr(process, frame.AddrPC.Offset, &lineDisplacement, &source) && source.FileName) {
            line.hasLine = true;
            line.file = source.FileName;
            line.line = source.LineNumber;
        }
        Write(FormatFrameLine(line));
    }
}

void CCrashReporter::WriteMiniDump(EXCEPTION_POINTERS* pointers)
{
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    // The filter runs on the thread that raised the exception, so the current thread is the one to
    // name.
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers = pointers;
    // The pointers are valid in this process, which is also the one being dumped.
    exception.ClientPointers = FALSE;
    m_dbgHelp.MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), m_dumpFile, MiniDumpNormal, &exception,
                                nullptr, nullptr);
}
