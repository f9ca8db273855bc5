// The trigger and synchronisation methods: the TS methods over the store of
// configurations, and the settings of IConfigSync and IConfigTrigger over
// the cards' and units' registers. They run under the object lock, so that
// neither they nor the store's file writes interleave with each other or
// with hot-plug and rescans.
#include <type_traits>

#include "hardware_access/service/keldrin.h"
#include "hardware_access/service/keldrin_frame.h"

using keldrin_frame::NeedOutputs;

using namespace CindralLib;

namespace {

VARIANT_BOOL ToWire(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
template <class E>
    requires std::is_enum_v<E>
E ToWire(E value) {
    return value;
}

// A boolean is any non-zero value; an enumeration passes unchanged, so that
// the node refuses a value outside its type.
template <class Value, class Wire>
Value FromWire(Wire value) {
    if constexpr (std::is_same_v<Value, bool>) {
        return value != 0;
    } else {
        return value;
    }
}

template <class Node>
Node* FindNode(const CHaSystem& system, ULONG h);
template <>
CHaCard* FindNode<CHaCard>(const CHaSystem& system, ULONG h) {
    system.ValidateCardHandle(h);
    return system.GetCard(h);
}
template <>
CHaUnit* FindNode<CHaUnit>(const CHaSystem& system, ULONG h) {
    system.ValidateUnitHandle(h);
    return system.GetUnit(h);
}

// The interface a failure names.
template <class Node>
constexpr const IID& SettingsInterface() {
    if constexpr (std::is_same_v<Node, CHaCard>) {
        return IConfigSync::iid;
    } else {
        return IConfigTrigger::iid;
    }
}

}  // namespace

CTrigSyncConfigStore& CKeldrin::Store() {
    // Only a failed start-up leaves the object without its store.
    if (!store_) QuorReportError::RaiseError(E_POINTER);
    return *store_;
}

// ---- IConfigSync and IConfigTrigger --------------------------------------------------------

template <class Node, class Wire, class Value>
HRESULT CKeldrin::ReadSetting(LONG handle, Wire* out, Value (Node::*getter)()) {
    return Locked(SettingsInterface<Node>(), [&] {
        NeedOutputs(out);
        Node* node = FindNode<Node>(system_, ULONG(handle));
        *out = ToWire((node->*getter)());
    });
}

// Every change is stored at once as the current settings; a setter that
// fails before the register is written marks nothing.
template <class Node, class Wire, class Value>
HRESULT CKeldrin::WriteSetting(LONG handle, Wire value, void (Node::*setter)(Value)) {
    return Locked(SettingsInterface<Node>(), [&] {
        Node* node = FindNode<Node>(system_, ULONG(handle));
        (node->*setter)(FromWire<Value>(value));
        Store().MarkSettingsChanged();
    });
}

#define QUOR_KELDRIN_SETTING(Node, handle, get, set, type)                                                   \
    HRESULT CKeldrin::get(LONG handle, type* pVal) { return ReadSetting(handle, pVal, &Node::get); } \
    HRESULT CKeldrin::set(LONG handle, type newVal) { return WriteSetting(handle, newVal, &Node::set); }
#define QUOR_KELDRIN_CARD_SETTING(handle, get_id, get, set_id, set, type, vts, value) \
    QUOR_KELDRIN_SETTING(CHaCard, handle, get, set, type)
#define QUOR_KELDRIN_UNIT_SETTING(handle, get_id, get, set_id, set, type, vts, value) \
    QUOR_KELDRIN_SETTING(CHaUnit, handle, get, set, type)
QUOR_ICONFIGSYNC_SETTINGS(QUOR_KELDRIN_CARD_SETTING)
QUOR_ICONFIGTRIGGER_SETTINGS(QUOR_KELDRIN_UNIT_SETTING)

// ---- the TS methods ----------------------------------------------------------------------------

HRESULT CKeldrin::TSState(EConfigState* pVal) {
    return Locked(IKeldrin3::iid, [&] {
        NeedOutputs(pVal);
        *pVal = Store().GetState();
    });
}

HRESULT CKeldrin::TSConfigName(BSTR* bstrConfigurationName) {
    return Locked(IKeldrin3::iid, [&] {
        NeedOutputs(bstrConfigurationName);
        *bstrConfigurationName = Store().GetConfigName();
    });
}

HRESULT CKeldrin::TSApplyToAllUnits(VARIANT_BOOL* pVal) {
    return Locked(IKeldrin3::iid, [&] {
        NeedOutputs(pVal);
        *pVal = ToWire(Store().GetApplyToAllUnits());
    });
}

HRESULT CKeldrin::TSApplyToAllUnitsBasedOnUnit(VARIANT_BOOL newVal, LONG unitHandle) {
    return Locked(IKeldrin3::iid, [&] { Store().SetApplyToAllUnitsBasedOnUnit(newVal != 0, ULONG(unitHandle)); });
}

HRESULT CKeldrin::TSGetConfigurationList(SAFEARRAY** pConfigurationList) {
    return Locked(IKeldrin3::iid, [&] {
        NeedOutputs(pConfigurationList);
        *pConfigurationList = Store().GetConfigurationList();
    });
}

HRESULT CKeldrin::TSAddConfiguration(BSTR bstrConfigurationName) {
    return Locked(IKeldrin3::iid, [&] { Store().AddConfiguration(bstrConfigurationName); });
}

HRESULT CKeldrin::TSRemoveConfiguration(BSTR bstrConfigurationName) {
    return Locked(IKeldrin3::iid, [&] { Store().RemoveConfiguration(bstrConfigurationName); });
}

// Forced only by exactly VARIANT_TRUE: 1 loads as without force. The
// result's pointer is checked before anything loads.
HRESULT CKeldrin::TSLoadConfiguration(BSTR bstrConfigurationName, VARIANT_BOOL bForceConfig, ELoadConfigResult* pVal) {
    return Locked(IKeldrin3::iid, [&] {
        NeedOutputs(pVal);
        *pVal = Store().LoadConfiguration(bstrConfigurationName, bForceConfig == VARIANT_TRUE);
    });
}

HRESULT CKeldrin::TSAcknowledgeInvalidState() {
    return Locked(IKeldrin3::iid, [&] { Store().AcknowledgeInvalidState(); });
}

HRESULT CKeldrin::TSResetToFactorySettings() {
    return Locked(IKeldrin3::iid, [&] { Store().ResetToFactorySettings(); });
}
