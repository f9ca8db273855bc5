/*
 * Serves RS-232 settings from public fields, so that code which reads its port setup through the
 * COM interfaces can be tested without a real settings object. The getters and setters of those
 * settings go through `Give` and `Take`, and so work on the same values a test writes to the
 * fields directly. The object answers as both the RS-232 and the communication interface, with the
 * active type fixed to COMM_RS232. What the fake has no value for returns E_NOTIMPL.
 */
#pragma once
// A settings object with the RS-232 settings that the test sets (the
// defaults of the settings object: COM1, 8 data bits, no flow control,
// 115200 baud, one stop bit, no parity, EOS_CR_LF). `getter_failure` makes
// the parity getter fail with that HRESULT.
#include "platform/com/object.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote::testing {

class FakeRs232Settings
    : public quor::com::ComObject<FakeRs232Settings, LINDRELLib::IKvRs232Config, LINDRELLib::IKvCommConfig> {
public:
    static CComPtr<FakeRs232Settings> Create() {
        CComPtr<FakeRs232Settings> settings;
        FakeRs232Settings::CreateInstance(&settings);
        return settings;
    }

    HRESULT RestoreRs232Defaults() override { return E_NOTIMPL; }
    HRESULT get_ComPort(BYTE* v) override { return Give(port, v); }
    HRESULT put_ComPort(BYTE v) override { return Take(port, v); }
    HRESULT get_DataBits(BYTE* v) override { return Give(data_bits, v); }
    HRESULT put_DataBits(BYTE v) override { return Take(data_bits, v); }
    HRESULT get_FlowControlType(LINDRELLib::EFlowControlType* v) override { return Give(flow, v); }
    HRESULT put_FlowControlType(LINDRELLib::EFlowControlType v) override { return Take(flow, v); }
    HRESULT get_BaudRate(LINDRELLib::EBaudRate* v) override { return Give(baud, v); }
    HRESULT put_BaudRate(LINDRELLib::EBaudRate v) override { return Take(baud, v); }
    HRESULT get_StopBits(LINDRELLib::EStopBits* v) override { return Give(stop_bits, v); }
    HRESULT put_StopBits(LINDRELLib::EStopBits v) override { return Take(stop_bits, v); }
    // `getter_failure` is looked at first, so on a failure `*v` is left unwritten; a success code
    // there, even S_FALSE, leaves the getter working.
    HRESULT get_Parity(LINDRELLib::EParity* v) override {
        return FAILED(getter_failure) ? getter_failure : Give(parity, v);
    }
    HRESULT put_Parity(LINDRELLib::EParity v) override { return Take(parity, v); }
    HRESULT get_EosSequence(LINDRELLib::EEosSequence* v) override { return Give(eos, v); }
    HRESULT put_EosSequence(LINDRELLib::EEosSequence v) override { return Take(eos, v); }

    HRESULT RestoreCommDefaults() override { return E_NOTIMPL; }
    HRESULT get_ActiveType(LINDRELLib::ECommType* v) override { return Give(LINDRELLib::COMM_RS232, v); }
    HRESULT put_ActiveType(LINDRELLib::ECommType) override { return E_NOTIMPL; }
    HRESULT get_CommPriorityLevel(LINDRELLib::EThreadPriorityLevel*) override { return E_NOTIMPL; }
    HRESULT put_CommPriorityLevel(LINDRELLib::EThreadPriorityLevel) override { return E_NOTIMPL; }
    HRESULT get_CommDescription(BSTR*) override { return E_NOTIMPL; }
    // `Give` deduces its type from both arguments, so the constant is made a VARIANT_BOOL to match
    // the pointer exactly.
    HRESULT get_AutoStart(VARIANT_BOOL* v) override { return Give(VARIANT_BOOL{VARIANT_TRUE}, v); }
    HRESULT put_AutoStart(VARIANT_BOOL) override { return E_NOTIMPL; }

    BYTE port = 1;
    BYTE data_bits = 8;
    LINDRELLib::EFlowControlType flow = LINDRELLib::FLOW_CONTROL_NONE;
    LINDRELLib::EBaudRate baud = LINDRELLib::BAUD_RATE_115200;
    LINDRELLib::EStopBits stop_bits = LINDRELLib::STOP_BITS_ONE;
    LINDRELLib::EParity parity = LINDRELLib::NONE_PARITY;
    LINDRELLib::EEosSequence eos = LINDRELLib::EOS_CR_LF;
    HRESULT getter_failure = S_OK;

private:
    // A null `out` gives E_POINTER and nothing is written.
    template <class T>
    static HRESULT Give(T value, T* out) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    // Stores the value without a range check, so a test can also set one that the code it tests
    // has to refuse.
    template <class T>
    static HRESULT Take(T& field, T value) {
        field = value;
        return S_OK;
    }
};

}  // namespace quor::remote::testing
