// The portable platform's power manager: its information, with neutral
// answers on the platforms without one, and the connections of the
// service's event sinks to it and to its fan and temperature object.
#include <type_traits>

#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/model/ha_system.h"
#include "platform/com/activation.h"
#include "platform/com/com_error.h"
#include "platform/com/connection_point.h"

using namespace hardware_access;
using PowerMng::IPowerMngInfo;

namespace {

// Asks the power manager through `method`; `neutral` without one.
template <class T>
T Ask(IPowerMngInfo* manager, HRESULT (IPowerMngInfo::*method)(T*), std::type_identity_t<T> neutral) {
    // The default is decided before any call, so a getter on a platform without a manager costs no
    // COM traffic and cannot fail.
    if (!manager) return neutral;
    T value = neutral;
    Check((manager->*method)(&value), manager, IPowerMngInfo::iid);
    return value;
}
// The overload for questions about one battery. The index comes last so that AskFlag can append it
// or leave it out, and it is handed to the manager without a range check here.
template <class T>
T Ask(IPowerMngInfo* manager, HRESULT (IPowerMngInfo::*method)(LONG, T*), std::type_identity_t<T> neutral,
      LONG index) {
    if (!manager) return neutral;
    T value = neutral;
    Check((manager->*method)(index, &value), manager, IPowerMngInfo::iid);
    return value;
}

// Any non-zero answer is true.
template <class... Index>
bool AskFlag(IPowerMngInfo* manager, auto method, bool neutral, Index... index) {
    // The size of the pack picks the overload of Ask: AcLineStatus passes no index and takes the
    // first, BatteryPresent passes one and takes the second. The comparison is with VARIANT_FALSE
    // because VARIANT_TRUE is -1, and an answer of 1 has to count as true as well.
    return Ask<VARIANT_BOOL>(manager, method, neutral ? VARIANT_TRUE : VARIANT_FALSE, index...) != VARIANT_FALSE;
}

// The caller's own copy of the text, byte for byte; null stays null.
BSTR AskText(IPowerMngInfo* manager, HRESULT (IPowerMngInfo::*method)(LONG, BSTR*), LONG index) {
    BSTR text = Ask<BSTR>(manager, method, nullptr, index);
    if (!text) return nullptr;
    // Copying by byte length keeps embedded NULs and an odd last byte, which a copy up to the
    // first NUL would lose.
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
    // The manager's string is freed before the copy is tested, so it does not leak when the
    // allocation fails.
    SysFreeString(text);
    // Running out of memory is thrown, not returned as null, so a null result means that there was
    // no text. The caller frees the copy with SysFreeString.
    if (!copy) _com_issue_error(E_OUTOFMEMORY);
    return copy;
}

// Finds the connection point of `source` for one event interface. A source that does not offer the
// interface ends in a thrown _com_error, so the callers use the result without testing it.
CComPtr<IConnectionPoint> PointOf(IUnknown* source, REFIID iid) {
    const auto container = QueryRequired<IConnectionPointContainer>(source);
    CComPtr<IConnectionPoint> point;
    const HRESULT found = container->FindConnectionPoint(iid, &point);
    if (FAILED(found)) _com_issue_error(found);
    return point;
}

// Connects `sink` and leaves the connection's number in `cookie`. The caller has to keep it, as
// Unadvise can end the connection only with that number.
void Advise(IUnknown* source, REFIID iid, IUnknown* sink, DWORD& cookie) {
    const HRESULT advised = PointOf(source, iid)->Advise(sink, &cookie);
    if (FAILED(advised)) _com_issue_error(advised);
}

// The cookie reads "not connected" whatever the answer.
void Unadvise(IUnknown* source, REFIID iid, DWORD& cookie) {
    // The old value is saved because the call below needs it, and the reset comes before PointOf,
    // which can throw.
    const DWORD connected = cookie;
    cookie = CHaSystem::kNoCookie;
    const HRESULT ended = PointOf(source, iid)->Unadvise(connected);
    if (FAILED(ended)) _com_issue_error(ended);
}

}  // namespace

// Both pointers are emptied first, so a failed creation leaves null behind and the getters fall
// back to their neutral answers. If only the thermal step fails, the manager stays usable while
// the thermal sink methods return without connecting anything.
void CHaSystem::CreatePowerManager() {
    fan_temperature_.Release();
    power_manager_.Release();
    const HRESULT made = CoCreateInstance(PowerMng::CLSID_PowerMng, nullptr, CLSCTX_ALL, IPowerMngInfo::iid,
                                          reinterpret_cast<void**>(&power_manager_));
    if (FAILED(made)) _com_issue_error(made);
    const auto thermal = QueryRequired<PowerMng::IPowerMngThermal>(power_manager_);
    Check(thermal->GetFanTemperature(&fan_temperature_), thermal, PowerMng::IPowerMngThermal::iid);
}

LONG CHaSystem::GetDeviceQuantity() const { return Ask<LONG>(power_manager_, &IPowerMngInfo::DeviceQuantity, 0); }
// Without a manager the platform counts as running on mains power, whereas the battery questions
// answer "not present" or 0.
bool CHaSystem::GetAcLineStatus() const { return AskFlag(power_manager_, &IPowerMngInfo::AcLineStatus, true); }
LONG CHaSystem::GetCurrentCapacity() const { return Ask<LONG>(power_manager_, &IPowerMngInfo::CurrentCapacity, 0); }
LONG CHaSystem::GetEstimatedTimeLeft() const { return Ask<LONG>(power_manager_, &IPowerMngInfo::EstimatedTimeLeft, 0); }
bool CHaSystem::GetBatteryPresent(LONG index) const {
    return AskFlag(power_manager_, &IPowerMngInfo::BatteryPresent, false, index);
}
// The three text getters give null without a manager; otherwise the caller owns the returned
// string.
BSTR CHaSystem::GetBatteryName(LONG index) const { return AskText(power_manager_, &IPowerMngInfo::BatteryName, index); }
BSTR CHaSystem::GetBatteryManufacturer(LONG index) const {
    return AskText(power_manager_, &IPowerMngInfo::BatteryManufacturer, index);
}
BSTR CHaSystem::GetBatteryChemistry(LONG index) const {
    return AskText(power_manager_, &IPowerMngInfo::BatteryChemistry, index);
}
LONG CHaSystem::GetBatteryDesignedCapacity(LONG index) const {
    return Ask<LONG>(power_manager_, &IPowerMngInfo::BatteryDesignedCapacity, 0, index);
}
LONG CHaSystem::GetBatteryFullChargedCapacity(LONG index) const {
    return Ask<LONG>(power_manager_, &IPowerMngInfo::BatteryFullChargedCapacity, 0, index);
}
LONG CHaSystem::GetBatteryCurrentCapacity(LONG index) const {
    return Ask<LONG>(power_manager_, &IPowerMngInfo::BatteryCurrentCapacity, 0, index);
}
LONG CHaSystem::GetBatteryPowerState(LONG index) const {
    return Ask<LONG>(power_manager_, &IPowerMngInfo::BatteryPowerState, 0, index);
}

// The two event interfaces are separate connections with a cookie each. They are made in turn, so
// general_cookie is already valid if connecting `spy` throws.
void CHaSystem::AdvisePowerEventSink(IUnknown* general, DWORD& general_cookie, IUnknown* spy, DWORD& spy_cookie) {
    if (!power_manager_) return;
    Advise(power_manager_, PowerMng::_IPowerMngEvents::iid, general, general_cookie);
    Advise(power_manager_, PowerMng::_IPowerMngSpyEvents::iid, spy, spy_cookie);
}

// Without a manager the cookies are left as they are, matching AdvisePowerEventSink, which then
// made no connection.
void CHaSystem::UnadvisePowerEventSink(DWORD& general_cookie, DWORD& spy_cookie) {
    if (!power_manager_) return;
    Unadvise(power_manager_, PowerMng::_IPowerMngEvents::iid, general_cookie);
    Unadvise(power_manager_, PowerMng::_IPowerMngSpyEvents::iid, spy_cookie);
}

// Thermal events come from the fan and temperature object, not from the manager, so this
// connection depends on fan_temperature_ alone.
void CHaSystem::AdviseThermalEventSink(IUnknown* sink, DWORD& cookie) {
    if (!fan_temperature_) return;
    Advise(fan_temperature_, PowerMng::_IPowerMngThermalEvents::iid, sink, cookie);
}

void CHaSystem::UnadviseThermalEventSink(DWORD& cookie) {
    if (!fan_temperature_) return;
    Unadvise(fan_temperature_, PowerMng::_IPowerMngThermalEvents::iid, cookie);
}
