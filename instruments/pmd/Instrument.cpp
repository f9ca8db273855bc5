#include "instruments/pmd/Instrument.h"

#include <iterator>
#include <vector>

#include "ErrorHandling/Common/contract.h"
#include "instruments/pmd/helpers/auto_lock.h"
#include "instruments/pmd/method_frame.h"
#include "instruments/pmd/quellis_resources.h"
#include "platform/com/bstr.h"
#include "platform/com/codepage.h"
#include "platform/win/reg_key.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Quellis::IPMDKx47Instrument>() {
    static const DispatchTable table{};
    return table;
}

namespace Quellis {
namespace {

using ObjectLock = SelvarTools::CAutoLock<CQuellis>;

constexpr char kDefaultAccessCode[] = "{5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}";

// The interfaces whose failures could carry error information.
constexpr const IID* kErrorInfoInterfaces[] = {
    &IPMDKx47Instrument::iid,   &Tavrick::IInstrument::iid,
    &IDispatch::iid,            &ISupportErrorInfo::iid,
    &IPersistStreamInit::iid,   &IPersist::iid,
    &IConnectionPointContainer::iid, &Tavrick::IInitializeInstrumentLocation::iid,
    &Tavrick::IMonoModuleInstrument::iid,
};

}  // namespace

std::string AnsiText(BSTR text) {
    const std::u16string_view wide = quor::com::bstr_view(text);
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()), static_cast<int>(wide.size()),
                        narrow.data(), length, nullptr, nullptr);
    return narrow;
}

InitOptions ParseOptions(const std::string& options, const std::string& access_code) {
    const auto has = [&options](const std::string& word) { return options.find(word) != std::string::npos; };
    return {has("SIMULATE") ? CLSID_ModuleKx47Simulation : CLSID_ModuleKx47, !has("NO_CALIB"),
            !access_code.empty() && has(access_code)};
}

std::string EngineeringAccessCode() {
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QUOR\\Quellis\\1.0", KEY_READ) != ERROR_SUCCESS)
        return kDefaultAccessCode;
    char16_t value[128] = {};
    ULONG chars = static_cast<ULONG>(std::size(value));
    if (key.QueryStringValue(u"EngineeringAccessCode", value, &chars) != ERROR_SUCCESS) return kDefaultAccessCode;
    BSTR text = SysAllocString(value);
    std::string code = AnsiText(text);
    SysFreeString(text);
    return code;
}

CQuellis::~CQuellis() { m_da.reset(); }

void CQuellis::NotifyState(LONG state, BSTR text) {
    m_stateEvents.FireInstrumentState(state);
    m_stateEvents.FireInstrumentStateText(text);
}

void CQuellis::FireCompletion(LONG dispid, LONG result) {
    if (dispid == DISPID_AbortCompleted) {
        m_completionEvents.fire_each(dispid);
    } else {
        m_completionEvents.fire_each(dispid, result);
    }
}

HRESULT CQuellis::InterfaceSupportsErrorInfo(REFIID riid) {
    for (const IID* iid : kErrorInfoInterfaces)
        if (*iid == riid) return S_OK;
    return S_FALSE;
}

HRESULT CQuellis::EnumConnectionPoints(IEnumConnectionPoints** points) {
    const std::vector<IConnectionPoint*> listed{&m_completionEvents, &m_stateEvents};
    return quor::com::CreateEnumerator(listed, points);
}

HRESULT CQuellis::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid == _IPMDKx47InstrumentEvents::iid) *point = &m_completionEvents;
    if (riid == Tavrick::IInstrumentEvents::iid) *point = &m_stateEvents;
    if (!*point) return CONNECT_E_NOCONNECTION;
    (*point)->AddRef();
    return S_OK;
}

// ---- settings

bool CQuellis::IsDataDirty() {
    ObjectLock lock(this);
    return m_da && m_da->GetInstInfo().IsDirty();
}

HRESULT CQuellis::LoadData(IStream* stream) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(m_da != nullptr, E_POINTER);
        DBC_CHECK_HRESULT(m_da->GetInstInfo().LoadParam(stream));
    });
}

HRESULT CQuellis::SaveData(IStream* stream, BOOL clear_dirty) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(m_da != nullptr, E_POINTER);
        DBC_CHECK_HRESULT(m_da->GetInstInfo().SaveParam(stream, clear_dirty));
    });
}

// ---- initialisation

HRESULT CQuellis::Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR, BSTR options) {
    ObjectLock lock(this);
    const InitOptions chosen = ParseOptions(AnsiText(options), EngineeringAccessCode());
    if (!m_da) {
        m_da.reset(new (std::nothrow) CDirectAccess(*this));
        if (!m_da) return E_OUTOFMEMORY;
    }
    CDirectAccess& da = *m_da;
    const HRESULT result = RunMethod([&] {
        DBC_CHECK(!da.IsModuleState(Tavrick::IS_INITIALIZING), QUELLIS_E_INITIALIZING);
        DBC_CHECK(da.IsModuleState(Tavrick::IS_UNINITIALIZED), QUELLIS_E_ALREADY_INITIALIZED);
        da.GetInstInfo().SetLocation(static_cast<USHORT>(card), static_cast<USHORT>(link),
                                     static_cast<USHORT>(unit), static_cast<USHORT>(slot));
        da.m_bUseCalibration = chosen.useCalibration;
        da.m_controllerClass = chosen.controller;
        CComPtr<IUnknown> made;
        DBC_CHECK_HRESULT(get_Parameters(&made));
        made.Release();
        DBC_CHECK_HRESULT(get_ModuleInformation(&made));
        made.Release();
        DBC_CHECK_HRESULT(get_Inspection(&made));
        DBC_CHECK_HRESULT(da.CreateComponents());
        da.SetModuleState(Tavrick::IS_INITIALIZING);
    });
    // An instrument whose initialisation is under way stays so: its end still makes it ready.
    const bool refused = result == QUELLIS_E_ALREADY_INITIALIZED || result == QUELLIS_E_INITIALIZING;
    if (FAILED(result) && !refused) da.SetModuleState(Tavrick::IS_DEFECTIVE);
    lock.Unlock();
    da.FireStateChanged();
    return result;
}

// ---- IControl

HRESULT CQuellis::Start(BSTR dutIdentification, BOOL sameDUT) {
    ObjectLock lock(this);
    const HRESULT result = RunMethod([&] {
        DBC_CHECK_HRESULT(m_da ? m_da->CheckState() : QUELLIS_E_NOT_INITIALIZED);
        m_da->GetScanManager().StartScan(dutIdentification, sameDUT);
    });
    lock.Unlock();
    if (m_da) m_da->FireStateChanged();
    return result;
}

HRESULT CQuellis::Cancel() {
    return RunMethod([&] {
        ObjectLock lock(this);
        DA().GetScanManager().m_bCancel = true;
    });
}

HRESULT CQuellis::AcquisitionProgressGet(LONG* pProgress) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(pProgress != nullptr, E_POINTER);
        DBC_CHECK(m_da != nullptr, QUELLIS_E_NOT_INITIALIZED);
        DBC_CHECK(!m_da->IsModuleState(Tavrick::IS_READY), QUELLIS_E_NOT_ACQUIRING);
        DBC_CHECK(m_da->IsModuleState(Tavrick::IS_BUSY), m_da->CheckState());
        throw MissingObject{};  // the module process comes with the module controller
    });
}

HRESULT CQuellis::AnalysisProgressGet(LONG* pProgress) { return AcquisitionProgressGet(pProgress); }

HRESULT CQuellis::DoOffsetNulling() {
    return RunMethod([&] {
        DBC_CHECK_HRESULT(m_da ? m_da->CheckState() : QUELLIS_E_NOT_INITIALIZED);
        throw MissingObject{};
    });
}

HRESULT CQuellis::put_ActivePowerMode(BOOL) { return NeedsComponent("CQuellis::put_ActivePowerMode", false, false); }

HRESULT CQuellis::get_PowerMeterValue(FLOAT* pVal) {
    return RunMethod("CQuellis::get_PowerMeterValue", [&] {
        ObjectLock lock(this);
        DBC_CHECK(pVal != nullptr, E_POINTER);
        DBC_CHECK(DA().IsPowerMeterOn(), QUELLIS_E_WRONG_MODE);
        throw MissingObject{};
    });
}

HRESULT CQuellis::put_SaveRawData(BOOL) { return NeedsComponent("CQuellis::put_SaveRawData", false, false); }

// ---- IInformation

HRESULT CQuellis::get_Inspection(IUnknown** pVal) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(pVal != nullptr, E_POINTER);
        *pVal = DA().GetInspection().Detach();
    });
}

HRESULT CQuellis::put_Inspection(IUnknown* newVal) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(newVal != nullptr, E_POINTER);
        DA().PutInspection(newVal);
    });
}

HRESULT CQuellis::get_Parameters(IUnknown** pVal) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(pVal != nullptr, E_POINTER);
        CComPtr<IUnknown> parameters = DA().GetInstInfo().Parameters();
        *pVal = parameters.Detach();
    });
}

HRESULT CQuellis::get_ModuleInformation(IUnknown** pVal) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(pVal != nullptr, E_POINTER);
        CComPtr<IUnknown> information = DA().GetInstInfo().Information();
        *pVal = information.Detach();
    });
}

HRESULT CQuellis::put_AnalysisMode(LONG newVal) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DA().GetScanManager().m_lAnalysisMode = newVal;
    });
}

// ---- engineering

void CQuellis::CheckEngineeringMode() { DBC_CHECK(DA().IsEngineeringMode(), QUELLIS_E_ENGINEERING_ONLY); }

HRESULT CQuellis::NeedsComponent(const char* log_text, bool locked, bool mode_tested) {
    return RunMethod(log_text, [&] {
        ObjectLock lock(locked ? this : nullptr);
        if (mode_tested) CheckEngineeringMode();
        DA();
        throw MissingObject{};
    });
}

HRESULT CQuellis::PutParameter(LONG key, DOUBLE value, bool mode_tested, const char* log_text) {
    return RunMethod(log_text, [&] {
        ObjectLock lock(this);
        if (mode_tested) CheckEngineeringMode();
        DA().GetScanManager().m_mapParam[key] = value;
    });
}

HRESULT CQuellis::put_ScanProcess(eScanProcess process) {
    return RunMethod("CQuellis::put_ScanProcess", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK(process >= SCAN_NORMAL && process <= SCAN_REF_LASER, E_INVALIDARG);
        DA().GetScanManager().m_eScanProcess = process;
    });
}

HRESULT CQuellis::BuildCalibrationResultAndSaveToFile(BSTR) {
    return NeedsComponent("CQuellis::BuildCalibrationResultAndSaveToFile", false, true);
}
HRESULT CQuellis::WriteCalibrationFileToFlash(BSTR) {
    return NeedsComponent("CQuellis::WriteCalibrationFileToFlash", false, true);
}
HRESULT CQuellis::CloseLaser() { return NeedsComponent("CQuellis::CloseLaser", true, true); }

HRESULT CQuellis::GetOpticalCourseAndPeakResults(DOUBLE* pdMinPos, DOUBLE* pdMaxPos, SAFEARRAY** plPeakList,
                                                 LONG* plROptCourse, LONG* plRPeak) {
    return RunMethod("CQuellis::GetOpticalCourseAndPeakResults", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK(pdMinPos && pdMaxPos && plPeakList && plROptCourse && plRPeak, E_POINTER);
        DA().GetScanManager().GetOpticalCourseAndPeakResults(pdMinPos, pdMaxPos, plPeakList, plROptCourse, plRPeak);
    });
}

HRESULT CQuellis::GetInterferenceFringeAmpResults(DOUBLE* pdModulation, DOUBLE* pdFluctuation, LONG* plRModulation,
                                                  LONG* plRFluctuation) {
    return RunMethod("CQuellis::GetInterferenceFringeAmpResults", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK(pdModulation && pdFluctuation && plRModulation && plRFluctuation, E_POINTER);
        DA().GetScanManager().GetInterferenceFringeAmpResults(pdModulation, pdFluctuation, plRModulation,
                                                              plRFluctuation);
    });
}

HRESULT CQuellis::GetExtRatio2Results(DOUBLE* pdRatio1, DOUBLE* pdRatio2, LONG* plResult) {
    return RunMethod("CModuleKx47::GetExtRatio2Results", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK(pdRatio1 && pdRatio2 && plResult, E_POINTER);
        DA().GetScanManager().GetExtRatio2Results(pdRatio1, pdRatio2, plResult);
    });
}

HRESULT CQuellis::GetExtRatio1Results(DOUBLE* pdPhaseDifference, DOUBLE* pd2FCompAmp, LONG* plResultAngle,
                                      LONG* plResult2FCompAmp) {
    return RunMethod("CModuleKx47::GetExtRatio1Results", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK(pdPhaseDifference && pd2FCompAmp && plResultAngle && plResult2FCompAmp, E_POINTER);
        DA().GetScanManager().GetExtRatio1Results(pdPhaseDifference, pd2FCompAmp, plResultAngle, plResult2FCompAmp);
    });
}

HRESULT CQuellis::GetBaselineQualityResult(DOUBLE* pdMeanBaseline, LONG* plResult) {
    return RunMethod("CModuleKx47::GetBaselineQualityResult", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK(pdMeanBaseline && plResult, E_POINTER);
        DA().GetScanManager().GetBaselineQualityResult(pdMeanBaseline, plResult);
    });
}

HRESULT CQuellis::GetSpeedVariationResult(DOUBLE* pdMean, DOUBLE* pdStanDev, DOUBLE* pdMinMaxDev, LONG* plRMean,
                                          LONG* plRStanDev, LONG* plRMinMaxDev) {
    return RunMethod("CModuleKx47::GetSpeedVariationResult", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK(pdMean && pdStanDev && pdMinMaxDev && plRMean && plRStanDev && plRMinMaxDev, E_POINTER);
        DA().GetScanManager().GetSpeedVariationResult(pdMean, pdStanDev, pdMinMaxDev, plRMean, plRStanDev,
                                                      plRMinMaxDev);
    });
}

HRESULT CQuellis::GetAutoScaleInfo(BSTR*) { return NeedsComponent("CModuleKx47::GetAutoScaleInfo", true, true); }

HRESULT CQuellis::put_MinPosition(DOUBLE v) { return PutParameter(0, v, true, "CModuleKx47::put_MinPosition"); }
HRESULT CQuellis::put_MaxPosition(DOUBLE v) { return PutParameter(1, v, true, "CModuleKx47::put_MaxPosition"); }
HRESULT CQuellis::put_MaxAmplitude(DOUBLE v) { return PutParameter(2, v, true, "CModuleKx47::put_MaxAmplitude"); }
HRESULT CQuellis::put_ModulationRatio(DOUBLE v) {
    return PutParameter(3, v, true, "CModuleKx47::put_ModulationRatio");
}
HRESULT CQuellis::put_FluctuationRatio(DOUBLE v) {
    return PutParameter(4, v, true, "CModuleKx47::put_FluctuationRatio");
}
HRESULT CQuellis::put_MaxMinRatio(DOUBLE v) { return PutParameter(5, v, true, "CModuleKx47::put_MaxMinRatio"); }
HRESULT CQuellis::put_PhaseDifference(DOUBLE v) {
    return PutParameter(6, v, true, "CModuleKx47::put_PhaseDifference");
}
HRESULT CQuellis::put_PhaseDifferenceTolerance(DOUBLE v) {
    return PutParameter(7, v, true, "CModuleKx47::put_PhaseDifferenceTolerance");
}
HRESULT CQuellis::put_Comp2FAmplitude(DOUBLE v) {
    return PutParameter(8, v, true, "CModuleKx47::put_Comp2FAmplitude");
}
HRESULT CQuellis::put_BaselineParamSrc(DOUBLE v) {
    return PutParameter(9, v, true, "CModuleKx47::put_BaselineParamSrc");
}
HRESULT CQuellis::put_MeanSpeed(DOUBLE v) { return PutParameter(11, v, true, "CModuleKx47::put_MeanSpeed"); }
HRESULT CQuellis::put_MeanSpeedTolerance(DOUBLE v) {
    return PutParameter(13, v, true, "CModuleKx47::put_MeanSpeedTolerance");
}
HRESULT CQuellis::put_StandDevSpeed(DOUBLE v) {
    return PutParameter(12, v, true, "CModuleKx47::put_StandDevSpeed");
}
HRESULT CQuellis::put_MinMaxDeviationSpeed(DOUBLE v) {
    return PutParameter(14, v, true, "CModuleKx47::put_MinMaxDeviationSpeed");
}
HRESULT CQuellis::put_BaseLineAnalysisWavelength(LONG v) {
    return PutParameter(10, static_cast<DOUBLE>(v), false, "CQuellis::put_BaseLineAnalysisWavelength");
}

HRESULT CQuellis::SetReferenceSpectrumForCalibration(SAFEARRAY** afSpectrum, DOUBLE, DOUBLE) {
    return RunMethod("CQuellis::SetReferenceSpectrumForCalibration", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK(afSpectrum != nullptr, E_POINTER);
        throw MissingObject{};
    });
}
HRESULT CQuellis::put_AutoScale(BOOL) { return NeedsComponent("CQuellis::put_AutoScale", false, true); }
HRESULT CQuellis::put_ScaleIndex(LONG) { return NeedsComponent("CQuellis::put_ScaleIndex", false, true); }

HRESULT CQuellis::put_ExtRatio1ResultDir(BSTR value) {
    return RunMethod("CQuellis::put_ExtRatio1ResultDir", [&] {
        ObjectLock lock(this);
        DA().GetScanManager().SetExtRatio1ResultDir(AnsiText(value));
    });
}

HRESULT CQuellis::put_ReferenceLaserWavelength(DOUBLE) {
    return NeedsComponent("CQuellis::put_ReferenceLaserWavelength", true, false);
}
HRESULT CQuellis::get_ReferenceLaserWavelength(DOUBLE* value) {
    if (!value) return E_POINTER;
    return NeedsComponent("CQuellis::get_ReferenceLaserWavelength", true, false);
}
HRESULT CQuellis::put_CalibrationSourceWavelength(DOUBLE) {
    return NeedsComponent("CQuellis::put_CalibrationSourceWavelength", true, false);
}

}  // namespace Quellis
