/*
 * Keeps one module reserved on behalf of the client that created the object. FinalConstruct
 * records that client and obtains the IKeldrin to call, from the given object or by activation.
 * Both public methods go through Framed to Reserve, which swaps the held handle, and FinalRelease
 * gives the last one back. Construction, calls and release each take a pass of the gate first and
 * touch the model only if they get it.
 */
#include "hardware_access/service/module_reservation.h"

#include "hardware_access/service/keldrin.h"

namespace {

// Throws _com_error with the error info the object offers for IKeldrin, so call it only inside a
// body that Framed runs: no exception may leave a COM method.
void Check(HRESULT hr, IUnknown* keldrin) {
    if (FAILED(hr)) _com_issue_errorex(hr, keldrin, IKeldrin::iid);
}
}  // namespace

HRESULT CreateModuleReservation(IUnknown* keldrin, REFIID riid, void** object) {
    return CModuleReservation::CreateInstance(riid, object, keldrin, keldrin ? KeldrinGate(keldrin) : nullptr);
}

HRESULT CModuleReservation::FinalConstruct() {
    // Taken while the creating call is still running; Reserve and FinalRelease act under this
    // identity later, whoever calls then.
    creator_ = quor::com::CurrentCaller();
    keldrin_.Release();
    const CModelGate::Pass pass(gate_.get());
    if (!pass) return ReportError(IID_IClassFactory, E_UNEXPECTED);
    try {
        if (given_) {
            const HRESULT asked = given_->QueryInterface(IKeldrin::iid, reinterpret_cast<void**>(&keldrin_));
            if (FAILED(asked)) _com_issue_errorex(asked, given_, IKeldrin::iid);
        } else {
            CreateInstanceWithErrorInfo(CLSID_Keldrin, nullptr, CLSCTX_ALL, IKeldrin::iid,
                                        reinterpret_cast<void**>(&keldrin_));
        }
        return S_OK;
    } catch (const _com_error& e) {
        return ComErrorToErrorInfo(clsid, IID_IClassFactory, e);
    } catch (...) {
        return ReportError(IID_IClassFactory, E_UNEXPECTED);
    }
}

void CModuleReservation::FinalRelease() {
    const CModelGate::Pass pass(gate_.get());
    if (!pass) {
        // The model is gone, and its module with it: nothing to give back
        // and no reference to let go.
        keldrin_.p = nullptr;
        given_.p = nullptr;
        return;
    }
    if (keldrin_ && reserved_ != kMissingHandle) {
        CKeldrin::ActingFor as(creator_);
        keldrin_->ReleaseModule(LONG(reserved_));
    }
    keldrin_.Release();
    given_.Release();
}

template <class Body>
HRESULT CModuleReservation::Framed(Body body) {
    // The pass lives until the return, so it covers the whole body and the error conversion.
    const CModelGate::Pass pass(gate_.get());
    if (!pass) return ReportError(IModuleReservation::iid, E_UNEXPECTED);
    try {
        if (keldrin_) body();
        return S_OK;
    } catch (const _com_error& e) {
        return ComErrorToErrorInfo(clsid, IModuleReservation::iid, e);
    } catch (...) {
        return ReportError(IModuleReservation::iid, E_UNEXPECTED);
    }
}

// Reserves the new module before releasing the old, so a failure throws with the old one still
// held. Holding 5, a successful Reserve(7) releases 5; a repeated Reserve(5) releases nothing.
void CModuleReservation::Reserve(LONG handle) {
    CKeldrin::ActingFor as(creator_);
    Check(keldrin_->ReserveModule(handle, CindralLib::RES_STS_IN_USE), keldrin_);
    const ULONG earlier = reserved_;
    reserved_ = ULONG(handle);
    // The object holds one module: the one it held before is given back.
    if (earlier != kMissingHandle && earlier != reserved_) keldrin_->ReleaseModule(LONG(earlier));
}

HRESULT CModuleReservation::ReserveModule(LONG card, LONG link, LONG unit, LONG slot) {
    return Framed([&] {
        LONG handle = 0;
        Check(keldrin_->GetModuleHandle(&handle, card, link, unit, slot), keldrin_);
        Reserve(handle);
    });
}

HRESULT CModuleReservation::ReserveModuleFromHandle(LONG handle) {
    return Framed([&] { Reserve(handle); });
}
