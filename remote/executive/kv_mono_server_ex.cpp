/*
 * Keeps the settings of one server entry and connects it to, or lets go of, the instrument object
 * behind it. The InternalSet members and the property puts only store values. PerformStartup
 * decides from them whether to start, and Bind turns the logical index into a physical address
 * through the module broker and binds the instrument by display name. The resulting dispatch
 * pointer is handed out by get_DispatchObject and dropped by ReleaseServerInstance. The stored
 * state is guarded by lock_, which must allow re-entry by the same thread, because put_ActiveState
 * calls PerformStartup and ReleaseServerInstance while holding it.
 */
#include "remote/executive/kv_mono_server_ex.h"

#include <cstdio>

#include "ErrorHandling/Common/com_support.h"
#include "ErrorHandling/Common/contract.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/moniker.h"
#include "remote/parser/central_log_trace.h"

using MorvaneLib::IKvServerEx;
using MorvaneLib::IKvServerSetup;

namespace quor::remote {
namespace {

constexpr const char16_t* kProgId = u"QUOR.Morvane.KvMonoServerEx.1";
// The display name buffer: 255 wide characters and the terminator.
constexpr size_t kDisplayNameCapacity = 256;

// The frame of one member: its comment, its unexpected sentence, its interface.
#define KV_ENTRY_FRAME(comment, unexpected, iface) \
    ::QuorError::ComMethod { comment, unexpected, iface::iid, kProgId, __FILE__, __LINE__ }
// The messages are joined from adjacent literals, so `member` must be a string literal:
// "get_ClassId" gives "Error in KvMonoServerEx::get_ClassId().". As these are macros, __LINE__ is
// that of the member using them; a shared function would report its own line.
#define KV_ENTRY_METHOD(member, iface)                                                                 \
    KV_ENTRY_FRAME("Error in KvMonoServerEx::" member "().", "UNEXPECTED in CKvMonoServerEx::" member "().", \
                   iface)

// A null BSTR counts as an empty string. The length comes from the BSTR rather than from a
// terminator, so embedded null characters are kept.
std::u16string Text(const CComBSTR& value) {
    return value.m_str ? std::u16string(value.m_str, value.Length()) : std::u16string();
}

// The caller receives a copy of its own and has to free it. The null check needs a surrounding
// RunComMethod frame to turn its failure into the HRESULT the client sees.
HRESULT CopyOut(const CComBSTR& value, BSTR* out) {
    DBC_CHECK_TEXT(out != nullptr, E_POINTER, "pVal != NULL");
    *out = value.Copy();  // no memory: S_OK with a null string
    return S_OK;
}

// T is deduced from both arguments, so value and target must have exactly the same type; this is
// why get_CanBeRemoved spells out VARIANT_BOOL{VARIANT_FALSE}.
template <class T>
HRESULT ValueOut(T value, T* out) {
    DBC_CHECK_TEXT(out != nullptr, E_POINTER, "pVal != NULL");
    *out = value;
    return S_OK;
}

}  // namespace

// An entry that is still active lets go of its instrument here. Exceptions end in this method,
// since the object is going away and no frame is left to report them.
void CKvMonoServerEx::FinalRelease() {
    try {
        ReleaseServerInstance();
    } catch (...) {
    }
}

HRESULT CKvMonoServerEx::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IKvServerEx::iid ? S_OK : S_FALSE;
}

HRESULT CKvMonoServerEx::get_ClassId(BSTR* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_ClassId", IKvServerEx), [&] { return CopyOut(class_id_, value); });
}

HRESULT CKvMonoServerEx::get_LogicalIndex(LONG* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_LogicalIndex", IKvServerEx),
                                   [&] { return ValueOut(logical_index_, value); });
}

// Only stores the index. Bind reads it at the next start, so an instrument that is already active
// stays bound to the address it was started with.
HRESULT CKvMonoServerEx::put_LogicalIndex(LONG value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("put_LogicalIndex", IKvServerEx), [&] {
        logical_index_ = value;
        CentralLogMessageFmt(TraceLevel().load(), 1, "KvMonoServerEx::put_LogicalIndex(): %d", static_cast<int>(value));
    });
}

HRESULT CKvMonoServerEx::get_DefinedName(BSTR* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_DefinedName", IKvServerEx),
                                   [&] { return CopyOut(defined_name_, value); });
}

// The name also steers the start: when it equals kFakeInstrumentName, PerformStartup skips Bind
// and uses whatever put_FakeDispatch stored. Null is refused, but an empty BSTR passes.
HRESULT CKvMonoServerEx::put_DefinedName(BSTR value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_FRAME("Error in KvMonoServerEx::put_DefinedName.",
                                                  "UNEXPECTED in CKvMonoServerEx::put_DefinedName().", IKvServerEx),
                                   [&] {
                                       DBC_CHECK_TEXT(value != nullptr, E_POINTER, "newVal != NULL");
                                       defined_name_ = value;
                                       CentralLogMessageFmt(TraceLevel().load(), 1, "KvMonoServerEx::put_DefinedName %s",
                                                            quor::com::to_utf8(value).c_str());
                                   });
}

HRESULT CKvMonoServerEx::get_AutoStart(VARIANT_BOOL* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_FRAME("Error in KvMonoServerEx::get_AutoStart.",
                                                  "UNEXPECTED in CKvMonoServerEx::get_AutoStart().", IKvServerEx),
                                   [&] { return ValueOut(auto_start_, value); });
}

// Starts nothing by itself; it only lets a later PerformStartup go ahead without an explicit
// request.
HRESULT CKvMonoServerEx::put_AutoStart(VARIANT_BOOL value) {
    std::lock_guard guard(lock_);
    auto_start_ = value;
    return S_OK;
}

// Reports what the last start or release recorded; the instrument itself is not asked.
HRESULT CKvMonoServerEx::get_ActiveState(VARIANT_BOOL* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_ActiveState", IKvServerEx),
                                   [&] { return ValueOut(active_state_, value); });
}

HRESULT CKvMonoServerEx::put_ActiveState(VARIANT_BOOL value) {
    std::lock_guard guard(lock_);
    // Withdraws the start request on each way out, failures included, so that it counts for this
    // call only and a later direct PerformStartup depends on auto_start_ again. Being declared
    // after the guard, it is destroyed first and so clears the flag while the lock is still held.
    struct ClearRequest {
        VARIANT_BOOL& flag;
        ~ClearRequest() { flag = VARIANT_FALSE; }
    } clear_request{start_requested_};
    return QuorError::RunComMethod(KV_ENTRY_METHOD("put_ActiveState", IKvServerEx), [&] {
        if (value == VARIANT_TRUE) {
            // Must be set before the call below: with auto_start_ off, PerformStartup would
            // otherwise return S_FALSE and start nothing.
            start_requested_ = VARIANT_TRUE;
            DBC_CHECK_HRESULT_TEXT(static_cast<IKvServerSetup*>(this)->PerformStartup(), "PerformStartup()");
        } else {
            DBC_CHECK_HRESULT_TEXT(ReleaseServerInstance(), "ReleaseServerInstance()");
        }
    });
}

HRESULT CKvMonoServerEx::get_ServerType(LONG* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_ServerType", IKvServerEx),
                                   [&] { return ValueOut(server_type_, value); });
}

HRESULT CKvMonoServerEx::get_CanBeRemoved(VARIANT_BOOL* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_CanBeRemoved", IKvServerEx),
                                   [&] { return ValueOut(VARIANT_BOOL{VARIANT_FALSE}, value); });
}

HRESULT CKvMonoServerEx::get_Identifier(LONG* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_Identifier", IKvServerEx),
                                   [&] { return ValueOut(identifier_, value); });
}

HRESULT CKvMonoServerEx::get_Available(VARIANT_BOOL* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_Available", IKvServerEx),
                                   [&] { return ValueOut(available_, value); });
}

HRESULT CKvMonoServerEx::get_OriginalName(BSTR* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_OriginalName", IKvServerEx),
                                   [&] { return CopyOut(original_name_, value); });
}

// Supplies the object a fake instrument hands out. Put it before the start, and again after an
// active entry was released, since the release drops it.
HRESULT CKvMonoServerEx::put_FakeDispatch(IDispatch* value) {
    std::lock_guard guard(lock_);
    m_pIDispatch = value;
    return S_OK;
}

HRESULT CKvMonoServerEx::get_UserGivenName(BSTR* value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_UserGivenName", IKvServerEx),
                                   [&] { return CopyOut(user_given_name_, value); });
}

// Unlike the defined name, this one plays no part in PerformStartup or Bind.
HRESULT CKvMonoServerEx::put_UserGivenName(BSTR value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_FRAME("Error in KvMonoServerEx::put_UserGivenName.",
                                                  "UNEXPECTED in CKvMonoServerEx::put_UserGivenName().", IKvServerEx),
                                   [&] {
                                       DBC_CHECK_TEXT(value != nullptr, E_POINTER, "newVal != NULL");
                                       user_given_name_ = value;
                                       CentralLogMessageFmt(TraceLevel().load(), 1,
                                                            "KvMonoServerEx::put_UserGivenName %s",
                                                            quor::com::to_utf8(value).c_str());
                                   });
}

// The caller holds lock_ and provides the RunComMethod frame, because failures leave here as
// exceptions. m_pIDispatch is assigned last, so a failure at an earlier step leaves it as it was.
void CKvMonoServerEx::Bind() {
    CComPtr<IUnknown> unknown;
    DBC_CHECK_HRESULT_TEXT(CoCreateInstance(ModuleBroker::clsid, nullptr, CLSCTX_ALL, IUnknown::iid,
                                            reinterpret_cast<void**>(&unknown)),
                           "pBroker.CreateInstance( __uuidof(ModuleBroker) )");
    // Brings the broker into the running state before it is asked for its interface, which matters
    // when it lives in a server of its own.
    DBC_CHECK_HRESULT_TEXT(OleRun(unknown), "pBroker.CreateInstance( __uuidof(ModuleBroker) )");
    CComPtr<IModuleBroker> pBroker;
    unknown->QueryInterface(IModuleBroker::iid, reinterpret_cast<void**>(&pBroker));
    // Stands in for the unchecked result of QueryInterface: a broker without the interface leaves
    // the pointer null and is reported as E_POINTER.
    DBC_CHECK(pBroker != nullptr, E_POINTER);

    // The broker's own failures are COM errors, not the library's.
    HRESULT hr = pBroker->SelectModule(logical_index_);
    if (FAILED(hr)) _com_issue_error(hr);
    CComBSTR address;
    hr = pBroker->get_PhysicalAddress(&address);
    if (FAILED(hr)) _com_issue_error(hr);
    const std::string address_text = quor::com::to_utf8(address.m_str);
    CentralLogMessageFmt(TraceLevel().load(), 1, "KvMonoServerEx instrument at physical address: %s",
                         address_text.c_str());

    // A name too long for the display-name buffer refuses the start.
    const std::u16string name = u"QUOR.instrument:addr(" + Text(address) + u"!" + Text(class_id_) + u"):";
    // The fixed parts take 24 characters (21 before the address, the "!" and the closing "):"), so
    // address and class id may have 231 together to reach the limit of 255. With a class id of 38
    // characters, that leaves 193 for the address.
    DBC_CHECK_TEXT(name.size() < kDisplayNameCapacity, E_INVALIDARG, "szDisplayName fits its buffer");
    CComPtr<IDispatch> bound;
    DBC_CHECK_HRESULT_TEXT(CoGetObject(name.c_str(), nullptr, IDispatch::iid, reinterpret_cast<void**>(&bound)),
                           "::CoGetObject( szDisplayName, NULL, __uuidof(IDispatch), (void **)&m_pIDispatch )");
    m_pIDispatch = bound;
}

// Returns S_FALSE, a success code, when there is nothing to do: the entry is unavailable, already
// active, or neither set to start automatically nor requested. A second call on an active entry
// therefore does not bind again.
HRESULT CKvMonoServerEx::PerformStartup() {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_FRAME("Error in KvMonoServerEx::PerformStartup().",
                                                  "UNEXPECTED in KvMonoServerEx::PerformStartup().", IKvServerSetup),
                                   [&]() -> HRESULT {
                                       // For example, an available, inactive entry with
                                       // auto_start_ off is skipped when this is called directly,
                                       // but starts through put_ActiveState(VARIANT_TRUE), which
                                       // has set start_requested_.
                                       const bool wanted = auto_start_ == VARIANT_TRUE || start_requested_ == VARIANT_TRUE;
                                       if (available_ != VARIANT_TRUE || active_state_ != VARIANT_FALSE || !wanted)
                                           return S_FALSE;
                                       if (!(defined_name_ == kFakeInstrumentName)) Bind();
                                       // Reached only once Bind has succeeded or was skipped;
                                       // after a failed Bind the entry stays inactive and can be
                                       // started again.
                                       active_state_ = VARIANT_TRUE;
                                       return S_OK;
                                   });
}

HRESULT CKvMonoServerEx::ResetLocalProperties() { return S_OK; }

// The caller gets its own reference. Before a start, or after a release, there is normally no
// object to copy, and the last check reports that as E_POINTER instead of handing out null with
// success.
HRESULT CKvMonoServerEx::get_DispatchObject(IDispatch** value) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("get_DispatchObject", IKvServerSetup), [&] {
        DBC_CHECK_TEXT(value != nullptr, E_INVALIDARG, "pVal != NULL");
        DBC_CHECK_HRESULT_TEXT(m_pIDispatch.CopyTo(value), "m_pIDispatch.CopyTo( pVal )");
        DBC_CHECK_TEXT(*value != nullptr, E_POINTER, "*pVal != NULL");
    });
}

// The executive's local properties live in its command maps, not here.
HRESULT CKvMonoServerEx::get_LocalProperty(LONG, LONG*) { return S_OK; }
HRESULT CKvMonoServerEx::put_LocalProperty(LONG, LONG) { return S_OK; }

// The text goes unchanged into the display name that Bind builds, so it has to be set before the
// start that should use it.
HRESULT CKvMonoServerEx::InternalSetClassId(BSTR class_id) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("InternalSetClassId", IUnknown), [&] {
        DBC_CHECK_TEXT(class_id != nullptr, E_POINTER, "bstrClsid != NULL");
        class_id_ = class_id;
    });
}

HRESULT CKvMonoServerEx::InternalSetOriginalName(BSTR name) {
    std::lock_guard guard(lock_);
    return QuorError::RunComMethod(KV_ENTRY_METHOD("InternalSetOriginalName", IUnknown), [&] {
        DBC_CHECK_TEXT(name != nullptr, E_POINTER, "bstrName != NULL");
        original_name_ = name;
    });
}

HRESULT CKvMonoServerEx::InternalSetIdentifier(LONG identifier) {
    std::lock_guard guard(lock_);
    identifier_ = identifier;
    return S_OK;
}

// Only gates the next start; clearing it does not release an instrument that is already active.
HRESULT CKvMonoServerEx::InternalSetAvailable(VARIANT_BOOL available) {
    std::lock_guard guard(lock_);
    available_ = available;
    return S_OK;
}

HRESULT CKvMonoServerEx::InternalSetServerType(LONG type) {
    std::lock_guard guard(lock_);
    server_type_ = type;
    return S_OK;
}

// Can be called repeatedly: an inactive entry is left alone and still gives S_OK. That also keeps
// a dispatch object put for a fake instrument that has not been started yet.
HRESULT CKvMonoServerEx::ReleaseServerInstance() {
    std::lock_guard guard(lock_);
    if (active_state_ == VARIANT_TRUE) {
        m_pIDispatch.Release();
        active_state_ = VARIANT_FALSE;
    }
    return S_OK;
}

}  // namespace quor::remote
