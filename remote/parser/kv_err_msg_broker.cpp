#include "remote/parser/kv_err_msg_broker.h"

#include <cstdio>
#include <typeinfo>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "ErrorHandling/Common/message_text.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/format_message.h"
#include "platform/com/module.h"
#include "platform/win/clock.h"
#include "remote/parser/central_log_hold.h"

namespace quor::remote {

namespace {

constexpr char kDeviceSpecificError[] = "Device-specific error";
constexpr char kInstanceFailed[] = "CKvErrMsgBroker::Instance() failed with an unexpected exception.";
constexpr char kTranslationFailed[] =
    "CKvErrMsgBroker::GetScpiErrInfo(), an internal exception occured.  IErrorInfo will not be altered.";
constexpr char kTranslationUnexpected[] =
    "CKvErrMsgBroker::GetScpiErrInfo(), an unexpected internal exception occured.  IErrorInfo will not be altered.";
constexpr char kStandardMessageFailed[] =
    "KvErrMsgBroker::PickStandardErrorMessage(), an unexpected internal exception occured.";
constexpr char kDateTimeFailed[] = "CKvErrMsgBroker::GetDateTimeString() failed with an unexpected exception.";

// The longest entry text once cutting starts; the separators the text adds
// ("(", ")", ";" and the blank) are counted apart from its four parts.
constexpr std::size_t kLongestText = 251;
constexpr std::size_t kSeparators = 4;
constexpr char kEllipsis[] = "...";
constexpr std::size_t kEllipsisLength = sizeof kEllipsis - 1;

void CentralSentence(const char* text) noexcept { QuorError::CentralLogWrite(1, text); }

// Takes `excess` characters out of `part`, which then ends in "..."; a part
// too short for that is emptied and the rest of the excess is left over.
void Shorten(std::string& part, std::size_t& excess) {
    if (excess == 0) return;
    if (part.size() >= excess + kEllipsisLength) {
        part.resize(part.size() - excess - kEllipsisLength);
        part += kEllipsis;
        excess = 0;
        return;
    }
    excess = excess > part.size() ? excess - part.size() : 0;
    part.clear();
}

// What a failure is made of, before it becomes one text.
struct ErrorParts {
    SHORT code = static_cast<SHORT>(kScpiDeviceSpecificError);
    std::string scpi_text = kDeviceSpecificError;
    std::string description;
    std::string component;
};

std::string Compose(ErrorParts parts, const std::string& time_stamp) {
    std::string head = parts.scpi_text + ";";
    const std::size_t length =
        head.size() + parts.description.size() + parts.component.size() + time_stamp.size() + kSeparators;
    if (length > kLongestText) {
        std::size_t excess = length - kLongestText;
        Shorten(parts.description, excess);
        Shorten(parts.component, excess);
        Shorten(parts.scpi_text, excess);
        head = parts.scpi_text + ";";
    }
    return head + parts.description + " (" + parts.component + ")" + ";" + time_stamp;
}

// The text of `text` in the ANSI code page; null reads as empty.
std::string Narrow(BSTR text) { return QuorError::ToAnsi(text); }

}  // namespace

CKvErrMsgBroker* CKvErrMsgBroker::s_pInstance = nullptr;
std::mutex CKvErrMsgBroker::s_csInstance;

CKvErrMsgBroker* CKvErrMsgBroker::Instance() {
    try {
        std::lock_guard hold(s_csInstance);
        if (s_pInstance == nullptr) s_pInstance = new CKvErrMsgBroker;
        return s_pInstance;
    } catch (...) {
        CentralSentence(kInstanceFailed);
        throw QuorError::CBaseException(kInstanceFailed);
    }
}

CKvErrMsgBroker::CKvErrMsgBroker() {
    holds_central_log_ = TakeCentralLogHold();
    try {
        DBC_CHECK_HRESULT_TEXT(m_pKvScpiErrDef.CoCreateInstance(CLSID_KvScpiErrDef, nullptr, CLSCTX_ALL),
                               "m_pKvScpiErrDef.CoCreateInstance ( __uuidof(KvScpiErrDef))");
    } catch (...) {
        if (holds_central_log_) GiveBackCentralLogHold();
        throw;
    }
}

CKvErrMsgBroker::~CKvErrMsgBroker() {
    try {
        std::lock_guard hold(s_csInstance);
        if (s_pInstance == this) s_pInstance = nullptr;
    } catch (...) {
    }
    if (holds_central_log_) GiveBackCentralLogHold();
    try {
        m_pKvScpiErrDef.Release();
    } catch (...) {
    }
}

void CKvErrMsgBroker::SetClock(Clock clock) { clock_ = std::move(clock); }

void CKvErrMsgBroker::GetScpiErrInfo(HRESULT hr, IErrorInfo* error_info, SHORT& code, std::string& text) {
    try {
        ErrorParts parts;
        CComBSTR source;
        if (error_info != nullptr && FAILED(error_info->GetSource(&source))) source.Empty();
        if (source.Length() == 0) {
            PickStandardErrorMessage(hr, parts.description);
        } else {
            CComBSTR description;
            if (FAILED(error_info->GetDescription(&description))) description.Empty();
            LONG scpi_code = 0;
            LONG found = 0;
            CComBSTR scpi_text;
            CComBSTR short_name;
            DBC_CHECK_HRESULT_TEXT(
                m_pKvScpiErrDef->GetScpiErrInfo(hr, source, &scpi_code, &scpi_text, &found, &short_name),
                "m_pKvScpiErrDef->raw_GetScpiErrInfo (hRes, bstrSource.m_str, &lScpiErrCode, &bstrScpiErrMsg, "
                "&lProgIdFound, &bstrComponentShortName)");
            parts.code = static_cast<SHORT>(scpi_code);
            parts.scpi_text = Narrow(scpi_text);
            parts.component = Narrow(short_name);
            if (description.m_str != nullptr)
                parts.description = Narrow(description);
            else
                PickStandardErrorMessage(hr, parts.description);
        }
        std::string time_stamp;
        GetDateTimeString(time_stamp);
        const SHORT scpi_code = parts.code;
        std::string composed = Compose(std::move(parts), time_stamp);
        code = scpi_code;
        text = std::move(composed);
    } catch (const QuorError::CBaseException& error) {
        const auto* failure = dynamic_cast<const QuorError::ECOMError*>(&error);
        const DWORD failed = failure ? static_cast<DWORD>(failure->GetHResult()) : error.GetCode();
        QuorError::LogException(&error, kTranslationFailed, __FILE__, __LINE__, failed);
        throw;
    } catch (...) {
        CentralSentence(kTranslationUnexpected);
        throw QuorError::CBaseException(kTranslationUnexpected);
    }
}

void CKvErrMsgBroker::GetDateTimeString(std::string& text) const {
    try {
        SYSTEMTIME now{};
        if (clock_)
            now = clock_();
        else
            GetLocalTime(&now);
        char stamp[64];
        const int length = std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d.%03d", now.wYear,
                                         now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                                         now.wMilliseconds);
        if (length > 0) text.assign(stamp, static_cast<std::size_t>(length));
    } catch (...) {
        CentralSentence(kDateTimeFailed);
    }
}

void CKvErrMsgBroker::PickStandardErrorMessage(HRESULT hr, std::string& text) {
    // Both tables are read in UTF-16 and narrowed to the ANSI code page, the
    // code page of the rest of the entry.
    try {
        const DWORD id = static_cast<DWORD>(hr);
        auto message = quor::com::format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id);
        if (!message || message->empty())
            message = quor::com::format_message(FORMAT_MESSAGE_FROM_HMODULE, quor::com::this_module(), id);
        std::string narrow = message ? QuorError::ToAnsi(message->c_str()) : std::string();
        // The system's texts end in a line end, which inside a response
        // would end the response early.
        while (!narrow.empty() && (narrow.back() == '\n' || narrow.back() == '\r')) narrow.pop_back();
        text = std::move(narrow);
    } catch (...) {
        CentralSentence(kStandardMessageFailed);
    }
}

}  // namespace quor::remote
