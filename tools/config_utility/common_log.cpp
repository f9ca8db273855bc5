/*
 * Writes the utility's diagnostics to two places: records go through the event log's COM object,
 * single lines to the debugger output. LogOnly and LogAndDebug put a tag built by Tag into their
 * text, and each record passes through Record, which turns a failed write into a thrown Failure.
 * LogAndDebug writes the record first, so a failed write throws before the debugger line is sent.
 */
#include "tools/config_utility/common_log.h"

#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/win/debug_output.h"
#include "tools/config_utility/failure.h"

namespace quor::config_utility {

namespace {

constexpr char kWarningOpening[] = "--[ Warning! ]-----------------------------";
constexpr char kErrorOpening[] = "==[ ERROR ! ]==============================";
const std::string kWarningClosing(43, '-');
const std::string kErrorClosing(43, '=');

}  // namespace

CCommonLog::CCommonLog(std::string program) : program_(std::move(program)) {
    // Without a usable event log the utility still runs; its record
    // operations then fail to their callers.
    CComPtr<QUORLOGLib::IEventLog> log;
    if (FAILED(log.CoCreateInstance(QUORLOGLib::EventLog::clsid, nullptr, CLSCTX_ALL))) return;
    CComPtr<QUORLOGLib::ICentralizedEventLog> central;
    // An event log without the centralised interface is still kept and used as it is.
    if (SUCCEEDED(log->QueryInterface(QUORLOGLib::ICentralizedEventLog::iid, reinterpret_cast<void**>(&central)))) {
        central->put_UseCentralizedLog(VARIANT_TRUE);
    }
    m_oEventLog = log;
}

// For program "Bayorin" and procedure "frmMain:FormLoad" this gives "{Bayorin:frmMain:FormLoad}";
// an empty procedure gives "{Bayorin}".
std::string CCommonLog::Tag(std::string_view sCallingSubName) const {
    std::string tag = "{" + program_;
    if (!sCallingSubName.empty()) tag += ":" + std::string(sCallingSubName);
    return tag + "}";
}

void CCommonLog::DebugMsg(std::string_view sMsg) const {
    OutputDebugStringA(("{" + program_ + "} " + std::string(sMsg)).c_str());
}

void CCommonLog::Record(HRESULT (QUORLOGLib::IEventLog::*write)(LONG, BSTR), LONG id,
                        const std::string& text) const {
    CComBSTR line(text.c_str());
    Check(((*Use(m_oEventLog)).*write)(id, line));
}

void CCommonLog::LogOnly(LONG LogType, LONG LogID, std::string_view sMsg, std::string_view sCallingSubName) const {
    const std::string tag = Tag(sCallingSubName);
    if (LogType == kInformation) {
        Record(&QUORLOGLib::IEventLog::LogInformation, LogID, tag + " " + std::string(sMsg));
        return;
    }
    // Any other kind writes no record and throws nothing.
    if (LogType != kWarning && LogType != kError) return;
    const bool warning = LogType == kWarning;
    const auto write = warning ? &QUORLOGLib::IEventLog::LogWarning : &QUORLOGLib::IEventLog::LogError;
    // A warning or error is a block of four records under one identifier; a failure part-way
    // leaves the earlier ones written.
    Record(write, LogID, warning ? kWarningOpening : kErrorOpening);
    Record(write, LogID, "  " + tag + " ");
    Record(write, LogID, "  " + std::string(sMsg));
    Record(write, LogID, warning ? kWarningClosing : kErrorClosing);
}

void CCommonLog::LogAndDebug(LONG LogType, LONG LogID, std::string_view sMsg, bool bWriteToLog,
                             std::string_view sCallingSubName) const {
    if (bWriteToLog) LogOnly(LogType, LogID, sMsg, sCallingSubName);
    static constexpr const char* kPrefixes[] = {"(i) ", "(!) ", "(ERROR) "};
    // The range test guards the table index: a kind outside 0 to 2 gets no prefix.
    const std::string prefix = LogType >= 0 && LogType <= 2 ? kPrefixes[LogType] : "";
    OutputDebugStringA((prefix + Tag(sCallingSubName) + " " + std::string(sMsg) + " (" + std::to_string(LogID) + ")")
                           .c_str());
}

}  // namespace quor::config_utility
