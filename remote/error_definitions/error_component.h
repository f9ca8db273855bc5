#pragma once
// One component of the error-definition files: its short name and the SCPI
// number of each HRESULT it reports.
#include <map>

#include "platform/com/ccombstr.h"
#include "platform/xml/dom.h"

namespace quor::remote {

class ErrorComponent {
public:
    ErrorComponent() = default;
    ErrorComponent(const ErrorComponent&) = default;
    ErrorComponent& operator=(const ErrorComponent&) = default;
    virtual ~ErrorComponent() = default;

    // Reads a Component element: its CompShortString and each
    // ErrorCodes//ErrorCode (SCPIErrorCode in decimal, HRESULT in
    // hexadecimal); the first number given for an HRESULT stays. A missing
    // element raises _com_error(E_POINTER).
    void Load(IXMLDOMNode* component);

    // A new copy of the short name; the caller frees it.
    BSTR GetName() const { return m_bstrComponentName.Copy(); }
    const CComBSTR& Name() const { return m_bstrComponentName; }
    // The SCPI number listed for hr, or -300.
    LONG GetScpiErrorCode(HRESULT hr) const;

private:
    std::map<HRESULT, LONG> m_codes;
    CComBSTR m_bstrComponentName;
};

}  // namespace quor::remote
