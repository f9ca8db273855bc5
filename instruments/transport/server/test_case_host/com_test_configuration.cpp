/*
 * Gives a client COM access to a whole test by joining two objects: the test node, which carries
 * out the tree operations, and the bound DbTestConfig record, which holds the name, the
 * description and the modes. Calls that read or change the test run inside Frame, check their
 * objects first, and hold a database key while they work on the node or record. In the other
 * direction, SetTestNode registers this object as an observer, and Update turns the node's notices
 * into client events and passes the rest to the base class. The node pointer is atomic and may be
 * null, so users load it once into a local and test that.
 */
#include "instruments/transport/server/test_case_host/com_test_configuration.h"

#include <array>
#include <list>
#include <memory>
#include <new>
#include <string>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/member_property.h"
#include "instruments/transport/test_case/db_test_config.h"
#include "instruments/transport/test_model/tm_event_id.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace quor::transport {
namespace {

// The events of the tree's change kinds 0, 1 and 2.
constexpr std::array<DISPID, 3> kNodeEvents{ITestConfigurationEvents::DISPID_NodeAdded,
                                            ITestConfigurationEvents::DISPID_NodeRemoved,
                                            ITestConfigurationEvents::DISPID_NodeChanged};

// A saved test or report fits in this, with its terminating zero.
constexpr std::uint32_t kTreeBufferSize = 5'000'000;

// Throws instead of returning a code, so lambdas with no return value can use it too. It must come
// before the first write through the pointer.
void RequireOut(const void* out) {
    if (!out) ComInstrumentErrorInfo::Throw(E_POINTER);
}

// The client's text in the ANSI code page, cut to `length` bytes.
std::string ClientText(BSTR text, LONG length) {
    // Conversion comes before the cut, so `length` counts ANSI bytes, not wide characters. With a
    // length of 8, "Testing 123" becomes "Testing "; a shorter text is passed on whole, since
    // substr stops at its end.
    return WideToAnsi(quor::com::bstr_view(text)).substr(0, static_cast<std::size_t>(length));
}

// A one-dimensional byte array holding `size` bytes of `text`.
HRESULT ByteArray(const char* text, std::uint32_t size, SAFEARRAY** out) {
    // The array belongs to this function until the last step. `*out` is written only on success,
    // and from then on the caller must destroy the array.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
    if (!array) return E_OUTOFMEMORY;
    void* data = nullptr;
    HRESULT result = SafeArrayAccessData(array, &data);
    if (SUCCEEDED(result)) {
        std::copy(text, text + size, static_cast<char*>(data));
        result = SafeArrayUnaccessData(array);
    }
    // Reached after a failed lock and after a failed unlock alike; in both cases the array is
    // destroyed here and `*out` stays as it was.
    if (FAILED(result)) {
        SafeArrayDestroy(array);
        return result;
    }
    *out = array;
    return S_OK;
}

}  // namespace

// Sends one tree change to the connected sinks, or nothing when no node is set. The cast to T
// works only if T derives from this proxy and has GetTestNode.
template <class T>
void CProxyITestConfigurationEvents<T>::Fire_NodeEvent(DISPID id, const TmEventId& event) {
    TmTestServices* node = static_cast<T&>(*this).GetTestNode();
    if (!node) return;
    for (const CComPtr<IUnknown>& sink : this->Point().sinks()) {
        CComPtr<ITestTreeNodeDataPathList> list;
        // A sink whose list cannot be made misses this event, and the loop goes on with the next
        // one.
        if (FAILED(node->CreateDataPathList(event.GetDataPaths(), &list.p))) continue;
        quor::com::fire(static_cast<IDispatch*>(sink.p), id, static_cast<IDispatch*>(list.p),
                        static_cast<LONG>(event.GetLayerName()));
    }
}

// The member is defined in this source file, not in the header, so this instantiation is what
// other translation units link against. Another T would need a line of its own here.
template class CProxyITestConfigurationEvents<ComTestConfiguration>;

HRESULT ComTestConfiguration::FinalConstruct() {
    test_node_ = nullptr;
    return ComBaseConfiguration::FinalConstruct();
}

// Detaches from the node before the base class tears down, so the node's subject no longer has
// this object registered by then.
void ComTestConfiguration::FinalRelease() {
    SetTestNode(nullptr);
    ComBaseConfiguration::FinalRelease();
}

// Moves the observation from one node to another. The lock keeps two callers from mixing their
// steps and leaving a stale registration; readers do not take it and just load the atomic. The old
// node is unregistered before the new one is registered, so setting the same node again ends with
// one registration, and null only detaches.
void ComTestConfiguration::SetTestNode(TmTestServices* node) {
    std::lock_guard<std::mutex> hold(node_lock_);
    if (TmTestServices* observed = test_node_.exchange(node)) observed->GetSubject().Unregister(this);
    if (node) node->GetSubject().Register(this, kComObserverType);
}

void ComTestConfiguration::Update(Subject* subject, Argument* argument) {
    TmTestServices* node = test_node_;
    // A notice from the node ends here even if it fires nothing, so the base class never gets one
    // from the current node.
    if (node && subject == &node->GetSubject()) {
        const auto* event = dynamic_cast<const TmEventId*>(argument);
        // The kind is a signed index into kNodeEvents, so both ends are tested before the table is
        // read: 1 fires DISPID_NodeRemoved, while -1 and 3 are dropped.
        if (event && event->GetKind() >= 0 && event->GetKind() < static_cast<std::int32_t>(kNodeEvents.size()))
            Fire_NodeEvent(kNodeEvents[static_cast<std::size_t>(event->GetKind())], *event);
        return;
    }
    ComBaseConfiguration::Update(subject, argument);
}

// Loads the pointer once, so the null test and the returned reference concern the same node even
// if SetTestNode runs in between.
TmTestServices& ComTestConfiguration::RequireTestNode() const {
    TmTestServices* node = test_node_;
    if (!node) ComInstrumentErrorInfo::Throw(E_POINTER);
    return *node;
}

DbTestConfig& ComTestConfiguration::RequireRecord() const { return *RequireDbObjectAs<DbTestConfig>(); }

HRESULT ComTestConfiguration::GetMemberMaxValue(BSTR memberId, VARIANT* value) {
    const std::string name = WideToAnsi(quor::com::bstr_view(memberId));
    // Zero marks a member without a limit of its own. Such a member, and also a null `value`, goes
    // to the base class; TestName gives 8 and TestDescription 64.
    const LONG length = name == "TestName" ? kTestNameLength : name == "TestDescription" ? kTestDescriptionLength : 0;
    if (!length || !value) return ComBaseConfiguration::GetMemberMaxValue(memberId, value);
    return Frame(ITestConfiguration::iid, [&] {
        // Called for its check alone: the limit is a constant and nothing is read from the record.
        RequireRecord();
        value->vt = VT_I4;
        value->lVal = length;
    });
}

HRESULT ComTestConfiguration::GetAvailableTestModes(ITestModeList** modes) {
    return Frame(ITestConfiguration::iid, [&]() -> HRESULT {
        RequireOut(modes);
        *modes = nullptr;
        TmTestServices& node = RequireTestNode();
        DbAccessKey key(node.GetDbManager());
        std::list<LONG> available;
        if (node.GetAvailableTestModes(available) != 0) ComInstrumentErrorInfo::Throw(E_POINTER);
        CComPtr<ComTestModeList> list;
        const HRESULT made = ComTestModeList::CreateInstance(&list.p);
        if (FAILED(made)) return made;
        // The list is filled before it is detached into `*modes`, so an earlier failure leaves the
        // client a null pointer and CComPtr releases the list.
        list->AddValues(available);
        *modes = list.Detach();
        return S_OK;
    });
}

HRESULT ComTestConfiguration::GetAvailableClockModes(IClockModeList** modes) {
    return Frame(ITestConfiguration::iid, [&]() -> HRESULT {
        RequireOut(modes);
        *modes = nullptr;
        DbTestConfig& record = RequireRecord();
        DbObjectKey key(&record);
        const auto& valid = record.GetClockMode().GetValidValues();
        CComPtr<ComClockModeList> list;
        const HRESULT made = ComClockModeList::CreateInstance(&list.p);
        if (FAILED(made)) return made;
        // Copied into a set of BYTE, which also leaves the values in ascending order and without
        // duplicates.
        list->AddValues(std::set<BYTE>(valid.begin(), valid.end()));
        *modes = list.Detach();
        return S_OK;
    });
}

// Saving and reporting share this and differ only in the node method passed as `write`. The text
// goes through a scratch buffer because its length is known only once it has been written.
HRESULT ComTestConfiguration::WriteTree(TreeWrite write, SAFEARRAY** out) {
    return Frame(ITestConfiguration::iid, [&]() -> HRESULT {
        TmTestServices& node = RequireTestNode();
        RequireOut(out);
        DbTestConfig& record = RequireRecord();
        // With nothrow a failed allocation gives null instead of an exception, and the trailing
        // parentheses zero the whole buffer.
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[kTreeBufferSize]());
        if (!buffer) return E_OUTOFMEMORY;
        // The stream is offered 4,999,999 of the 5,000,000 bytes, which keeps the last one as the
        // terminating zero.
        DbTextStream stream(buffer.get(), kTreeBufferSize - 1);
        {
            // The key covers only the writing. The copy into the array reads a private buffer and
            // needs no key.
            DbObjectKey key(&record);
            if ((node.*write)(stream, 2, 0) != 0) ComInstrumentErrorInfo::Throw(E_POINTER);
        }
        return ByteArray(buffer.get(), stream.GetSize(), out);
    });
}

HRESULT ComTestConfiguration::SerializeToDataModel(SAFEARRAY** savedTest) {
    return WriteTree(&TmTestServices::Save, savedTest);
}

HRESULT ComTestConfiguration::GenerateReportData(SAFEARRAY** reportData) {
    return WriteTree(&TmTestServices::WriteDescription, reportData);
}

// Only a one-dimensional byte array is read, and only within its elements.
HRESULT ComTestConfiguration::RestoreFromDataModel(SAFEARRAY* savedTest) {
    return Frame(ITestConfiguration::iid, [&]() -> HRESULT {
        TmTestServices& node = RequireTestNode();
        // Null means nothing to restore and succeeds, but only once a node is known to be set.
        if (!savedTest) return S_OK;
        DbTestConfig& record = RequireRecord();
        VARTYPE type = VT_EMPTY;
        // Shape and type are settled before the data is touched. Signed and unsigned bytes both
        // pass; a VT_I2 array fails on its element size of 2, and a two-dimensional byte array on
        // its dimension count.
        if (SafeArrayGetDim(savedTest) != 1 || SafeArrayGetElemsize(savedTest) != 1 ||
            FAILED(SafeArrayGetVartype(savedTest, &type)) || (type != VT_UI1 && type != VT_I1))
            return E_INVALIDARG;
        void* data = nullptr;
        const HRESULT accessed = SafeArrayAccessData(savedTest, &data);
        if (FAILED(accessed)) return accessed;
        // Unlocks the array on every way out, including the throw below. It is created only after
        // the access succeeded, so it never unlocks an array that was not locked.
        struct Unaccess {
            SAFEARRAY* array;
            ~Unaccess() { SafeArrayUnaccessData(array); }
        } unaccess{savedTest};
        // Elements are one byte wide, so the element count of the single dimension is also the
        // size in bytes.
        DbTextStream stream(data, savedTest->rgsabound[0].cElements);
        DbObjectKey key(&record);
        if (node.Restore(stream, 2, 0) != 0) ComInstrumentErrorInfo::Throw(E_POINTER);
        return S_OK;
    });
}

// Runs a tree request in two steps under one key: the node handles it, then the record method
// passed as `count` registers it. A nonzero answer from the node throws E_POINTER before the
// second step.
HRESULT ComTestConfiguration::CountedRequest(int request, bool (DbTestConfig::*count)(DbSendFailure*)) {
    return Frame(ITestConfiguration::iid, [&] {
        TmTestServices& node = RequireTestNode();
        DbTestConfig& record = RequireRecord();
        DbObjectKey key(&record);
        // What the node refuses is not counted: the module would mount what
        // this side did not.
        if (node.HandleTestRequest(request) != 0) ComInstrumentErrorInfo::Throw(E_POINTER);
        // A false result counts as an error only if the reason is something other than Unwatched;
        // with Unwatched the call still succeeds.
        DbSendFailure why = DbSendFailure::None;
        if (!(record.*count)(&why) && why != DbSendFailure::Unwatched) ThrowUpdateNotSent(why);
    });
}

HRESULT ComTestConfiguration::Mount() {
    return CountedRequest(TmTestServices::RequestMount, &DbTestConfig::RequestMount);
}

HRESULT ComTestConfiguration::Clear() {
    return CountedRequest(TmTestServices::RequestClear, &DbTestConfig::RequestUnmount);
}

// The node gets a request code of its own, while the record gets the same RequestUnmount as in
// Clear.
HRESULT ComTestConfiguration::ConfigureTestTree() {
    return CountedRequest(TmTestServices::RequestConfigure, &DbTestConfig::RequestUnmount);
}

HRESULT ComTestConfiguration::get_TestMode(ETestMode* mode) {
    return Frame(ITestConfiguration::iid, [&] {
        TmTestServices& node = RequireTestNode();
        RequireOut(mode);
        // The mode is read from the node, not the record, so this works without a bound record and
        // takes its key from the node's manager.
        DbAccessKey key(node.GetDbManager());
        *mode = static_cast<ETestMode>(node.GetNodeType());
    });
}

// The record's member must take the mode before the node is asked, so
// that a refusal changes neither.
HRESULT ComTestConfiguration::put_TestMode(ETestMode mode) {
    return Frame(ITestConfiguration::iid, [&] {
        TmTestServices& node = RequireTestNode();
        DbAccessKey key(node.GetDbManager());
        // A plain cast instead of RequireRecord: with no DbTestConfig bound, the node alone is
        // switched and the record steps are skipped.
        auto* record = dynamic_cast<DbTestConfig*>(GetDbObject());
        if (record) record->TestMode().Validate(static_cast<unsigned char>(mode));
        // The record is written only after the node has accepted the mode; a nonzero answer throws
        // before that.
        if (node.SetTestMode(mode) != 0) ComInstrumentErrorInfo::Throw(E_FAIL);
        DbSendFailure why = DbSendFailure::None;
        if (record && !record->SetTestMode(static_cast<unsigned char>(mode), &why) && why != DbSendFailure::Unwatched)
            ThrowUpdateNotSent(why);
    });
}

HRESULT ComTestConfiguration::get_ClockMode(EClockMode* mode) {
    return Frame(ITestConfiguration::iid, [&] {
        RequireOut(mode);
        DbTestConfig& record = RequireRecord();
        DbObjectKey key(&record);
        *mode = static_cast<EClockMode>(record.GetClockMode().GetValue());
    });
}

// Values outside a byte are refused as they came, not wrapped into the list.
HRESULT ComTestConfiguration::put_ClockMode(EClockMode mode) {
    return Frame(ITestConfiguration::iid, [&] {
        DbTestConfig& record = RequireRecord();
        DbObjectKey key(&record);
        // The range is tested before the cast to unsigned char, where 256 would become 0 and 257
        // would become 1.
        if (mode < 0 || mode > 0xFF) throw ExceptionInvalidArgumentError("Invalid value", "ComTestConfiguration", __LINE__);
        DbSendFailure why = DbSendFailure::None;
        if (!record.SetClockMode(static_cast<unsigned char>(mode), &why) && why != DbSendFailure::Unwatched)
            ThrowUpdateNotSent(why);
    });
}

HRESULT ComTestConfiguration::GetText(BSTR* out, std::string (DbTestConfig::*get)()) {
    return Frame(ITestConfiguration::iid, [&] {
        RequireOut(out);
        DbTestConfig& record = RequireRecord();
        DbObjectKey key(&record);
        const std::u16string text = AnsiToWide((record.*get)());
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        // An empty text still gets a BSTR of length 0, so null can only mean that the allocation
        // failed. The client owns the string and frees it.
        if (!*out) ComInstrumentErrorInfo::Throw(E_OUTOFMEMORY);
    });
}

// A text that is too long is cut by ClientText before the record sees it, not refused.
HRESULT ComTestConfiguration::PutText(BSTR text, LONG length,
                                      bool (DbTestConfig::*set)(const std::string&, DbSendFailure*)) {
    return Frame(ITestConfiguration::iid, [&] {
        DbTestConfig& record = RequireRecord();
        DbObjectKey key(&record);
        DbSendFailure why = DbSendFailure::None;
        if (!(record.*set)(ClientText(text, length), &why) && why != DbSendFailure::Unwatched) ThrowUpdateNotSent(why);
    });
}

HRESULT ComTestConfiguration::get_TestName(BSTR* name) { return GetText(name, &DbTestConfig::GetTestName); }
HRESULT ComTestConfiguration::put_TestName(BSTR name) {
    return PutText(name, kTestNameLength, &DbTestConfig::SetTestName);
}
HRESULT ComTestConfiguration::get_TestDescription(BSTR* description) {
    return GetText(description, &DbTestConfig::GetTestDescription);
}
HRESULT ComTestConfiguration::put_TestDescription(BSTR description) {
    return PutText(description, kTestDescriptionLength, &DbTestConfig::SetTestDescription);
}

HRESULT ComTestConfiguration::get_RootTestTreeNode(ITestTreeNodeConfiguration** node) {
    return Frame(ITestConfiguration::iid, [&]() -> HRESULT {
        RequireOut(node);
        *node = nullptr;
        TmTestServices& test = RequireTestNode();
        DbAccessKey key(test.GetDbManager());
        // A null key text asks for the root; GetTestTreeNode makes the same call with a text.
        return test.CreateNodeConfiguration(nullptr, node);
    });
}

HRESULT ComTestConfiguration::GetTestTreeNode(BSTR interfaceKey, ITestTreeNodeConfiguration** node) {
    return Frame(ITestConfiguration::iid, [&]() -> HRESULT {
        RequireOut(node);
        *node = nullptr;
        TmTestServices& test = RequireTestNode();
        // Converted before the database key is taken, which keeps the locked part short. Its
        // address is passed on, so it must live until the call returns.
        const std::string key_text = WideToAnsi(quor::com::bstr_view(interfaceKey));
        DbAccessKey key(test.GetDbManager());
        return test.CreateNodeConfiguration(&key_text, node);
    });
}

}  // namespace quor::transport
