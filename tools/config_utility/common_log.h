#pragma once
// CCommonLog: the utility's diagnostic log. Records go to the central event
// log (switched to centralised logging), single lines to the debugger
// output; each names the program and, when given, the calling procedure.
#include <string>
#include <string_view>

#include "outside/event_log/event_log.h"
#include "platform/com/com_ptr.h"

namespace quor::config_utility {

enum LogType : LONG { kInformation = 0, kWarning = 1, kError = 2 };

class CCommonLog {
public:
    // `program` is the name every record and line carries.
    explicit CCommonLog(std::string program);

    void DebugMsg(std::string_view sMsg) const;
    // Throws the event log's failure (also when there is no event log) for
    // the kinds that write records.
    void LogOnly(LONG LogType, LONG LogID, std::string_view sMsg, std::string_view sCallingSubName) const;
    void LogAndDebug(LONG LogType, LONG LogID, std::string_view sMsg, bool bWriteToLog,
                     std::string_view sCallingSubName) const;

private:
    std::string Tag(std::string_view sCallingSubName) const;
    void Record(HRESULT (QUORLOGLib::IEventLog::*write)(LONG, BSTR), LONG id, const std::string& text) const;

    std::string program_;
    CComPtr<QUORLOGLib::IEventLog> m_oEventLog;
};

}  // namespace quor::config_utility
