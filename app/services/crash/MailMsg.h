// One mail message handed to the system's mail client through Simple MAPI, else CMC; the
// mail library "mapi32.dll" is loaded by name on first use.
#pragma once

#include <windows.h>
#include <mapi.h>
#include <xcmc.h>

#include <map>
#include <string>

class CMailMsg {
public:
    CMailMsg() = default;
    virtual ~CMailMsg();

    CMailMsg(const CMailMsg&) = delete;
    CMailMsg& operator=(const CMailMsg&) = delete;

    void SetFrom(const std::string& address, const std::string& name);
    void SetTo(const std::string& address, const std::string& name);
    void AddCc(const std::string& address, const std::string& name);
    void AddBcc(const std::string& address, const std::string& name);
    void AddAttachment(const std::string& path, const std::string& title);
    void SetSubject(const std::string& text) { m_subject = text; }
    void SetMessage(const std::string& text) { m_message = text; }

    // Simple MAPI first; CMC only when Simple MAPI cannot be used at all. True when the
    // mail client accepted the message.
    bool Send();
    bool SendMAPI();
    bool SendCMC();

    bool Initialize();
    void Uninitialize();

private:
    using Pairs = std::map<std::string, std::string>;  // address or path -> name or title

    bool Ready();

    Pairs m_from;
    Pairs m_to;
    Pairs m_cc;
    Pairs m_bcc;
    Pairs m_attachments;
    std::string m_subject;
    std::string m_message;

    HMODULE m_library = nullptr;
    bool m_ready = false;
    bool m_mapiSessionOpened = false;  // a Simple MAPI logon succeeded in the last SendMAPI
    decltype(&::cmc_query_configuration) m_cmcQueryConfiguration = nullptr;
    decltype(&::cmc_logon) m_cmcLogon = nullptr;
    decltype(&::cmc_send) m_cmcSend = nullptr;
    decltype(&::cmc_logoff) m_cmcLogoff = nullptr;
    LPMAPILOGON m_mapiLogon = nullptr;
    LPMAPISENDMAIL m_mapiSendMail = nullptr;
    LPMAPILOGOFF m_mapiLogoff = nullptr;
};
