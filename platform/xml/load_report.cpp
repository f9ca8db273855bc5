/*
 * Turns a failed document load into one report about the file. The reason and position come from
 * the document's parse error, the path is mapped to its native form, and both go to
 * win::report_unusable_file.
 */
#include "platform/xml/load_report.h"

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"
#include "platform/win/damaged_files.h"
#include "platform/win/machine_root.h"

namespace quor::xml {

namespace {

std::string ReasonOf(IXMLDOMDocument* document) {
    CComPtr<IXMLDOMParseError> error;
    if (!document || FAILED(document->get_parseError(&error)) || !error) return "no reason given";
    CComBSTR reason;
    LONG line = 0;
    LONG column = 0;
    error->get_reason(&reason);
    error->get_line(&line);
    error->get_linepos(&column);
    std::string text = com::to_utf8(com::bstr_view(reason));
    if (text.empty()) text = "no reason given";
    // Only a parse has a place in the file.
    if (line > 0) text += " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
    return text;
}

}  // namespace

void report_load_failure(IXMLDOMDocument* document, BSTR path) {
    const std::string given = com::to_utf8(com::bstr_view(path));
    const auto native = win::map_path(given);
    // A path that cannot be mapped is reported as given.
    const std::string file = native ? native->string() : given;
    // A read's reason names the file again: the line names it once.
    std::string reason = ReasonOf(document);
    // An empty name would be found at 0 and put a stray "it" in front.
    if (const auto at = reason.find(file); !file.empty() && at != std::string::npos) reason.replace(at, file.size(), "it");
    win::report_unusable_file(file, "it does not load: " + reason);
}

}  // namespace quor::xml
