#pragma once
// CKvErrMsgBroker: the SCPI error number and the text of one error-queue
// entry for a failure, made from its HRESULT and its error information.
//
// The number, the SCPI text and the component's short name come from the
// error-definitions server (IKvScpiErrDef), asked with the HRESULT and the
// error information's source; a failure without error information, or whose
// source is empty, is -300 "Device-specific error". The text reads
//
//     <SCPI text>;<description> (<component>);<yyyy/mm/dd hh:mm:ss.mmm>
//
// where the description is the error information's, or else the message
// that the system's table and then the executive's own table give for the
// HRESULT, without its line end (messages that need inserts give none).
// The whole text is in the ANSI code page, and a text that would pass 251
// characters is cut to 251: the description first, ending in "...", then
// the component, then the SCPI text. The number is had at once; the text
// can be kept as its parts (ScpiErrorText) and made when it is read.
//
// One broker exists at a time: Instance() makes it, deleting it ends it, and
// the next Instance() makes a new one. Calls to GetScpiErrInfo must be
// serialised by the caller (the message exchange calls it under its lock).
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/com/com_ptr.h"
#include "platform/com/errorinfo.h"
#include "platform/win/wintypes.h"
#include "remote/error_definitions/kv_scpi_err_def.h"
#include "remote/parser/scpi_error_text.h"

namespace quor::remote {

class CKvErrMsgBroker {
public:
    // The local time of the time stamps.
    using Clock = std::function<SYSTEMTIME()>;

    // The one broker, made on first use. Raises QuorError::CBaseException
    // when it cannot be made (no error-definitions server).
    static CKvErrMsgBroker* Instance();

    virtual ~CKvErrMsgBroker();
    CKvErrMsgBroker(const CKvErrMsgBroker&) = delete;
    CKvErrMsgBroker& operator=(const CKvErrMsgBroker&) = delete;

    // The SCPI number and text of the failure `hr`; `error_info` may be
    // null. On failure raises QuorError::CBaseException and leaves `code`
    // and `text` as they were.
    void GetScpiErrInfo(HRESULT hr, IErrorInfo* error_info, SHORT& code, std::string& text);
    // The same, with the text kept as its parts until it is read.
    void GetScpiErrInfo(HRESULT hr, IErrorInfo* error_info, SHORT& code, ScpiErrorText& text);
    // The executive's own failure `hr` with its integer inserts (at most
    // ScpiErrorText::kMaxInserts), put down to `source`: what GetScpiErrInfo
    // gives for the error object that RaiseComError makes for it with that
    // source, without making the object or its description.
    void GetExecutiveErrInfo(HRESULT hr, BSTR source, const DWORD_PTR* inserts, std::size_t count, SHORT& code,
                             ScpiErrorText& text);

    // Replaces the source of the time stamps; an empty clock is local time.
    void SetClock(Clock clock);

private:
    CKvErrMsgBroker();

    // The SCPI number that the error definitions give `hr` from `source`,
    // with their SCPI text and component.
    SHORT AskDefinitions(HRESULT hr, BSTR source, std::shared_ptr<const ScpiErrorText::Definition>& definition);
    // The same, asked once for each of the executive's own failures.
    struct OwnAnswer {
        std::u16string source;
        SHORT code = 0;
        std::shared_ptr<const ScpiErrorText::Definition> definition;
    };
    const OwnAnswer& AskOwnDefinitions(HRESULT hr, BSTR source);
    // Stamps the parts with the time and hands them out.
    void Finish(ScpiErrorText::Parts parts, SHORT scpi_code, SHORT& code, ScpiErrorText& text) const;
    // The local time, or none when it cannot be had.
    std::optional<ScpiErrorText::Moment> GetDateTime() const;

    CComPtr<IKvScpiErrDef> m_pKvScpiErrDef;
    bool holds_central_log_ = false;
    Clock clock_;
    std::unordered_map<HRESULT, OwnAnswer> own_answers_;
    // The answer asked last, since the same failure mostly comes again (a
    // map's entries stay where they are).
    HRESULT last_own_hr_ = S_OK;
    OwnAnswer* last_own_ = nullptr;

    static CKvErrMsgBroker* s_pInstance;
    static std::mutex s_csInstance;
};

}  // namespace quor::remote
