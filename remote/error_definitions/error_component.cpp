/*
 * Builds one component's map from HRESULT to SCPI number out of its XML element, then answers
 * lookups from it, falling back to the device-specific number for unlisted codes.
 */
#include "remote/error_definitions/error_component.h"

#include "ErrorHandling/Common/contract.h"
#include "remote/error_definitions/definition_xml.h"
#include "remote/error_definitions/kv_scpi_err_def.h"

namespace quor::remote {

// A second Load replaces the name but adds to the codes already held.
void ErrorComponent::Load(IXMLDOMNode* component) {
    const CComPtr<IXMLDOMNode> name = ChildElement(component, u"CompShortString");
    DBC_CHECK_HRESULT(ReadText(name, m_bstrComponentName));
    ForEachSelected(component, u"ErrorCodes//ErrorCode", [this](IXMLDOMNode* code) {
        // The temporary string lives until the statement ends, so the view stays valid during the
        // scan.
        const LONG scpi = ScanDecimal(quor::com::bstr_view(NodeText(ChildElement(code, u"SCPIErrorCode"))));
        const HRESULT hr = ScanHexadecimal(quor::com::bstr_view(NodeText(ChildElement(code, u"HRESULT"))));
        m_codes.emplace(hr, scpi);  // the first number given stays
    });
}

LONG ErrorComponent::GetScpiErrorCode(HRESULT hr) const {
    const auto found = m_codes.find(hr);
    return found == m_codes.end() ? kScpiDeviceSpecificError : found->second;
}

}  // namespace quor::remote
