/*
 * Each call goes from a newly created node factory to one fixed node, opened for reading, and on
 * to that node's value collection. Creating the factory and opening the node go through the
 * contract check, the later steps through plain COM errors.
 */
#include "remote/settings/settings_store.h"

#include "ErrorHandling/Common/contract.h"
#include "outside/config_store/config_store.h"
#include "platform/com/activation.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/com_error.h"
#include "remote/settings/method_frame.h"

namespace quor::lindrel {

CComBSTR ReadStoreText(const OLECHAR* value_name, const char* file) {
    CComPtr<QuorConfigLib::INodeFactory> factory;
    QuorError::ContractCheckHResult(factory.CoCreateInstance(QuorConfigLib::NodeFactory::clsid, nullptr, CLSCTX_ALL),
                                    "pFactory.CreateInstance( __uuidof(QuorConfigLib::NodeFactory) )", file,
                                    __LINE__);
    CComPtr<QuorConfigLib::INode> node;
    QuorError::ContractCheckHResult(
        factory->NodeFromID(CComBSTR(u"{6AB47229-9FC8-4a5b-B283-E8E8BAE21679}"), QuorConfigLib::arRead, &node),
        "pFactory->NodeFromID( bstrNodeId, arRead, &pNode )", file, __LINE__);
    if (!node) _com_issue_error(E_UNEXPECTED);

    CComPtr<QuorConfigLib::INodeValues> values;
    ThrowIfFailed(node->get_Values(&values));
    if (!values) _com_issue_error(E_UNEXPECTED);
    CComVariant name(value_name);
    // The constructor returns no status, so the variant's type and pointer must show whether the
    // name was copied.
    if (name.vt != VT_BSTR || !name.bstrVal) _com_issue_error(E_OUTOFMEMORY);
    VARIANT_BOOL present = VARIANT_FALSE;
    ThrowIfFailed(values->Exists(name, &present));
    // A missing value ends here as empty text, before get_Item is asked for it.
    if (!present) return CComBSTR(u"");

    CComVariant value;
    ThrowIfFailed(values->get_Item(name, &value));
    if (value.vt != VT_BSTR) ThrowIfFailed(VariantChangeType(&value, &value, 0, VT_BSTR));
    CComBSTR text;
    // The BSTR changes owner without a copy; marking the variant empty then keeps its destructor
    // from freeing the returned text.
    text.Attach(value.bstrVal);
    value.vt = VT_EMPTY;
    return text;
}

}  // namespace quor::lindrel
