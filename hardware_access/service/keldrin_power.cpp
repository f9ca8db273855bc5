// The network model's batteries and mains, its sinks of the power manager's
// events on the portable platform, and the relay of those events to the
// clients.
#include <type_traits>

#include "common/report_error/report_error.h"
#include "hardware_access/service/keldrin.h"
#include "hardware_access/service/keldrin_frame.h"

using keldrin_frame::NeedOutputs;

using Hold = quor::win::CriticalSectionLock;
using Model = const CHaSystem&;

// ---- IPowerManagement -------------------------------------------------------------

template <class Value, class Read>
HRESULT CKeldrin::PowerValue(Value* out, Read read) {
    // Locked gives the null check, the read and the write one hold of the object lock, and turns
    // whatever they throw into the returned HRESULT.
    return Locked(IPowerManagement::iid, [&] {
        NeedOutputs(out);
        // The value is complete before the output is touched, so a read that throws leaves the
        // caller's variable as it was.
        const auto value = read(system_);
        // VARIANT_TRUE is -1, while a bool assigned directly would arrive as 1 and fail a client's
        // comparison with VARIANT_TRUE. VARIANT_BOOL is a typedef of short, so a SHORT output
        // would take this branch too and lose its number: 5 would come out as -1.
        if constexpr (std::is_same_v<Value, VARIANT_BOOL>) {
            *out = value ? VARIANT_TRUE : VARIANT_FALSE;
        } else {
            *out = value;
        }
    });
}

HRESULT CKeldrin::get_DeviceQuantity(LONG* pVal) {
    return PowerValue(pVal, [](Model s) { return s.GetDeviceQuantity(); });
}
HRESULT CKeldrin::get_AcLineStatus(VARIANT_BOOL* pVal) {
    return PowerValue(pVal, [](Model s) { return s.GetAcLineStatus(); });
}
HRESULT CKeldrin::get_CurrentCapacity(LONG* pVal) {
    return PowerValue(pVal, [](Model s) { return s.GetCurrentCapacity(); });
}
HRESULT CKeldrin::get_EstimatedTimeLeft(LONG* pVal) {
    return PowerValue(pVal, [](Model s) { return s.GetEstimatedTimeLeft(); });
}
// The index goes to the model just as the client gave it; a _com_error raised there comes back
// through Locked as error information for IPowerManagement.
HRESULT CKeldrin::get_BatteryPresent(LONG index, VARIANT_BOOL* pVal) {
    return PowerValue(pVal, [=](Model s) { return s.GetBatteryPresent(index); });
}
HRESULT CKeldrin::get_BatteryName(LONG index, BSTR* pVal) {
    return PowerValue(pVal, [=](Model s) { return s.GetBatteryName(index); });
}
HRESULT CKeldrin::get_BatteryManufacturer(LONG index, BSTR* pVal) {
    return PowerValue(pVal, [=](Model s) { return s.GetBatteryManufacturer(index); });
}
HRESULT CKeldrin::get_BatteryChemistry(LONG index, BSTR* pVal) {
    return PowerValue(pVal, [=](Model s) { return s.GetBatteryChemistry(index); });
}
HRESULT CKeldrin::get_BatteryDesignedCapacity(LONG index, LONG* pVal) {
    return PowerValue(pVal, [=](Model s) { return s.GetBatteryDesignedCapacity(index); });
}
HRESULT CKeldrin::get_BatteryFullChargedCapacity(LONG index, LONG* pVal) {
    return PowerValue(pVal, [=](Model s) { return s.GetBatteryFullChargedCapacity(index); });
}
HRESULT CKeldrin::get_BatteryCurrentCapacity(LONG index, LONG* pVal) {
    return PowerValue(pVal, [=](Model s) { return s.GetBatteryCurrentCapacity(index); });
}
HRESULT CKeldrin::get_BatteryPowerState(LONG index, LONG* pVal) {
    return PowerValue(pVal, [=](Model s) { return s.GetBatteryPowerState(index); });
}

// ---- the sinks ---------------------------------------------------------------------

void CKeldrin::ConnectPowerSinks() {
    // The pointer is written straight into the member, which releases nothing it held before, so
    // the sink must be empty on entry, as DisconnectPowerSinks leaves it.
    if (FAILED(CPowerMngEventSink::CreateInstance(&power_sink_.p))) QuorReportError::RaiseError(E_OUTOFMEMORY);
    power_sink_->SetGate(gate_);
    power_sink_->SetOwner(this);
    // Advising comes last because events may arrive from this call on, and by then the sink needs
    // both its gate and its owner.
    system_.AdvisePowerEventSink(power_sink_->General(), power_sink_->GeneralCookie(), power_sink_->Spy(),
                                 power_sink_->SpyCookie());
    // A failure from here on leaves the power sink connected. DisconnectPowerSinks can undo such a
    // half-made connection, since it handles each sink separately.
    if (FAILED(CThermalEventSink::CreateInstance(&thermal_sink_.p))) QuorReportError::RaiseError(E_OUTOFMEMORY);
    thermal_sink_->SetGate(gate_);
    thermal_sink_->SetOwner(this);
    system_.AdviseThermalEventSink(thermal_sink_->GetUnknown(), thermal_sink_->cookie);
}

// Each sink is cleared and released whatever its disconnection answers; the
// first failure is raised after both. An event the power manager is relaying
// meanwhile may still reach the model: only its destruction, through the
// gate, waits for it.
void CKeldrin::DisconnectPowerSinks() {
    std::exception_ptr failure;
    auto end = [&](auto& sink, auto unadvise) {
        // A sink that was never made, or was already released, is skipped, so a repeated call does
        // nothing.
        if (!sink) return;
        try {
            unadvise();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        // The sink may outlive this release if another reference to it remains, for instance after
        // a failed unadvise, so its pointer to the model is cleared first.
        sink->SetOwner(nullptr);
        sink.Release();
    };
    // The cookies are read inside the lambda, which runs only after the null check and before the
    // release; passing them as plain arguments would dereference a null sink.
    end(power_sink_, [&] { system_.UnadvisePowerEventSink(power_sink_->GeneralCookie(), power_sink_->SpyCookie()); });
    end(thermal_sink_, [&] { system_.UnadviseThermalEventSink(thermal_sink_->cookie); });
    if (failure) std::rethrow_exception(failure);
}

// ---- the relay ----------------------------------------------------------------------

// Each client's sink is read under the object lock and called outside it,
// so a client may call back into the service from its handler.
template <class Source, class... Args>
void CKeldrin::Relay(DISPID id, Args... arguments) noexcept {
    // Relay is noexcept, so an exception leaving it would end the process; this outer block covers
    // the steps outside the call to a client.
    try {
        quor::com::ConnectionPoint& point = connection_point<Source>();
        const std::size_t positions = point.sinks().size();
        // The bound is taken once: with 3 positions the loop visits 0 to 2, and a position that a
        // handler's callback appends waits for the next event.
        for (std::size_t i = 0; i < positions; ++i) {
            // The smart pointer holds its own reference, which keeps the sink alive through the
            // call even if its client disconnects once the lock is released.
            CComPtr<IUnknown> sink;
            {
                Hold hold(lock_);
                sink = point.sink_at(i);
            }
            CComQIPtr<IDispatch> client(sink.p);
            // Both an empty position and a sink without IDispatch end up null here.
            if (!client) continue;
            try {
                quor::com::fire(client, id, arguments...);
            } catch (...) {
                // A failing client keeps the event from no other.
            }
        }
    } catch (...) {
        // Nothing reaches the power manager.
    }
}

// The cast keeps the value, since VARIANT_BOOL is itself a short: VARIANT_TRUE is passed on as -1.
void CKeldrin::PowerMngVkt70_OnAcLineStatusChanged(VARIANT_BOOL on_line) { Relay<_IKeldrinEvents>(1, SHORT(on_line)); }
void CKeldrin::PowerMngVkt70_OnCurrentCapacityChanged(LONG percent) { Relay<_IKeldrinEvents>(2, percent); }
void CKeldrin::PowerMngVkt70_OnEstimatedTimeLeftChanged(LONG seconds) { Relay<_IKeldrinEvents>(3, seconds); }
void CKeldrin::PowerMngVkt70_OnDeviceChanged() { Relay<_IKeldrinEvents>(4); }
void CKeldrin::PowerMngVkt70_OnCriticalTemperature() { Relay<_IKeldrinEvents>(5); }
// Spy events go to a connection point of their own and are numbered separately, so id 1 here does
// not clash with id 1 of _IKeldrinEvents.
void CKeldrin::PowerMngVkt70_SpyPlatformAvailable(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N, LONG total) {
    Relay<_IKeldrinSpyEvents>(1, vcc3, vcc5, vcc12P, vcc12N, total);
}
void CKeldrin::PowerMngVkt70_OnPowerPlatformUse(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N, LONG total) {
    Relay<_IKeldrinSpyEvents>(2, vcc3, vcc5, vcc12P, vcc12N, total);
}
// Reservation, release and failure carry the same arguments in the same order; only the ids 3, 4
// and 5 tell them apart for a client.
void CKeldrin::PowerMngVkt70_SpyModuleReserve(LONG module, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N,
                                              LONG total) {
    Relay<_IKeldrinSpyEvents>(3, module, vcc3, vcc5, vcc12P, vcc12N, total);
}
void CKeldrin::PowerMngVkt70_SpyModuleRelease(LONG module, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N,
                                              LONG total) {
    Relay<_IKeldrinSpyEvents>(4, module, vcc3, vcc5, vcc12P, vcc12N, total);
}
void CKeldrin::PowerMngVkt70_SpyModuleFailed(LONG module, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N,
                                             LONG total) {
    Relay<_IKeldrinSpyEvents>(5, module, vcc3, vcc5, vcc12P, vcc12N, total);
}
void CKeldrin::PowerMngVkt70_SpyChargerFailed() { Relay<_IKeldrinSpyEvents>(6); }
void CKeldrin::PowerMngVkt70_SpyCharger(LONG milliwatts) { Relay<_IKeldrinSpyEvents>(7, milliwatts); }
void CKeldrin::PowerMngVkt70_SpyFanSpeed(LONG fan, LONG speed) { Relay<_IKeldrinSpyEvents>(8, fan, speed); }
void CKeldrin::PowerMngVkt70_SpyRoomTemperature(LONG temperature) { Relay<_IKeldrinSpyEvents>(9, temperature); }
