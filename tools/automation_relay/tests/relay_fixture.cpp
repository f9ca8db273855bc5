/*
 * Sets up and drives the relay for the tests. SetUp enters the apartment, makes the relay through
 * its class factory, then takes its response interface and makes a sink that is not yet connected.
 * A test connects sinks with advise, starts commands with send, plays the responder through
 * response_ and reads the outcome with status and read_answer.
 */
#include "tools/automation_relay/tests/relay_fixture.h"

#include <cstring>

#include "platform/win/text.h"

namespace relay_testing {

// The type word and the element type are set separately, so a test can make them disagree:
// VT_ARRAY | VT_I1 over VT_I2 elements gives two-byte items labelled as signed bytes. The returned
// variant owns the array.
CComVariant byte_variant(const Bytes& bytes, VARTYPE type, VARTYPE element, LONG lower) {
    SAFEARRAY* array = SafeArrayCreateVector(element, lower, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // Wider elements are left zero: only their width matters to the tests.
    if (!bytes.empty() && SafeArrayGetElemsize(array) == 1) std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    CComVariant value;
    value.vt = type;
    value.parray = array;
    return value;
}

Bytes bytes_of(SAFEARRAY* array, LONG* lower) {
    LONG low = 0;
    // These starting bounds give -1 - 0 + 1 = 0 bytes if the bound calls fail. An empty array from
    // lower bound 5 has upper bound 4 and also gives 0.
    LONG high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    if (lower) *lower = low;
    Bytes bytes(static_cast<std::size_t>(high - low + 1));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    if (!bytes.empty()) std::memcpy(bytes.data(), data, bytes.size());
    SafeArrayUnaccessData(array);
    return bytes;
}

// Everything is recorded before on_command runs, so a reaction that fails, throws or disconnects
// still leaves its command counted.
HRESULT RecordingSink::CommandReceive(VARIANT binaryCmd) {
    events.push_back("command");
    command_types.push_back(binaryCmd.vt);
    LONG lower = 0;
    commands.push_back(bytes_of(binaryCmd.parray, &lower));
    lower_bounds.push_back(lower);
    return on_command ? on_command(binaryCmd) : S_OK;
}

void RelayTest::SetUp() {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    relay_ = create();
    ASSERT_TRUE(relay_);
    ASSERT_EQ(relay_->QueryInterface(UVARINLib::IUvarinObjectResponse::iid, reinterpret_cast<void**>(&response_)),
              S_OK);
    ASSERT_EQ(RecordingSink::CreateInstance(&sink_.p), S_OK);
}

void RelayTest::TearDown() {
    // The interfaces are released by hand because the members' own destructors run only after
    // TearDown, when the apartment has already been left.
    response_.Release();
    relay_.Release();
    sink_.Release();
    CoUninitialize();
}

// A failed step is noted as a test failure and yields null, which SetUp's ASSERT_TRUE then stops
// on.
CComPtr<UVARINLib::IUvarinObject> RelayTest::create() const {
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(quor::com::GetClassObject<UvarinObject>(IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<UVARINLib::IUvarinObject> made;
    if (factory) {
        EXPECT_EQ(factory->CreateInstance(nullptr, UVARINLib::IUvarinObject::iid, reinterpret_cast<void**>(&made)),
                  S_OK);
    }
    return made;
}

DWORD RelayTest::advise(RecordingSink* sink) const {
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(relay_->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(UVARINLib::_IUvarinObjectEvents::iid, &point), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    return cookie;
}

void RelayTest::unadvise(DWORD cookie) const {
    CComPtr<IConnectionPointContainer> container;
    relay_->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container));
    CComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(UVARINLib::_IUvarinObjectEvents::iid, &point);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

UVARINLib::EKvStatus RelayTest::status() const {
    UVARINLib::EKvStatus status = UVARINLib::STATUS_SUCCESS;
    EXPECT_EQ(relay_->GetStatus(&status), S_OK);
    return status;
}

std::string RelayTest::read_answer() const {
    CComBSTR answer;
    EXPECT_EQ(relay_->ReadCommandAnswer(&answer), S_OK);
    return quor::win::to_utf8(quor::win::wide_view(answer.m_str));
}

// The text ends at its first NUL; a command with a NUL inside has to be built with
// SysAllocStringLen instead.
HRESULT RelayTest::send(const char16_t* text) const {
    CComBSTR command(text);
    return relay_->ExecuteAsyncCommand(command);
}

}  // namespace relay_testing
