#pragma once
// CKvCommActiveX: the channel of the COM communication type. It has no
// device: program messages come from the clients of the main object's SCPI
// access (IGorsatt), and responses, service requests and the return to
// local go back to them through the main object.
#include "remote/exchange/kv4882_comm_exch.h"

namespace quor::remote {

class CKvMain;

class CKvCommActiveX : public CKv4882CommExch {
public:
    explicit CKvCommActiveX(CKvMain* main) : main_(main) {}

    // Tells the clients, then goes local.
    void ReturnToLocal() override;
    // At the end of a program message's response: the client's command has
    // ended, and a response waiting makes message available.
    void SendResponse(ULONG count, const BYTE* bytes, bool end) override;
    void ClearOutput() override;
    void RequestService() override;
    // Registers the channel with the main object. An error-library failure
    // is logged and its HRESULT returned.
    HRESULT Open() override;
    void Close() override {}
    HRESULT Configure() override { return S_OK; }

    // What the main object's SCPI access reads of the channel.
    using CKv4882CommExch::Owner;
    using CKv4882CommExch::Monitor;
    using CKv4882CommExch::OutputLength;
    using CKv4882CommExch::IsClientPresent;

private:
    CKvMain* const main_;
};

}  // namespace quor::remote
