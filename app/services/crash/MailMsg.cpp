/*
 * Collects one message and passes it to the mail library through either of two interfaces, whose
 * functions are looked up by name. The setters for addresses and attachments load the library on
 * demand through Ready, and drop their value when that fails. Send tries Simple MAPI, and
 * m_mapiSessionOpened tells it whether CMC may still be tried. Both senders build arrays of raw
 * pointers into the member strings, so those members must stay unchanged until the client returns.
 */
#include "app/services/crash/MailMsg.h"

#include <vector>

namespace {

template <typename Fn>
void Bind(HMODULE module, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The mail structures take non-const char pointers. The result points into the given string and is
// valid only while that string lives unmodified, so a temporary must not be passed.
char* Text(const std::string& text)
{
    return const_cast<char*>(text.c_str());
}

} // namespace

CMailMsg::~CMailMsg()
{
    Uninitialize();
}

bool CMailMsg::Initialize()
{
    if (m_ready)
        return true;
    m_library = LoadLibraryA("mapi32.dll");
    if (!m_library)
        return false;
    Bind(m_library, "cmc_query_configuration", m_cmcQueryConfiguration);
    Bind(m_library, "cmc_logon", m_cmcLogon);
    Bind(m_library, "cmc_send", m_cmcSend);
    Bind(m_library, "cmc_logoff", m_cmcLogoff);
    Bind(m_library, "MAPILogon", m_mapiLogon);
    Bind(m_library, "MAPISendMail", m_mapiSendMail);
    Bind(m_library, "MAPILogoff", m_mapiLogoff);
    // One complete set of logon, send and logoff is enough, from either interface. The
    // configuration query is not part of this test; SendCMC checks for it itself.
    m_ready = (m_cmcLogon && m_cmcSend && m_cmcLogoff) || (m_mapiLogon && m_mapiSendMail && m_mapiLogoff);
    if (!m_ready)
        Uninitialize();
    return m_ready;
}

// Clears the pointers together with the library they point into. Addresses, attachments and texts
// are kept, and the next call to Ready loads the library again.
void CMailMsg::Uninitialize()
{
    if (m_library)
        FreeLibrary(m_library);
    m_library = nullptr;
    m_ready = false;
    m_cmcQueryConfiguration = nullptr;
    m_cmcLogon = nullptr;
    m_cmcSend = nullptr;
    m_cmcLogoff = nullptr;
    m_mapiLogon = nullptr;
    m_mapiSendMail = nullptr;
    m_mapiLogoff = nullptr;
}

bool CMailMsg::Ready()
{
    return m_ready || Initialize();
}

void CMailMsg::SetFrom(const std::string& address, const std::string& name)
{
    if (!Ready())
        return;
    // Clearing first keeps at most one sender, which SendMAPI relies on when it treats the first
    // recipient entry alone as the originator.
    m_from.clear();
    m_from[address] = name;
}

void CMailMsg::SetTo(const std::string& address, const std::string& name)
{
    if (!Ready())
        return;
    m_to.clear();
    m_to[address] = name;
}

void CMailMsg::AddCc(const std::string& address, const std::string& name)
{
    if (Ready())
        m_cc[address] = name;
}

void CMailMsg::AddBcc(const std::string& address, const std::string& name)
{
    if (Ready())
        m_bcc[address] = name;
}

// The path is the key, so adding the same path again replaces its title, and attachments go out in
// path order rather than in the order they were added.
void CMailMsg::AddAttachment(const std::string& path, const std::string& title)
{
    if (Ready())
        m_attachments[path] = title;
}

bool CMailMsg::Send()
{
    if (SendMAPI())
        return true;
    // A mail client that took the Simple MAPI session has shown the user its window; a
    // second client window through CMC would only ask again.
    if (m_mapiSessionOpened)
        return false;
    return SendCMC();
}

bool CMailMsg::SendMAPI()
{
    // Reset before any early return, so that Send never acts on the outcome of a previous attempt.
    m_mapiSessionOpened = false;
    if (!Ready() || !m_mapiLogon || !m_mapiSendMail || !m_mapiLogoff)
        return false;

    std::vector<MapiRecipDesc> recipients;
    auto addRecipients = [&recipients](const Pairs& pairs, ULONG recipientClass) {
        for (const auto& pair : pairs) {
            MapiRecipDesc recipient = {};
            recipient.ulRecipClass = recipientClass;
            recipient.lpszName = Text(pair.second);
            recipient.lpszAddress = Text(pair.first);
            recipients.push_back(recipient);
        }
    };
    // The sender must come first: the originator pointer below takes entry 0 and the recipient
    // list starts after it.
    addRecipients(m_from, MAPI_ORIG);
    addRecipients(m_to, MAPI_TO);
    addRecipients(m_cc, MAPI_CC);
    addRecipients(m_bcc, MAPI_BCC);

    std::vector<MapiFileDesc> files;
    for (const auto& attachment : m_attachments) {
        MapiFileDesc file = {};
        // Simple MAPI takes -1 to mean that the attachment has no given position in the message
        // text.
        file.nPosition = static_cast<ULONG>(-1);
        file.lpszPathName = Text(attachment.first);
        file.lpszFileName = Text(attachment.second);
        files.push_back(file);
    }

    MapiMessage message = {};
    message.lpszSubject = Text(m_subject);
    message.lpszNoteText = Text(m_message);
    // Skips the sender in the recipient list: with a sender, one To and two Cc there are four
    // entries, so the count is 3 and the list starts at index 1. These pointers are taken only
    // after the last push_back, because growth of the vector would move the elements.
    const size_t others = m_from.empty() ? 0 : 1;
    if (others)
        message.lpOriginator = &recipients[0];
    message.nRecipCount = static_cast<ULONG>(recipients.size() - others);
    message.lpRecips = message.nRecipCount ? &recipients[others] : nullptr;
    message.nFileCount = static_cast<ULONG>(files.size());
    message.lpFiles = files.empty() ? nullptr : files.data();

    LHANDLE session = 0;
    if (m_mapiLogon(0, nullptr, nullptr, MAPI_LOGON_UI | MAPI_PASSWORD_UI, 0, &session) != SUCCESS_SUCCESS)
        return false;
    m_mapiSessionOpened = true;
    // The user finishes the message in the client's compose window; anything but success
    // (a failure, or the window closed unsent) leaves the files for the caller to name.
    const ULONG sent = m_mapiSendMail(session, 0, &message, MAPI_DIALOG, 0);
    // Runs whatever the send returned, so an opened session is always closed.
    m_mapiLogoff(session, 0, 0, 0);
    return sent == SUCCESS_SUCCESS;
}

// Builds the same message for CMC, where each recipient's role marks the sender, so the order of
// the groups does not matter. Returns false before logging on when the client cannot show its
// interface, since the send below requests it.
bool CMailMsg::SendCMC()
{
    if (!Ready() || !m_cmcQueryConfiguration || !m_cmcLogon || !m_cmcSend || !m_cmcLogoff)
        return false;

    std::vector<CMC_recipient> recipients;
    auto addRecipients = [&recipients](const Pairs& pairs, CMC_enum role) {
        for (const auto& pair : pairs) {
            CMC_recipient recipient = {};
            recipient.name = Text(pair.second);
            recipient.name_type = CMC_TYPE_INDIVIDUAL;
            recipient.address = Text(pair.first);
            recipient.role = role;
            recipients.push_back(recipient);
        }
    };
    addRecipients(m_cc, CMC_ROLE_CC);
    addRecipients(m_bcc, CMC_ROLE_BCC);
    addRecipients(m_to, CMC_ROLE_TO);
    addRecipients(m_from, CMC_ROLE_ORIGINATOR);
    // CMC arrays carry no count; a flag on the last element ends them. It must be set after all
    // entries are added, and an empty list is passed as null instead.
    if (!recipients.empty())
        recipients.back().recip_flags |= CMC_RECIP_LAST_ELEMENT;

    std::vector<CMC_attachment> attachments;
    for (const auto& pair : m_attachments) {
        CMC_attachment attachment = {};
        attachment.attach_title = Text(pair.second);
        attachment.attach_filename = Text(pair.first);
        attachments.push_back(attachment);
    }
    if (!attachments.empty())
        attachments.back().attach_flags |= CMC_ATT_LAST_ELEMENT;

    CMC_message message = {};
    message.subject = Text(m_subject);
    message.text_note = Text(m_message);
    message.recipients = recipients.empty() ? nullptr : recipients.data();
    message.attachments = attachments.empty() ? nullptr : attachments.data();

    CMC_boolean uiAvailable = CMC_FALSE;
    if (m_cmcQueryConfiguration(0, CMC_CONFIG_UI_AVAIL, &uiAvailable, nullptr) != CMC_SUCCESS || !uiAvailable)
        return false;
    CMC_session_id session = 0;
    if (m_cmcLogon(nullptr, nullptr, nullptr, nullptr, 0, CMC_VERSION, CMC_LOGON_UI_ALLOWED | CMC_ERROR_UI_ALLOWED,
                   &session, nullptr) != CMC_SUCCESS)
        return false;
    // The report holds process memory: the user sees the message before it leaves.
    const CMC_return_code sent = m_cmcSend(session, &message, CMC_SEND_UI_REQUESTED, 0, nullptr);
    m_cmcLogoff(session, 0, CMC_LOGON_UI_ALLOWED, nullptr);
    return sent == CMC_SUCCESS;
}
