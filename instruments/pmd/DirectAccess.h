#pragma once
// The direct-access object of the PMD analyser: it holds the module
// controller and the analysis with their sub-interfaces, the inspection,
// the instrument information and the scan manager; it keeps the instrument
// state, turns the components' completion events into state changes and
// client events, and tells the instrument's clients of each state change.
// It is made by the initialisation and lives as long as the instrument
// object; while it lives it holds a use of the server's central event log.
#include <mutex>
#include <vector>

#include "instruments/pmd/InstrumentInfo.h"
#include "instruments/pmd/ScanManager.h"
#include "instruments/pmd/event_sinks.h"
#include "instruments/pmd/method_frame.h"
#include "outside/module_kx47/module_kx47.h"
#include "outside/pellmar/pellmar.h"
#include "outside/results_kx47/results_kx47.h"
#include "outside/sondrel/module_controller.h"
#include "platform/com/com_ptr.h"

namespace Quellis {

inline constexpr CLSID CLSID_Inspection = RESULTSKX47Lib::CLSID_Inspection;
inline constexpr IID IID_IInspection = RESULTSKX47Lib::IInspection::iid;

class CInstrumentBase;

class CDirectAccess : public ControlerKx47::CEventsCatcher, public AnalysisKx47::CEventsCatcher {
public:
    explicit CDirectAccess(CInstrumentBase& owner);
    virtual ~CDirectAccess();
    CDirectAccess(const CDirectAccess&) = delete;
    CDirectAccess& operator=(const CDirectAccess&) = delete;

    CInstrumentInfo& GetInstInfo() noexcept { return m_info; }
    CInstrumentBase& Owner() noexcept { return m_owner; }
    CScanManager& GetScanManager() noexcept { return m_scan; }

    // S_OK in Ready; otherwise the code of the state that refuses a command.
    HRESULT CheckState() const noexcept;
    bool IsModuleState(LONG state) const noexcept { return m_info.m_lState == state; }
    // Records the state; the change waits for FireStateChanged.
    void SetModuleState(LONG state);
    // Tells a waiting state change, number then text.
    void FireStateChanged();
    // Tells the completion event `dispid` with its result.
    void FireCompletion(DISPID dispid, LONG result);

    // The order of the notifications. It is held, before the object lock and
    // never under it, by whatever changes the state and tells it (a start,
    // an initialisation, a component's end), so that the clients hear the
    // changes in the order they were made. Notifications made under it
    // wait; they are fired in that order once the outermost holder leaves
    // it, with no lock of the instrument held, so that a sink may call the
    // instrument from any thread (start the next scan and wait for it).
    // While one thread fires, the others' notifications join its queue.
    class Told {
    public:
        explicit Told(CDirectAccess& da);
        ~Told();
        Told(const Told&) = delete;
        Told& operator=(const Told&) = delete;

    private:
        CDirectAccess& m_da;
    };

    bool IsEngineeringMode() const noexcept { return m_info.m_bEngineeringMode; }
    bool IsPowerMeterOn() const noexcept { return m_info.m_bPowerMeterOn; }

    static HRESULT InterpretResult(LONG result) noexcept;

    // The module controller of `controller` (a braced class identifier)
    // and the analysis, both event connections, and the sub-interfaces of
    // both (a sub-interface a component lacks stays empty). Raises the
    // first failure.
    void CreateComponents(LPCOLESTR controller);

    // The components; a use of one that is missing raises MissingObject.
    Sondrel::IModuleController* ModuleController() const { return Used(m_pIModuleController); }
    ModuleKx47::IModuleProcess* ModuleProcess() const { return Used(m_pIModuleProcess); }
    ModuleKx47::IModuleParam* ModuleParam() const { return Used(m_pIModuleParam); }
    ModuleKx47::IModuleResult* ModuleResult() const { return Used(m_pIModuleResult); }
    ModuleKx47::IModuleEngineering* ModuleEngineering() const { return Used(m_pIModuleEngineering); }
    PellmarLib::IPmdAnalysis* Analysis() const { return Used(m_pIAnalysis); }
    PellmarLib::IAnalysisData* AnalysisData() const { return Used(m_pIAnalysisData); }
    PellmarLib::IAnalysisResult* AnalysisResult() const { return Used(m_pIAnalysisResult); }
    PellmarLib::IQualifProcess* QualifProcess() const { return Used(m_pIQualifProcess); }
    PellmarLib::IQualifParam* QualifParam() const { return Used(m_pIQualifParam); }
    PellmarLib::IQualifResult* QualifResult() const { return Used(m_pIQualifResult); }
    CComPtr<RESULTSKX47Lib::IModuleInformation> Information() { return m_info.Information(); }
    CComPtr<RESULTSKX47Lib::IParameters> Parameters() { return m_info.Parameters(); }
    bool HasModuleController() const noexcept { return m_pIModuleController != nullptr; }

    // The inspection, made on first use.
    CComPtr<RESULTSKX47Lib::IInspection> GetInspection();
    // Keeps the inspection that `inspection` answers; refused while Busy,
    // and for an object that is no inspection (the old one is kept).
    void PutInspection(IUnknown* inspection);

    // ---- the components' completion events
    void OnInitCompleted(LONG hr) override;
    void OnAcquisitionCompleted(LONG result) override;
    void OnSettingCompleted(LONG result) override;
    void OnAnalysisCompleted(LONG result) override;

    bool m_bUseCalibration = true;

private:
    template <class I>
    static I* Used(const CComPtr<I>& held) {
        if (!held) throw MissingObject{};
        return held.p;
    }
    // Copies the module's identification to the module information and
    // hands its calibration data to the analysis.
    void TakeModuleData();
    void StoreIdentification();

    CInstrumentBase& m_owner;
    CInstrumentInfo m_info;
    CScanManager m_scan{*this};
    CComPtr<Sondrel::IModuleController> m_pIModuleController;
    CComPtr<ModuleKx47::IModuleProcess> m_pIModuleProcess;
    CComPtr<ModuleKx47::IModuleParam> m_pIModuleParam;
    CComPtr<ModuleKx47::IModuleResult> m_pIModuleResult;
    CComPtr<ModuleKx47::IModuleEngineering> m_pIModuleEngineering;
    CComPtr<PellmarLib::IPmdAnalysis> m_pIAnalysis;
    CComPtr<PellmarLib::IAnalysisData> m_pIAnalysisData;
    CComPtr<PellmarLib::IAnalysisResult> m_pIAnalysisResult;
    CComPtr<PellmarLib::IQualifProcess> m_pIQualifProcess;
    CComPtr<PellmarLib::IQualifParam> m_pIQualifParam;
    CComPtr<PellmarLib::IQualifResult> m_pIQualifResult;
    CComPtr<RESULTSKX47Lib::IInspection> m_pIInspection;
    CComPtr<ControlerKx47::CEventSink> m_ControlerSink;
    CComPtr<AnalysisKx47::CEventSink> m_AnalysisSink;
    bool m_bLogUse = false;

    // A notification waiting its turn: a state change (state, no event) or
    // a completion event.
    struct Notification {
        DISPID event;  // 0: the state change
        LONG value;    // the state, or the event's result
    };
    void Post(Notification notification);
    void Deliver();

    std::recursive_mutex m_notifyLock;
    int m_toldDepth = 0;  // under m_notifyLock
    std::mutex m_queueLock;
    std::vector<Notification> m_queue;  // under m_queueLock
    bool m_delivering = false;          // under m_queueLock
};

}  // namespace Quellis
