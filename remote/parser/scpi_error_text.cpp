#include "remote/parser/scpi_error_text.h"

#include <cstdio>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/message_text.h"
#include "platform/com/bstr.h"
#include "platform/com/format_message.h"
#include "platform/com/module.h"
#include "remote/parser/com_error_raise.h"

namespace quor::remote {

namespace {

constexpr char kDeviceSpecificError[] = "Device-specific error";
constexpr char kStandardMessageFailed[] =
    "KvErrMsgBroker::PickStandardErrorMessage(), an unexpected internal exception occured.";

// The longest entry text once cutting starts; the separators the text adds
// ("(", ")", ";" and the blank) are counted apart from its four parts.
constexpr std::size_t kLongestText = 251;
constexpr std::size_t kSeparators = 4;
constexpr char kEllipsis[] = "...";
constexpr std::size_t kEllipsisLength = sizeof kEllipsis - 1;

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

std::string Compose(std::string scpi_text, std::string description, std::string component,
                    const std::string& time_stamp) {
    const std::size_t length =
        scpi_text.size() + 1 + description.size() + component.size() + time_stamp.size() + kSeparators;
    if (length > kLongestText) {
        std::size_t excess = length - kLongestText;
        Shorten(description, excess);
        Shorten(component, excess);
        Shorten(scpi_text, excess);
    }
    std::string text;
    text.reserve(scpi_text.size() + description.size() + component.size() + time_stamp.size() + kSeparators + 1);
    text.append(scpi_text).append(";").append(description).append(" (").append(component).append(")");
    return text.append(";").append(time_stamp);
}

// The text of `text` in the ANSI code page; null reads as empty.
std::string Narrow(BSTR text) { return QuorError::ToAnsi(text); }

void DropLineEnds(std::string& text) {
    // The system's texts end in a line end, which inside a response would
    // end the response early.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

}  // namespace

const std::string& ScpiErrorText::str() const {
    if (made_ || !parts_) return text_;
    const Parts& parts = *parts_;
    const ScpiErrorText::Definition* definition = parts.definition.get();
    text_ = Compose(definition ? Narrow(definition->scpi_text) : std::string(kDeviceSpecificError), Description(),
                    definition ? Narrow(definition->component) : std::string(),
                    parts.time ? TimeStamp(*parts.time) : std::string());
    made_ = true;
    return text_;
}

std::string ScpiErrorText::Description() const {
    const Parts& parts = *parts_;
    if (parts.description) return Narrow(*parts.description);
    if (parts.executive) {
        std::string text;
        const DWORD_PTR* inserts = parts.insert_count > 0 ? parts.inserts.data() : nullptr;
        // The description that RaiseComError's error object would carry,
        // made wide there and read back narrow.
        if (detail::MessageText(text, parts.hr, inserts)) return QuorError::ToAnsi(quor::com::to_utf16(text).c_str());
    }
    try {
        return StandardMessage(parts.hr);
    } catch (...) {
        QuorError::CentralLogWrite(1, kStandardMessageFailed);
        return {};
    }
}

std::string ScpiErrorText::StandardMessage(HRESULT hr) {
    // Both tables are read in UTF-16 and narrowed to the ANSI code page, the
    // code page of the rest of the entry.
    const DWORD id = static_cast<DWORD>(hr);
    auto message = quor::com::format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id);
    if (!message || message->empty())
        message = quor::com::format_message(FORMAT_MESSAGE_FROM_HMODULE, quor::com::this_module(), id);
    std::string narrow = message ? QuorError::ToAnsi(message->c_str()) : std::string();
    DropLineEnds(narrow);
    return narrow;
}

std::string ScpiErrorText::TimeStamp(const SYSTEMTIME& time) {
    char stamp[64];
    const int length = std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d.%03d", time.wYear,
                                     time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
                                     time.wMilliseconds);
    return length > 0 ? std::string(stamp, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace quor::remote
