/*
 * Turns the power manager's IDispatch events into plain calls on the network model. Each Invoke
 * picks the table of its own interface and goes through Deliver, which enters the gate and reads
 * the owner, and then DispatchPowerEvent, which finds the row, checks and converts the arguments
 * and calls the row's relay. The tables stay separate because the interfaces reuse the same
 * DISPIDs for different events.
 */
#include "hardware_access/service/power_event_sink.h"

#include "hardware_access/service/keldrin.h"
#include "platform/com/variant.h"

using PowerMng::_IPowerMngEvents;
using PowerMng::_IPowerMngSpyEvents;
using PowerMng::_IPowerMngThermalEvents;
using Args = std::vector<LONG>;

namespace {

// Argument types in declaration order, shared by several spy events. The relays index by position,
// so a change here must be matched in each row that uses the list.
constexpr VARTYPE kFive[] = {VT_I2, VT_I2, VT_I2, VT_I2, VT_I4};
constexpr VARTYPE kSix[] = {VT_I4, VT_I2, VT_I2, VT_I2, VT_I2, VT_I4};

// Undoes the widening that Read did. It loses nothing where the row's type is VT_I2 or VT_BOOL,
// since those values came from 16 bits: true travels as -1 and arrives as -1.
SHORT S(LONG value) { return static_cast<SHORT>(value); }

// A relay indexes its arguments unchecked. It relies on DispatchPowerEvent passing exactly as many
// values as the row lists types.
const PowerSinkEvent kGeneralEvents[] = {
    {1, {VT_BOOL}, [](CKeldrin& k, const Args& a) { k.PowerMngVkt70_OnAcLineStatusChanged(S(a[0])); }},
    {2, {VT_I4}, [](CKeldrin& k, const Args& a) { k.PowerMngVkt70_OnCurrentCapacityChanged(a[0]); }},
    {3, {VT_I4}, [](CKeldrin& k, const Args& a) { k.PowerMngVkt70_OnEstimatedTimeLeftChanged(a[0]); }},
    {4, {}, [](CKeldrin& k, const Args&) { k.PowerMngVkt70_OnDeviceChanged(); }},
    {5, {}, [](CKeldrin& k, const Args&) { k.PowerMngVkt70_OnCriticalTemperature(); }},
};

const PowerSinkEvent kSpyEvents[] = {
    {1,
     {std::begin(kFive), std::end(kFive)},
     [](CKeldrin& k, const Args& a) {
         k.PowerMngVkt70_SpyPlatformAvailable(S(a[0]), S(a[1]), S(a[2]), S(a[3]), a[4]);
     }},
    {2,
     {std::begin(kFive), std::end(kFive)},
     [](CKeldrin& k, const Args& a) { k.PowerMngVkt70_OnPowerPlatformUse(S(a[0]), S(a[1]), S(a[2]), S(a[3]), a[4]); }},
    {3,
     {std::begin(kSix), std::end(kSix)},
     [](CKeldrin& k, const Args& a) {
         k.PowerMngVkt70_SpyModuleReserve(a[0], S(a[1]), S(a[2]), S(a[3]), S(a[4]), a[5]);
     }},
    {4,
     {std::begin(kSix), std::end(kSix)},
     [](CKeldrin& k, const Args& a) {
         k.PowerMngVkt70_SpyModuleRelease(a[0], S(a[1]), S(a[2]), S(a[3]), S(a[4]), a[5]);
     }},
    {5,
     {std::begin(kSix), std::end(kSix)},
     [](CKeldrin& k, const Args& a) {
         k.PowerMngVkt70_SpyModuleFailed(a[0], S(a[1]), S(a[2]), S(a[3]), S(a[4]), a[5]);
     }},
    {6, {}, [](CKeldrin& k, const Args&) { k.PowerMngVkt70_SpyChargerFailed(); }},
    {7, {VT_I4}, [](CKeldrin& k, const Args& a) { k.PowerMngVkt70_SpyCharger(a[0]); }},
};

const PowerSinkEvent kThermalEvents[] = {
    {1, {VT_I4, VT_I4}, [](CKeldrin& k, const Args& a) { k.PowerMngVkt70_SpyFanSpeed(a[0], a[1]); }},
    {2, {VT_I4}, [](CKeldrin& k, const Args& a) { k.PowerMngVkt70_SpyRoomTemperature(a[0]); }},
};

// The argument as `type`, read as a 32-bit value.
bool Read(const VARIANT& given, VARTYPE type, LONG& value) {
    VARIANT converted;
    VariantInit(&converted);
    // Coercion accepts a sender's other numeric types, but a value that does not fit fails: 70000
    // sent as VT_I4 for a VT_I2 argument ends as DISP_E_TYPEMISMATCH.
    if (FAILED(VariantChangeType(&converted, &given, 0, type))) return false;
    // Anything other than VT_I4 and VT_BOOL is read as a 16-bit integer, so a table row with
    // another type needs a branch of its own here.
    value = type == VT_I4 ? converted.lVal : type == VT_BOOL ? converted.boolVal : converted.iVal;
    VariantClear(&converted);
    return true;
}

}  // namespace

HRESULT DispatchPowerEvent(std::span<const PowerSinkEvent> table, CKeldrin* owner, DISPID id,
                           const DISPPARAMS* params) {
    const PowerSinkEvent* row = nullptr;
    for (const PowerSinkEvent& event : table)
        if (event.id == id) row = &event;
    if (!row) return S_OK;
    // Null params count as no arguments, which suits events such as general event 4, whose type
    // list is empty.
    const UINT count = params ? params->cArgs : 0;
    if (count != row->types.size() || (count && !params->rgvarg)) return DISP_E_BADPARAMCOUNT;
    Args arguments(count);
    // The last element of the array is the first argument.
    for (UINT i = 0; i < count; ++i)
        if (!Read(params->rgvarg[count - 1 - i], row->types[i], arguments[i])) return DISP_E_TYPEMISMATCH;
    // Reached only once every argument has converted, so the owner never sees part of an event. A
    // missing owner is tested last, hence malformed events are refused even then.
    if (owner) row->relay(*owner, arguments);
    return S_OK;
}

HRESULT PowerSinkOwner::Deliver(std::span<const PowerSinkEvent> table, DISPID id, const DISPPARAMS* params) const {
    // Has to remain a named local: it holds the gate until the relay has returned. If the gate
    // refuses entry, the owner is not read and the event is handled as if there were none.
    const CModelGate::Pass pass(gate_.get());
    return DispatchPowerEvent(table, pass ? owner_.load() : nullptr, id, params);
}

HRESULT CPowerMngSpyPart::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    // Identity belongs to the sink, so IUnknown comes from it. IDispatch must be answered here
    // instead, or spy events would reach the general table.
    if (riid == IID_IUnknown) return outer_->QueryInterface(riid, object);
    if (riid != IID_IDispatch && riid != _IPowerMngSpyEvents::iid) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IDispatch*>(this);
    // Counts on the outer sink, so a reference to this part keeps the whole sink alive.
    AddRef();
    return S_OK;
}

HRESULT CPowerMngSpyPart::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    // The owner and gate are the enclosing sink's, so setting them there once covers both parts.
    return owner_.Deliver(kSpyEvents, id, params);
}

HRESULT CPowerMngEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    return Deliver(kGeneralEvents, id, params);
}

HRESULT CThermalEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    return Deliver(kThermalEvents, id, params);
}
