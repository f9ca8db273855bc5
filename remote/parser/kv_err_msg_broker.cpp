/*
 * Turns a failure's HRESULT into a SCPI error number and the parts of its queue text. Foreign
 * failures are put to the definitions server each time, while the executive's own go through a
 * cache keyed by HRESULT; both routes end by stamping the time and filling the caller's outputs.
 * Both also run inside one wrapper that logs whatever goes wrong and lets only the broker's
 * exception type out. The instance mutex guards just the singleton pointer, so the cache and the
 * clock rely on the caller to serialise calls.
 */
#include "remote/parser/kv_err_msg_broker.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "ErrorHandling/Common/message_text.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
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
constexpr char kDateTimeFailed[] = "CKvErrMsgBroker::GetDateTimeString() failed with an unexpected exception.";

void CentralSentence(const char* text) noexcept { QuorError::CentralLogWrite(1, text); }

// Equal texts, compared as one block.
bool SameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// Runs `fill`, which translates a failure; what goes wrong on the way is
// logged and raised as the broker's failure.
template <class Fill>
void Translating(Fill fill) {
    try {
        fill();
    } catch (const QuorError::CBaseException& error) {
        // A COM error is logged with its HRESULT, any other broker exception with its own code;
        // the bare rethrow below keeps the exception's real type.
        const auto* failure = dynamic_cast<const QuorError::ECOMError*>(&error);
        const DWORD failed = failure ? static_cast<DWORD>(failure->GetHResult()) : error.GetCode();
        QuorError::LogException(&error, kTranslationFailed, __FILE__, __LINE__, failed);
        throw;
    } catch (...) {
        CentralSentence(kTranslationUnexpected);
        throw QuorError::CBaseException(kTranslationUnexpected);
    }
}

}  // namespace

CKvErrMsgBroker* CKvErrMsgBroker::s_pInstance = nullptr;
std::mutex CKvErrMsgBroker::s_csInstance;

CKvErrMsgBroker* CKvErrMsgBroker::Instance() {
    try {
        // Held across the test and the construction, so two threads cannot make two brokers. If
        // the constructor throws, the pointer stays null and the next call tries again. The mutex
        // is not recursive, so the constructor must not call Instance().
        std::lock_guard hold(s_csInstance);
        if (s_pInstance == nullptr) s_pInstance = new CKvErrMsgBroker;
        return s_pInstance;
    } catch (...) {
        CentralSentence(kInstanceFailed);
        throw QuorError::CBaseException(kInstanceFailed);
    }
}

CKvErrMsgBroker::CKvErrMsgBroker() {
    // The result is remembered so that the destructor gives back only a hold that was really
    // taken.
    holds_central_log_ = TakeCentralLogHold();
    try {
        DBC_CHECK_HRESULT_TEXT(m_pKvScpiErrDef.CoCreateInstance(CLSID_KvScpiErrDef, nullptr, CLSCTX_ALL),
                               "m_pKvScpiErrDef.CoCreateInstance ( __uuidof(KvScpiErrDef))");
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the hold has to
        // be returned here.
        if (holds_central_log_) GiveBackCentralLogHold();
        throw;
    }
}

CKvErrMsgBroker::~CKvErrMsgBroker() {
    // An exception leaving a destructor would end the process, so failures here are swallowed.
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

// Takes no lock, so it must not run alongside a call that stamps a time.
void CKvErrMsgBroker::SetClock(Clock clock) { clock_ = std::move(clock); }

void CKvErrMsgBroker::GetScpiErrInfo(HRESULT hr, IErrorInfo* error_info, SHORT& code, std::string& text) {
    // Filled aside, so `text` is untouched when the translation raises.
    ScpiErrorText pending;
    GetScpiErrInfo(hr, error_info, code, pending);
    text = pending.str();
}

void CKvErrMsgBroker::GetScpiErrInfo(HRESULT hr, IErrorInfo* error_info, SHORT& code, ScpiErrorText& text) {
    Translating([&] {
        ScpiErrorText::Parts parts;
        parts.hr = hr;
        // This default stands when there is no error information or no source; the server is then
        // not asked and the definition stays unset.
        SHORT scpi_code = static_cast<SHORT>(kScpiDeviceSpecificError);
        CComBSTR source;
        // A source that cannot be read counts as an empty one.
        if (error_info != nullptr && FAILED(error_info->GetSource(&source))) source.Empty();
        if (source.Length() != 0) {
            CComBSTR description;
            // `error_info` cannot be null here, since only it could have filled the source. A
            // failed description is dropped without giving up the translation.
            if (FAILED(error_info->GetDescription(&description))) description.Empty();
            scpi_code = AskDefinitions(hr, source, parts.definition);
            if (description.m_str != nullptr) parts.description = std::move(description);
        }
        // The outputs are written last, so a failed question to the server leaves them as they
        // were.
        Finish(std::move(parts), scpi_code, code, text);
    });
}

void CKvErrMsgBroker::GetExecutiveErrInfo(HRESULT hr, BSTR source, const DWORD_PTR* inserts, std::size_t count,
                                          SHORT& code, ScpiErrorText& text) {
    Translating([&] {
        // Checked before the inserts are handed on with this count.
        DBC_CHECK(count <= ScpiErrorText::kMaxInserts, E_INVALIDARG);
        const OwnAnswer& answer = AskOwnDefinitions(hr, source);
        text.ResetExecutive(hr, answer.definition, inserts, count, GetDateTime());
        code = answer.code;
    });
}

SHORT CKvErrMsgBroker::AskDefinitions(HRESULT hr, BSTR source,
                                      std::shared_ptr<const ScpiErrorText::Definition>& definition) {
    LONG scpi_code = 0;
    LONG found = 0;
    // Each question gets a new object, which is const once handed out, so a later answer cannot
    // alter the texts of entries that share an earlier one.
    auto answer = std::make_shared<ScpiErrorText::Definition>();
    DBC_CHECK_HRESULT_TEXT(
        m_pKvScpiErrDef->GetScpiErrInfo(hr, source, &scpi_code, &answer->scpi_text, &found, &answer->component),
        "m_pKvScpiErrDef->raw_GetScpiErrInfo (hRes, bstrSource.m_str, &lScpiErrCode, &bstrScpiErrMsg, "
        "&lProgIdFound, &bstrComponentShortName)");
    definition = std::move(answer);
    return static_cast<SHORT>(scpi_code);
}

const CKvErrMsgBroker::OwnAnswer& CKvErrMsgBroker::AskOwnDefinitions(HRESULT hr, BSTR source) {
    // The definitions are read once, when they are made: the same question
    // gets the same answer for the broker's life.
    const std::u16string_view asked = quor::com::bstr_view(source);
    // The last entry is tried before the map is searched. A miss in the map creates an empty
    // entry, which the test for a definition below recognises as not yet answered.
    OwnAnswer& known = last_own_ != nullptr && last_own_hr_ == hr ? *last_own_ : own_answers_[hr];
    last_own_hr_ = hr;
    last_own_ = &known;
    // An entry holds the answer for one source only: the same HRESULT asked from A, then B, then A
    // goes to the server three times, but from A three times only once.
    if (!known.definition || !SameText(known.source, asked)) {
        // Built aside and moved in on success: if the question raises, the entry keeps its earlier
        // answer, or stays empty and is asked again next time.
        OwnAnswer fresh{std::u16string(asked), 0, nullptr};
        fresh.code = AskDefinitions(hr, source, fresh.definition);
        known = std::move(fresh);
    }
    return known;
}

void CKvErrMsgBroker::Finish(ScpiErrorText::Parts parts, SHORT scpi_code, SHORT& code, ScpiErrorText& text) const {
    parts.time = GetDateTime();
    // The code is set after this, so it keeps its old value if the reset raises.
    text.Reset(std::move(parts));
    code = scpi_code;
}

std::optional<ScpiErrorText::Moment> CKvErrMsgBroker::GetDateTime() const {
    try {
        if (clock_) return clock_();
        // Split into its fields when the text is made: most entries are
        // never read.
        return quor::win::machine_local_time_ticks();
    } catch (...) {
        // A failing clock costs the entry its time stamp, not the error report itself.
        CentralSentence(kDateTimeFailed);
        return std::nullopt;
    }
}

}  // namespace quor::remote
