// A stand-in for the system's mail library that records every call into the file named by
// KV_FAKE_MAPI_LOG. Built in variants: FAKE_MAPI exports Simple MAPI, FAKE_CMC exports CMC,
// FAKE_SEND_FAILS makes MAPISendMail fail; with neither it offers no mail functions.
#include <windows.h>
#include <mapi.h>
#include <xcmc.h>

#include <cstdio>
#include <string>

namespace {

// Keeps one recorded call on one line of the log: CR and LF become the visible pairs \r and \n,
// and a null pointer becomes (null), so it can be told from an empty string. Other characters,
// backslashes in paths among them, pass unchanged.
[[maybe_unused]] std::string Escaped(const char* text)
{
    if (!text)
        return "(null)";
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r')
            out += "\\r";
        else if (*p == '\n')
            out += "\\n";
        else
            out += *p;
    }
    return out;
}

// Opens, appends and closes on each call, so a line is out of this process's buffers before the
// mail function returns and the lines stand in call order. Binary mode keeps the line end a single
// LF. With the variable unset nothing is recorded, yet the mail functions answer as usual.
[[maybe_unused]] void Record(const std::string& line)
{
    char path[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("KV_FAKE_MAPI_LOG", path, sizeof path))
        return;
    if (FILE* file = std::fopen(path, "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// Pads to eight digits, so 1 is logged as 0x00000001. An unsigned long has 32 bits on Windows, so
// the longest text is 10 characters and the terminator, within the 16 bytes.
[[maybe_unused]] std::string Hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

} // namespace

#define FAKE_EXPORT extern "C" __declspec(dllexport)

// Present in every variant, so even the one without mail functions exports something.
FAKE_EXPORT int FakeMapiVariant()
{
    return 1;
}

#ifdef FAKE_MAPI
// Writes the session handle without a null check, so the caller must pass one. The handle is fixed
// at 0x1234; later calls log it through std::to_string, so a caller that passes it on shows up as
// session=4660.
FAKE_EXPORT ULONG WINAPI MAPILogon(ULONG_PTR ui, LPSTR profile, LPSTR password, FLAGS flags, ULONG, LPLHANDLE session)
{
    Record("MAPILogon ui=" + std::to_string(ui) + " profile=" + Escaped(profile) + " password=" + Escaped(password) +
           " flags=" + Hex(flags));
    *session = 0x1234;
    return SUCCESS_SUCCESS;
}

// Logs the message line first, then the originator if there is one, then recipients and files in
// array order. The result is chosen after all that, so the failing variant leaves the same record
// as the succeeding one.
FAKE_EXPORT ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR ui, lpMapiMessage message, FLAGS flags, ULONG)
{
    Record("MAPISendMail session=" + std::to_string(session) + " ui=" + std::to_string(ui) + " flags=" + Hex(flags) +
           " subject=" + Escaped(message->lpszSubject) + " note=" + Escaped(message->lpszNoteText) +
           " msgflags=" + Hex(message->flFlags));
    if (message->lpOriginator)
        Record("originator name=" + Escaped(message->lpOriginator->lpszName) + " address=" +
               Escaped(message->lpOriginator->lpszAddress));
    for (ULONG i = 0; i < message->nRecipCount; ++i)
        Record("recip class=" + std::to_string(message->lpRecips[i].ulRecipClass) + " name=" +
               Escaped(message->lpRecips[i].lpszName) + " address=" + Escaped(message->lpRecips[i].lpszAddress));
    // The position is unsigned in the structure; the cast to the 32-bit long makes 0xFFFFFFFF read
    // as -1 in the log.
    for (ULONG i = 0; i < message->nFileCount; ++i)
        Record("file position=" + std::to_string(static_cast<long>(message->lpFiles[i].nPosition)) + " title=" +
               Escaped(message->lpFiles[i].lpszFileName) + " path=" + Escaped(message->lpFiles[i].lpszPathName));
#ifdef FAKE_SEND_FAILS
    return MAPI_E_FAILURE;
#else
    return SUCCESS_SUCCESS;
#endif
}

FAKE_EXPORT ULONG WINAPI MAPILogoff(LHANDLE session, ULONG_PTR, FLAGS flags, ULONG)
{
    Record("MAPILogoff session=" + std::to_string(session) + " flags=" + Hex(flags));
    return SUCCESS_SUCCESS;
}
#endif

#ifdef FAKE_CMC
FAKE_EXPORT CMC_return_code WINAPI cmc_query_configuration(CMC_session_id, CMC_enum item, CMC_buffer reference,
                                                            CMC_extension*)
{
    Record("cmc_query_configuration item=" + std::to_string(item));
    // Only the question whether a user interface is available gets an answer. For other items the
    // reference buffer is left untouched, so the caller must go by the return code.
    if (item != CMC_CONFIG_UI_AVAIL)
        return CMC_E_NOT_SUPPORTED;
    *static_cast<CMC_boolean*>(reference) = CMC_TRUE;
    return CMC_SUCCESS;
}

FAKE_EXPORT CMC_return_code WINAPI cmc_logon(CMC_string, CMC_string, CMC_string, CMC_object_identifier, CMC_ui_id,
                                              CMC_uint16 version, CMC_flags flags, CMC_session_id* session,
                                              CMC_extension*)
{
    // The session is always 77, which the send and logoff lines repeat in decimal when the caller
    // hands it back.
    Record("cmc_logon version=" + std::to_string(version) + " flags=" + Hex(flags));
    *session = 77;
    return CMC_SUCCESS;
}

FAKE_EXPORT CMC_return_code WINAPI cmc_send(CMC_session_id session, CMC_message* message, CMC_flags flags, CMC_ui_id,
                                             CMC_extension*)
{
    Record("cmc_send session=" + std::to_string(session) + " flags=" + Hex(flags) + " subject=" +
           Escaped(message->subject) + " note=" + Escaped(message->text_note));
    // CMC arrays carry no count: the last element is marked by a flag. The element is recorded
    // before its flag is tested, so the marked one is logged too, and a null array skips the loop.
    for (CMC_recipient* r = message->recipients; r; ++r) {
        Record("recip role=" + std::to_string(r->role) + " type=" + std::to_string(r->name_type) + " name=" +
               Escaped(r->name) + " address=" + Escaped(r->address) + " flags=" + Hex(r->recip_flags));
        if (r->recip_flags & CMC_RECIP_LAST_ELEMENT)
            break;
    }
    // Ends the same way as the recipients, but by the attachment's own last-element flag.
    for (CMC_attachment* a = message->attachments; a; ++a) {
        Record("attachment title=" + Escaped(a->attach_title) + " path=" + Escaped(a->attach_filename) + " flags=" +
               Hex(a->attach_flags));
        if (a->attach_flags & CMC_ATT_LAST_ELEMENT)
            break;
    }
    return CMC_SUCCESS;
}

FAKE_EXPORT CMC_return_code WINAPI cmc_logoff(CMC_session_id session, CMC_ui_id, CMC_flags flags, CMC_extension*)
{
    Record("cmc_logoff session=" + std::to_string(session) + " flags=" + Hex(flags));
    return CMC_SUCCESS;
}
#endif
