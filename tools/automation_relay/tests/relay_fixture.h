#pragma once
// What the relay's tests share: the relay object made through its class
// object in a multithreaded apartment, a sink that records what reaches it
// and may react, and byte-array VARIANTs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/tests/error_seen.h"
#include "tools/automation_relay/uvarin_object.h"

namespace relay_testing {

using Bytes = std::vector<BYTE>;

// A VT_ARRAY|`type` VARIANT holding `bytes` as elements of `element` (lower bound `lower`).
CComVariant byte_variant(const Bytes& bytes, VARTYPE type = VT_ARRAY | VT_UI1, VARTYPE element = VT_UI1,
                         LONG lower = 0);
// The bytes of a one-dimensional array, and its lower bound.
Bytes bytes_of(SAFEARRAY* array, LONG* lower = nullptr);

// The events that reached a sink, one word each ("command", "trigger", "clear").
class RecordingSink : public quor::com::ComObject<RecordingSink, UVARINLib::_IUvarinObjectEvents> {
public:
    std::function<HRESULT(const VARIANT&)> on_command;  // called inside CommandReceive
    std::vector<std::string> events;
    std::vector<Bytes> commands;
    std::vector<VARTYPE> command_types;
    std::vector<LONG> lower_bounds;

    HRESULT CommandReceive(VARIANT binaryCmd) override;
    HRESULT TerminateSend() override { return record("terminate"); }
    HRESULT Trigger() override { return record("trigger"); }
    HRESULT DeviceClear() override { return record("clear"); }
    HRESULT ByteRequest() override { return record("byte"); }

private:
    HRESULT record(const char* event) {
        events.push_back(event);
        return S_OK;
    }
};

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A reference to the live relay object through its class object.
    CComPtr<UVARINLib::IUvarinObject> create() const;
    // Connects `sink`; its cookie.
    DWORD advise(RecordingSink* sink) const;
    void unadvise(DWORD cookie) const;
    UVARINLib::EKvStatus status() const;
    std::string read_answer() const;
    HRESULT send(const char16_t* text) const;

    CComPtr<UVARINLib::IUvarinObject> relay_;
    CComPtr<UVARINLib::IUvarinObjectResponse> response_;
    CComPtr<RecordingSink> sink_;
};

using quor::com::testing::ErrorSeen;
using quor::com::testing::take_error;

}  // namespace relay_testing
