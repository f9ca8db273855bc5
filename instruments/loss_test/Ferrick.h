#pragma once
// CFerrick, the optical loss test set's COM class: one object per module,
// free-threaded and aggregatable. It creates its module controller with
// itself and relays the instrument contract to it; it keeps the instrument
// state with its text, offers the state events' connection points (and
// raises nothing on them) and persists a bare header.
//
// Locks: the controller pointers and the state are read and changed under
// the object lock; RestoreDefaultConfig, PrepareForRemoval and the module
// flag hold it for their call, the other relays call on their own reference
// to the controller outside it, as the queries copy the state text under it.
#include <initializer_list>
#include <mutex>

#include "instruments/loss_test/ferrick_interfaces.h"
#include "instruments/pmd/helpers/auto_lock.h"
#include "instruments/pmd/helpers/mt_events_proxy.h"
#include "instruments/pmd/helpers/persist_stream_init_impl.h"
#include "outside/controler_wq31/controller_wq31.h"
#include "outside/sondrel/module_controller.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/aggregation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/connection_point.h"

namespace Ferrick {

class CFerrick;

// A second initialisation, inside the object.
inline constexpr HRESULT kSecondInitialization = static_cast<HRESULT>(0xC5302002);
// The state texts' string ids: 121 + state.
inline constexpr UINT kFirstStateString = 121;

using FerrickObject =
    quor::com::ComObject<CFerrick, IFerrickDispatch, IFerrick, ISupportErrorInfo, IConnectionPointContainer,
                         Tavrick::IInitializeInstrumentLocation, Tavrick::IMonoModuleInstrument,
                         Tavrick::IInstrument, SelvarTools::TIPersistStreamInitImpl<CFerrick, 1, 0>>;

class CFerrick : public quor::com::Aggregatable<CFerrick, FerrickObject>, public ControlerWq31::CEventsCatcher {
public:
    static constexpr CLSID clsid = CLSID_Ferrick;
    using class_factory = quor::com::AggregatingClassFactory<CFerrick>;

    CFerrick();
    HRESULT FinalConstruct();
    void FinalRelease();

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

    // IFerrick, IFerrickDispatch
    HRESULT get_Controller(IUnknown** pController) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    // Tavrick::IInitializeInstrumentLocation
    HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR text, BSTR options) override;

    // Tavrick::IMonoModuleInstrument (and IInstrument's RestoreDefaultConfig)
    HRESULT GetLocation(USHORT* pCard, USHORT* pLink, USHORT* pUnit, USHORT* pSlot) override;
    HRESULT RestoreDefaultConfig() override;
    HRESULT get_SerialNumber(BSTR* pVal) override;
    HRESULT get_Identifier(BSTR* pVal) override;
    HRESULT PrepareForRemoval() override;
    HRESULT get_ModuleFlag(VARIANT_BOOL* pVal) override;
    HRESULT put_ModuleFlag(VARIANT_BOOL newVal) override;
    HRESULT get_DSPVersions(BSTR* pVal) override;

    // Tavrick::IInstrument
    HRESULT get_State(LONG* pVal) override;
    HRESULT get_StateText(BSTR* pVal) override;

    // Persistence hooks: the object's own data is nothing.
    HRESULT LoadData(IStream* stream) override;
    HRESULT SaveData(IStream* stream, BOOL clear_dirty) override;

    // ControlerWq31::CEventsCatcher: refreshes the state and tells the
    // _IFerrickEvents sinks. Nothing hands it to the controller.
    HRESULT OnInitializationCompleted(LONG unused) override;

private:
    using Hold = SelvarTools::CAutoLock<CFerrick>;

    std::recursive_mutex m_lock;
    LONG m_lState = 0;
    CComBSTR m_strStateDesc;
    bool m_bPassInit = false;
    bool m_bInitStarted = false;  // an initialisation under way or done
    CComPtr<Sondrel::IModuleController> m_pIModuleController;
    CComPtr<ControlerWq31::IController> m_pController;
    SelvarTools::CMTEventsProxy<CFerrick, Tavrick::IInstrumentEvents> m_instrumentEvents;
    quor::com::ConnectionPoint m_ferrickEvents;

    // Runs `body` under the error-reporting convention with `iid`.
    template <class Body>
    HRESULT Guarded(REFIID iid, Body body) noexcept;
    // The controller, with a reference of the caller's; E_POINTER (raised) when there is none.
    CComPtr<Sondrel::IModuleController> ModuleController();
    void SetState(LONG state);
    void RefreshState();
    void DropControllers() noexcept;
    // The operations of the module interface: checks, then one call.
    template <class Call>
    HRESULT Relay(bool locked, std::initializer_list<const void*> outs, bool outs_first, Call call);
};

}  // namespace Ferrick
