#pragma once
// A file that the system needs and that did not load (a command tree, the
// token or error definitions) is told once, on the trace and where the
// program asked for it on standard error, with the file and why:
//
//   quor-platform: <file>: it does not load: <reason> (line L, column C)
#include "platform/xml/dom.h"

namespace quor::xml {

void report_load_failure(IXMLDOMDocument* document, BSTR path);

}  // namespace quor::xml
