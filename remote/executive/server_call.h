#pragma once
// How the executive's commands call the servers they reach: a failing call
// leaves as a COM error with the server's error information, and a call
// through an interface the server does not offer fails as a call through a
// null pointer does.
#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"

namespace quor::remote {

template <class I>
void Check(HRESULT hr, I* server) {
    if (FAILED(hr)) _com_issue_errorex(hr, server, I::iid);
}

template <class I>
I& Require(const CComPtr<I>& server) {
    if (!server) _com_issue_error(E_POINTER);
    return *server;
}

}  // namespace quor::remote
