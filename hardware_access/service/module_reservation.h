#pragma once
// "Quor.Ostran.ModuleReservation": holds one module of the network model for
// as long as the object lives, for the client that created it.
#include "common/report_error/report_error.h"
#include "hardware_access/model/handle.h"
#include "hardware_access/service/model_gate.h"
#include "hardware_access/service/ostran_lib.h"
#include "platform/com/call_context.h"
#include "platform/com/object.h"

class CModuleReservation
    : public quor::com::ComObject<CModuleReservation, IModuleReservation, ISupportErrorInfo>,
      public QuorReportError::CReportErrorImpl<CModuleReservation, QuorReportError::ReportForm::Service> {
public:
    static constexpr CLSID clsid = CLSID_ModuleReservation;

    // Over `keldrin`, called through `gate` (the service's own instance);
    // with none it activates the Keldrin class.
    CModuleReservation(IUnknown* keldrin, std::shared_ptr<CModelGate> gate)
        : given_(keldrin), gate_(std::move(gate)) {}

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT ReserveModule(LONG card, LONG link, LONG unit, LONG slot) override;
    HRESULT ReserveModuleFromHandle(LONG handle) override;

private:
    template <class Body>
    HRESULT Framed(Body body);
    void Reserve(LONG handle);

    CComPtr<IUnknown> given_;
    const std::shared_ptr<CModelGate> gate_;
    CComPtr<IKeldrin> keldrin_;
    ULONG reserved_ = kMissingHandle;
    // The client that created the object, for which it reserves and releases.
    quor::com::CallerIdentity creator_;
};
