#pragma once
// What the settings object reads of the configuration store: the text
// values of the remote-control node, asked anew at every call.
#include "platform/com/ccombstr.h"

namespace quor::lindrel {

// The text of `value_name` in node {6AB47229-9FC8-4a5b-B283-E8E8BAE21679},
// empty when the node holds no such value (a value that is not text is
// converted). A store that cannot be created or a node that cannot be
// opened is a failed check with its HRESULT (logged as in `file`); a node
// that is missing or answers a call with a failure raises the platform's
// COM error with E_UNEXPECTED or that failure.
CComBSTR ReadStoreText(const OLECHAR* value_name, const char* file);

}  // namespace quor::lindrel
