#pragma once
// A channel for tests: the channel base with a transport that the test is.
// It records its transport operations (service requests, open, close, return
// to local) in order; the test feeds bytes with Feed and reads the output
// with TakeOutput. `open_result` is what its Open returns.
//
// RecordingOwner is a message-exchange control that records what a channel
// reports to it, for tests of channels without the executive.
#include <mutex>
#include <string>
#include <vector>

#include "remote/exchange/kv4882_comm_exch.h"

namespace quor::remote::testing {

class LoopbackChannel : public CKv4882CommExch {
public:
    void RequestService() override { Record("RequestService"); }
    void CancelServiceRequest() override { Record("CancelServiceRequest"); }
    void ReturnToLocal() override {
        Record("ReturnToLocal");
        CKv4882CommExch::ReturnToLocal();
    }
    HRESULT Open() override {
        Record("Open");
        return open_result;
    }
    void Close() override { Record("Close"); }
    void ClearInput() override {
        Record("ClearInput");
        CKv4882CommExch::ClearInput();
    }
    void ClearOutput() override {
        Record("ClearOutput");
        CKv4882CommExch::ClearOutput();
    }

    void Feed(const std::string& bytes, bool end = false) {
        ReceiveBytes(static_cast<ULONG>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()), end);
    }
    void Send(const std::string& bytes, bool end = false) {
        SendResponse(static_cast<ULONG>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()), end);
    }
    // Everything in the output queue, which is then empty.
    std::string TakeOutput() {
        std::string output;
        BYTE buffer[256];
        for (;;) {
            ULONG count = sizeof buffer;
            const bool more = ReadOutput(count, buffer);
            output.append(reinterpret_cast<const char*>(buffer), count);
            if (!more) return output;
        }
    }

    // The transport operations so far, oldest first, and forgets them.
    std::vector<std::string> TakeCalls() {
        std::lock_guard guard(lock_);
        std::vector<std::string> calls;
        calls.swap(calls_);
        return calls;
    }

    HRESULT open_result = S_OK;

private:
    void Record(const char* call) {
        std::lock_guard guard(lock_);
        calls_.emplace_back(call);
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

class RecordingOwner : public CKv4882MsgExchBase {
public:
    void RemoteStateChanged(bool remote) override { Record(std::string("RemoteStateChanged:") + Flag(remote)); }
    void LockoutStateChanged(bool lockout) override { Record(std::string("LockoutStateChanged:") + Flag(lockout)); }
    void DeviceClear() override { Record("DeviceClear"); }
    void DeviceTrigger() override { Record("DeviceTrigger"); }
    bool CheckInterruptedQuery() override {
        Record("CheckInterruptedQuery");
        return true;
    }
    BYTE SerialPoll() override {
        Record("SerialPoll");
        return 0;
    }
    void InsertError(const _com_error& error) override { Record("InsertError:" + std::to_string(error.Error())); }
    void GetNextError(char** text, SHORT* code) override {
        *text = new char[9]{"No error"};
        *code = 0;
    }
    void ClearStatus() override { Record("ClearStatus"); }
    void OperationComplete() override { Record("OperationComplete"); }
    BYTE ReadEventStatus() override { return 0; }
    BYTE GetEventStatusEnable() override { return 0; }
    void SetEventStatusEnable(BYTE) override {}
    BYTE GetServiceRequestEnable() override { return 0; }
    void SetServiceRequestEnable(BYTE) override {}
    BYTE GetStatusByte() override { return 0; }
    void SetMessageAvailable(bool available) override {
        Record(std::string("SetMessageAvailable:") + Flag(available));
    }

    std::vector<std::string> TakeCalls() {
        std::lock_guard guard(lock_);
        std::vector<std::string> calls;
        calls.swap(calls_);
        return calls;
    }

private:
    static const char* Flag(bool value) { return value ? "true" : "false"; }
    void Record(std::string call) {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

}  // namespace quor::remote::testing
