/*
 * Turns the executive's calls into stored state and into monitor records, which the hub takes for
 * the viewers. A call that changes state or queues records does so under the hub's object lock, so
 * records are queued in the order in which the state changed, and the getters read under the same
 * lock. Response bytes collect in a fixed buffer until NewMessage queues them with a new line.
 * Most records are made only while a viewer is connected. Watchers of message ends take another
 * path: NewMessage tells the hub of each end without the object lock, and WaitForEnds waits there.
 */
#include "remote/monitor/wendril_object.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/com/activation.h"
#include "platform/com/enumerator.h"
#include "platform/com/format_message.h"
#include "platform/com/safearray.h"
#include "platform/com/task_memory.h"

namespace quor::remote {

namespace {

constexpr char16_t kProgId[] = u"QUOR.Wendril.Wendril.1";
constexpr char kDeviceTrigger[] = "Device Trigger";

// The bytes of a one-dimensional byte array VARIANT, or none.
bool ByteArrayOf(const VARIANT& value, std::span<const BYTE>& bytes) {
    // The type must match exactly, so an array passed by reference (VT_BYREF set as well) is
    // refused too.
    if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray) return false;
    SAFEARRAY* array = value.parray;
    if (SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1) return false;
    const ULONG count = array->rgsabound[0].cElements;
    // An empty array may come without data and is accepted as zero bytes; only a count without
    // data is refused.
    if (count > 0 && !array->pvData) return false;
    // The span borrows the caller's array and is good only during the call; BytesRecord or the
    // response buffer makes the copy that stays.
    bytes = {static_cast<const BYTE*>(array->pvData), count};
    return true;
}

// E_INVALIDARG, described by the system's text, the monitor's ProgID and
// IWendrilObject; without a system text, the code alone.
HRESULT InvalidArgument() {
    LPOLESTR registered = nullptr;
    std::u16string source = kProgId;
    // The registered ProgID is preferred and kProgId is the fallback. The text is copied into
    // source before the task memory is freed, and freeing null does nothing.
    if (SUCCEEDED(ProgIDFromCLSID(CLSID_WendrilObjet, &registered)) && registered) source = registered;
    CoTaskMemFree(registered);
    const std::optional<std::u16string> text = quor::com::system_message_text(E_INVALIDARG);
    if (!text) return E_INVALIDARG;
    return quor::com::set_error_info(IWendrilObject::iid, source, *text, E_INVALIDARG);
}

MonitorRecord Record(MonitoringEvent event) { return MonitorRecord{.event = event}; }
MonitorRecord StateRecord(MonitoringEvent event, VARIANT_BOOL state) {
    return MonitorRecord{.event = event, .state = state};
}
MonitorRecord BytesRecord(MonitoringEvent event, std::span<const BYTE> bytes) {
    return MonitorRecord{.event = event, .bytes = {bytes.begin(), bytes.end()}};
}
std::vector<MonitorRecord> One(MonitorRecord record) {
    std::vector<MonitorRecord> records;
    // Moved in rather than given as an initializer list, whose elements are const and would be
    // copied with their payload.
    records.push_back(std::move(record));
    return records;
}

template <class T>
HRESULT Out(T* out, T value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

HRESULT NewString(BSTR* out, const char16_t* text) {
    if (!out) return S_OK;  // nothing is written when there is nowhere to write
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

WendrilObjet::WendrilObjet() : hub_(std::make_shared<MonitorHub>(this)) {}

// description_ is allocated by its member initializer, and a constructor returns no HRESULT, so a
// failed allocation is reported here.
HRESULT WendrilObjet::FinalConstruct() { return description_ ? S_OK : E_OUTOFMEMORY; }

// The hub was given a pointer to this object, so it is stopped while the members still exist.
void WendrilObjet::FinalRelease() { hub_->Stop(); }

HRESULT WendrilObjet::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IWendrilObject::iid ? S_OK : S_FALSE;
}

void WendrilObjet::QueueForViewers(std::vector<MonitorRecord> records) {
    if (hub_->ViewerConnected()) hub_->Queue(std::move(records));
}

// Copies into a temporary first, so `to` keeps its old string when memory runs out. A null source
// is no failure: it gives a null copy and S_OK.
HRESULT WendrilObjet::Copy(const CComBSTR& from, CComBSTR& to) {
    CComBSTR copy(from);
    if (!copy && from) return E_OUTOFMEMORY;
    to = std::move(copy);
    return S_OK;
}

HRESULT WendrilObjet::Copy(BSTR* from, CComBSTR& to) {
    if (!from) return E_POINTER;
    CComBSTR copy;
    // Attach takes over the new string; assigning it would copy it once more and leak the first.
    copy.Attach(quor::com::bstr_from_utf16(quor::com::bstr_view(*from)));
    if (!copy && *from) return E_OUTOFMEMORY;
    to = std::move(copy);
    return S_OK;
}

// ---- IWendrilObject ----------------------------------------------------------

HRESULT WendrilObjet::Initialize(BSTR* classId) {
    const Hold hold = HoldQueue();
    return Copy(classId, viewer_class_id_);
}

HRESULT WendrilObjet::RemoteState(VARIANT_BOOL bState) {
    const Hold hold = HoldQueue();
    // Stored with or without a viewer, so one that connects later can still read it through
    // get_Remote.
    remote_ = bState;
    QueueForViewers(One(StateRecord(kEventRemoteState, bState)));
    return S_OK;
}

HRESULT WendrilObjet::LockoutState(VARIANT_BOOL bState) {
    const Hold hold = HoldQueue();
    lockout_ = bState;
    QueueForViewers(One(StateRecord(kEventLockoutState, bState)));
    return S_OK;
}

HRESULT WendrilObjet::NewMessage() {
    // The ends have a lock of their own; the object lock only keeps the
    // records of viewers in order.
    hub_->TellEnd();
    if (!hub_->ViewerConnected()) return S_OK;
    const Hold hold = HoldQueue();
    std::vector<MonitorRecord> records;
    // Response and new line go in as one group, so a full queue drops both or neither. With 12
    // bytes collected the group is a response record of 12 bytes and a new line; with none it is
    // the new line alone.
    if (response_count_ > 0) records.push_back(BytesRecord(kEventResponse, {response_.data(), response_count_}));
    records.push_back(Record(kEventNewLine));
    hub_->Queue(std::move(records));
    // The record has its own copy by now, so the next response may overwrite the buffer from its
    // start.
    response_count_ = 0;
    return S_OK;
}

HRESULT WendrilObjet::MessageUnit(VARIANT bMsg) {
    std::span<const BYTE> bytes;
    // Checked before the viewer test, so a malformed argument gets the same error whether or not
    // anyone is connected.
    if (!ByteArrayOf(bMsg, bytes)) return InvalidArgument();
    // Every unit comes here while only a watcher of the ends is present:
    // its record is made for viewers only, and without one no lock is taken.
    if (!hub_->ViewerConnected()) return S_OK;
    const Hold hold = HoldQueue();
    hub_->Queue(One(BytesRecord(kEventCommand, bytes)));
    return S_OK;
}

HRESULT WendrilObjet::MessageUnitResponse(VARIANT bMsgResponse) {
    std::span<const BYTE> bytes;
    if (!ByteArrayOf(bMsgResponse, bytes)) return InvalidArgument();
    if (!hub_->ViewerConnected()) return S_OK;
    const Hold hold = HoldQueue();
    // What does not fit the line of one message is not shown.
    const std::size_t taken = std::min(bytes.size(), response_.size() - response_count_);
    // response_count_ never exceeds the buffer's 200 bytes, so the room left cannot wrap below
    // zero. With 150 bytes held and 80 arriving, 50 are taken and the other 30 are lost to the
    // viewers; further units then add nothing, and the call still succeeds.
    std::memcpy(response_.data() + response_count_, bytes.data(), taken);
    response_count_ += taken;
    return S_OK;
}

HRESULT WendrilObjet::MessageResult(BSTR* bResult) {
    const Hold hold = HoldQueue();
    if (!hub_->ViewerConnected()) return S_OK;
    MonitorRecord record = Record(kEventCommandStatus);
    // Copied before anything is queued: a null pointer or a lack of memory returns its error and
    // leaves no record without text.
    if (HRESULT copied = Copy(bResult, record.text); FAILED(copied)) return copied;
    hub_->Queue(One(std::move(record)));
    return S_OK;
}

HRESULT WendrilObjet::ConfigDescription(BSTR* bDescription) {
    const Hold hold = HoldQueue();
    // Stored before the viewer test, so get_Description answers with the latest text even when no
    // viewer was there to get the event.
    if (HRESULT copied = Copy(bDescription, description_); FAILED(copied)) return copied;
    if (!hub_->ViewerConnected()) return S_OK;
    MonitorRecord record = Record(kEventConfigDescription);
    // The record needs a string of its own, since description_ can be replaced while the record
    // still waits. If this copy fails, the new description stays stored but no event is queued.
    if (HRESULT copied = Copy(description_, record.text); FAILED(copied)) return copied;
    hub_->Queue(One(std::move(record)));
    return S_OK;
}

HRESULT WendrilObjet::DeviceTrigger() {
    const Hold hold = HoldQueue();
    std::vector<MonitorRecord> records;
    records.push_back(Record(kEventNewLine));
    // The size leaves out the terminating null: 14 bytes are shown, not 15. The new lines around
    // them set the text on a line of its own; they do not go through TellEnd, so watchers count no
    // end for a trigger.
    records.push_back(BytesRecord(kEventCommand, {reinterpret_cast<const BYTE*>(kDeviceTrigger),
                                                  sizeof kDeviceTrigger - 1}));
    records.push_back(Record(kEventNewLine));
    QueueForViewers(std::move(records));
    return S_OK;
}

HRESULT WendrilObjet::StatusBytes(BYTE IEEE488_Stb, BYTE IEEE488_Sre) {
    // The registers change with every error and response: without a viewer
    // there is nothing to do, and the point answers that without the queue.
    if (!hub_->ViewerConnected()) return S_OK;
    const Hold hold = HoldQueue();
    // Asked again because the last viewer may have left between the first test and the lock. The
    // registers are stored only past this point, so GetStatusBytes gives the last values reported
    // while a viewer was connected.
    if (!hub_->ViewerConnected()) return S_OK;
    stb_ = IEEE488_Stb;
    sre_ = IEEE488_Sre;
    const BYTE bytes[] = {IEEE488_Stb, IEEE488_Sre};
    hub_->Queue(One(BytesRecord(kEventStatusBytes, bytes)));
    return S_OK;
}

HRESULT WendrilObjet::EventStatus(BYTE IEEE488_Esr, BYTE IEEE488_Ese) {
    if (!hub_->ViewerConnected()) return S_OK;  // as StatusBytes
    const Hold hold = HoldQueue();
    if (!hub_->ViewerConnected()) return S_OK;
    esr_ = IEEE488_Esr;
    ese_ = IEEE488_Ese;
    const BYTE bytes[] = {IEEE488_Esr, IEEE488_Ese};
    hub_->Queue(One(BytesRecord(kEventEventStatus, bytes)));
    return S_OK;
}

HRESULT WendrilObjet::Clear() {
    const Hold hold = HoldQueue();
    // Only the event is queued: the stored states, registers and collected response bytes stay as
    // they are.
    QueueForViewers(One(Record(kEventClear)));
    return S_OK;
}

HRESULT WendrilObjet::put_ActivateMonitoring(LONG) { return S_OK; }

HRESULT WendrilObjet::get_IsClientPresent(LONG* pVal) {
    // A watcher of the ends counts as a client too. LONG is named because the conditional yields
    // an int, and the two types would not deduce to one T.
    return Out<LONG>(pVal, hub_->ViewerConnected() || hub_->Watched() ? 1 : 0);
}

// ---- IConnectionPointContainer --------------------------------------------------

HRESULT WendrilObjet::EnumConnectionPoints(IEnumConnectionPoints** points) {
    const std::array<IConnectionPoint*, 1> all{&hub_->Point()};
    return quor::com::CreateEnumerator(all, points);
}

HRESULT WendrilObjet::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    // The caller's pointer is null by now, so it is never left undefined on this path. On success
    // the caller owns the reference added below.
    if (riid != _IKvMonitoringEvents::iid) return CONNECT_E_NOCONNECTION;
    *point = &hub_->Point();
    (*point)->AddRef();
    return S_OK;
}

// ---- IHestrinMonitor ----------------------------------------------------------

HRESULT WendrilObjet::get_ViewerClassId(BSTR* class_id) {
    if (!class_id) return E_POINTER;
    const Hold hold = HoldQueue();
    *class_id = viewer_class_id_.Copy();
    // A null result is a failure only if there was a string to copy; before Initialize has stored
    // a class id the answer is S_OK with null.
    return *class_id || !viewer_class_id_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT WendrilObjet::get_ViewerRunning(VARIANT_BOOL* running) {
    const Hold hold = HoldQueue();
    return Out<VARIANT_BOOL>(running, VARIANT_FALSE);
}

HRESULT WendrilObjet::get_Autostart(VARIANT_BOOL* autostart) {
    const Hold hold = HoldQueue();
    return Out(autostart, autostart_);
}

HRESULT WendrilObjet::get_DisplayName(BSTR* name) {
    const Hold hold = HoldQueue();
    // Here a null pointer gives S_OK, unlike get_Autostart, which answers E_POINTER.
    return NewString(name, kMonitorDisplayName);
}

HRESULT WendrilObjet::get_Title(BSTR* title) {
    const Hold hold = HoldQueue();
    return NewString(title, kMonitorTitle);
}

// ---- IKvMonitoring --------------------------------------------------------------

HRESULT WendrilObjet::get_Remote(VARIANT_BOOL* pVal) {
    const Hold hold = HoldQueue();
    return Out(pVal, remote_);
}

HRESULT WendrilObjet::get_Lockout(VARIANT_BOOL* pVal) {
    const Hold hold = HoldQueue();
    return Out(pVal, lockout_);
}

HRESULT WendrilObjet::get_Description(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    const Hold hold = HoldQueue();
    *pVal = description_.Copy();
    return *pVal || !description_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT WendrilObjet::GetStatusBytes(BYTE* IEEE488_Stb, BYTE* IEEE488_Sre) {
    // Both pointers are tested before either is written, and both bytes are read under one lock,
    // so the pair comes from a single StatusBytes call.
    if (!IEEE488_Stb || !IEEE488_Sre) return E_POINTER;
    const Hold hold = HoldQueue();
    *IEEE488_Stb = stb_;
    *IEEE488_Sre = sre_;
    return S_OK;
}

HRESULT WendrilObjet::GetEventStatus(BYTE* IEEE488_Esr, BYTE* IEEE488_Ese) {
    if (!IEEE488_Esr || !IEEE488_Ese) return E_POINTER;
    const Hold hold = HoldQueue();
    *IEEE488_Esr = esr_;
    *IEEE488_Ese = ese_;
    return S_OK;
}

// ---- IWendrilObjectAdmin --------------------------------------------------------

HRESULT WendrilObjet::get_AutostartMonitoring(VARIANT_BOOL* pVal) {
    const Hold hold = HoldQueue();
    return Out(pVal, autostart_);
}

HRESULT WendrilObjet::put_AutostartMonitoring(VARIANT_BOOL newVal) {
    const Hold hold = HoldQueue();
    // The same field answers get_Autostart.
    autostart_ = newVal;
    return S_OK;
}

HRESULT WendrilObjet::DisplayMonitor() { return S_OK; }

// ---- IWendrilMessageEnds --------------------------------------------------------

HRESULT WendrilObjet::WatchEnds(ULONGLONG* ends) {
    if (!ends) return E_POINTER;
    // Registered before the count is read, so an end told in between is already part of *ends. A
    // caller given 7 waits for 8 to get the next end. The null test comes first so that a failed
    // call leaves no watcher behind.
    hub_->Watch();
    *ends = hub_->EndsTold();
    return S_OK;
}

HRESULT WendrilObjet::UnwatchEnds() { return hub_->Unwatch() ? S_OK : E_UNEXPECTED; }

HRESULT WendrilObjet::WaitForEnds(ULONGLONG count, DWORD boundMs, ULONGLONG* ends) {
    if (!ends) return E_POINTER;
    std::uint64_t told = 0;
    // The object lock is not taken: holding it through the wait would block the executive's calls.
    // count is a total, not a number of further ends: waiting for 8 when only 7 come within the
    // bound gives S_FALSE with 7 in *ends.
    const bool reached = hub_->WaitForEnds(count, std::chrono::milliseconds(boundMs), &told);
    *ends = told;
    return reached ? S_OK : S_FALSE;
}

}  // namespace quor::remote
