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
// the component, then the SCPI text.
//
// One broker exists at a time: Instance() makes it, deleting it ends it, and
// the next Instance() makes a new one. Calls to GetScpiErrInfo must be
// serialised by the caller (the message exchange calls it under its lock).
#include <functional>
#include <mutex>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/errorinfo.h"
#include "platform/win/wintypes.h"
#include "remote/error_definitions/kv_scpi_err_def.h"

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

    // Replaces the source of the time stamps; an empty clock is local time.
    void SetClock(Clock clock);

private:
    CKvErrMsgBroker();

    void GetDateTimeString(std::string& text) const;
    static void PickStandardErrorMessage(HRESULT hr, std::string& text);

    CComPtr<IKvScpiErrDef> m_pKvScpiErrDef;
    bool holds_central_log_ = false;
    Clock clock_;

    static CKvErrMsgBroker* s_pInstance;
    static std::mutex s_csInstance;
};

}  // namespace quor::remote
