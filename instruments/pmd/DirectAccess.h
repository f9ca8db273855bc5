#pragma once
// The direct-access object of the PMD analyser: it holds the instrument
// information and the scan manager, keeps the instrument state and sends
// each state change to the instrument's clients. It is made by the
// initialisation and lives as long as the instrument object.
#include "instruments/pmd/InstrumentInfo.h"
#include "instruments/pmd/ScanManager.h"
#include "platform/com/com_ptr.h"

namespace Quellis {

inline constexpr CLSID CLSID_Inspection = "{9AE53D52-2A33-439B-96E1-B4DA7C372F21}"_guid;
inline constexpr IID IID_IInspection = "{808D25C4-090F-45EC-9822-6C6CC1DBC146}"_guid;

class CInstrumentBase;

class CDirectAccess {
public:
    explicit CDirectAccess(CInstrumentBase& owner);
    virtual ~CDirectAccess() = default;
    CDirectAccess(const CDirectAccess&) = delete;
    CDirectAccess& operator=(const CDirectAccess&) = delete;

    CInstrumentInfo& GetInstInfo() noexcept { return m_info; }
    CScanManager& GetScanManager() noexcept { return m_scan; }

    // S_OK in Ready; otherwise the code of the state that refuses a command.
    HRESULT CheckState() const noexcept;
    bool IsModuleState(LONG state) const noexcept { return m_info.m_lState == state; }
    // Records the state; the change waits for FireStateChanged.
    void SetModuleState(LONG state);
    // Sends a waiting state change, number then text, outside the lock.
    void FireStateChanged();

    bool IsEngineeringMode() const noexcept { return m_info.m_bEngineeringMode; }
    bool IsPowerMeterOn() const noexcept { return m_info.m_bPowerMeterOn; }

    static HRESULT InterpretResult(LONG result) noexcept;

    // The module controller of the chosen class and the analysis, with
    // their event connections.
    HRESULT CreateComponents();
    // The inspection, made on first use.
    CComPtr<IUnknown> GetInspection();
    // Keeps the inspection that `inspection` answers; refused while Busy,
    // and for an object that is no inspection (the old one is kept).
    void PutInspection(IUnknown* inspection);

    // The module controller's completion events.
    void OnInitCompleted(LONG hr);
    void OnSettingCompleted(LONG result);

    bool m_bUseCalibration = true;
    CLSID m_controllerClass{};

private:
    // Copies the module's identification to the module information and
    // hands its calibration data to the analysis.
    void TakeModuleData();

    CComPtr<IUnknown> m_pIInspection;
    CComPtr<IUnknown> m_pModuleController;
    CInstrumentBase& m_owner;
    CInstrumentInfo m_info;
    CScanManager m_scan{*this};
};

}  // namespace Quellis
