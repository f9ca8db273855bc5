#pragma once
// The direct-access object's sinks of the module controller's and the
// analysis's events: each event's first argument, read as a 32-bit code,
// goes to the catcher's handler that the sink's routes name for its DISPID;
// other DISPIDs, events without an argument and events after the catcher
// has gone are answered S_OK and dropped.
#include <atomic>
#include <span>

#include "outside/module_kx47/module_kx47.h"
#include "outside/pellmar/pellmar.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace Quellis {

namespace ControlerKx47 {
class CEventsCatcher {
public:
    virtual void OnInitCompleted(LONG hr) = 0;
    virtual void OnAcquisitionCompleted(LONG result) = 0;
    virtual void OnSettingCompleted(LONG result) = 0;

protected:
    ~CEventsCatcher() = default;
};
}  // namespace ControlerKx47

namespace AnalysisKx47 {
class CEventsCatcher {
public:
    virtual void OnAnalysisCompleted(LONG result) = 0;

protected:
    ~CEventsCatcher() = default;
};
}  // namespace AnalysisKx47

template <class Events, class Catcher>
class CEventSinkOf : public quor::com::ComObject<CEventSinkOf<Events, Catcher>, Events> {
public:
    static constexpr DWORD kNotConnected = 0xFEFEFEFE;
    struct Route {
        DISPID id;
        void (Catcher::*handler)(LONG);
    };

    explicit CEventSinkOf(std::span<const Route> routes) noexcept : routes_(routes) {}

    void SetCatcher(Catcher* catcher) noexcept { catcher_.store(catcher); }

    // Connects to `source`'s point of Events; its failure is the answer.
    HRESULT Connect(IUnknown* source) {
        CComPtr<IConnectionPoint> point;
        const HRESULT found = FindPoint(source, point);
        if (FAILED(found)) return found;
        DWORD cookie = 0;
        const HRESULT advised = point->Advise(this->GetUnknown(), &cookie);
        if (SUCCEEDED(advised)) m_dwEventCookie = cookie;
        return advised;
    }
    // Returns once no event of `source` is under way here (as the source's
    // Unadvise promises).
    void Disconnect(IUnknown* source) {
        CComPtr<IConnectionPoint> point;
        if (m_dwEventCookie != kNotConnected && SUCCEEDED(FindPoint(source, point))) point->Unadvise(m_dwEventCookie);
        m_dwEventCookie = kNotConnected;
    }

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        Catcher* catcher = catcher_.load();
        VARIANT code;
        VariantInit(&code);
        if (!catcher || !params || params->cArgs < 1 || !params->rgvarg ||
            FAILED(VariantChangeType(&code, &params->rgvarg[params->cArgs - 1], 0, VT_I4)))
            return S_OK;
        for (const Route& route : routes_)
            if (route.id == id) (catcher->*route.handler)(code.lVal);
        return S_OK;
    }

    DWORD m_dwEventCookie = kNotConnected;

private:
    static HRESULT FindPoint(IUnknown* source, CComPtr<IConnectionPoint>& point) {
        if (!source) return E_POINTER;
        CComPtr<IConnectionPointContainer> container;
        const HRESULT asked =
            source->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container));
        if (FAILED(asked)) return asked;
        return container->FindConnectionPoint(Events::iid, &point);
    }

    const std::span<const Route> routes_;
    std::atomic<Catcher*> catcher_{nullptr};
};

namespace ControlerKx47 {
using CEventSink = CEventSinkOf<ModuleKx47::_IModuleControllerEvents, CEventsCatcher>;
}
namespace AnalysisKx47 {
using CEventSink = CEventSinkOf<PellmarLib::_IPmdAnalysisEvents, CEventsCatcher>;
}

}  // namespace Quellis
