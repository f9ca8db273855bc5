/*
 * Carries out the instrument's COM calls by guarding them and passing them on to one CDirectAccess
 * object, m_da, which holds the components, the state and the scan manager. Initialize creates
 * that object and sets the module going, so it has to come before a scan, a nulling or the loading
 * of settings. Method bodies mostly run inside RunMethod, where a failed check or a missing
 * component ends the body and becomes the returned HRESULT. State changes and completions travel
 * back through CDirectAccess to NotifyState and FireCompletion, which serve two separate
 * connection points. Where both locks are needed, the notification lock (Told) is taken before the
 * object lock.
 */
#include "instruments/pmd/Instrument.h"

#include <iterator>
#include <optional>
#include <vector>

#include "ErrorHandling/Common/contract.h"
#include "instruments/pmd/helpers/auto_lock.h"
#include "instruments/pmd/method_frame.h"
#include "instruments/pmd/quellis_resources.h"
#include "platform/com/bstr.h"
#include "platform/com/codepage.h"
#include "platform/com/guid_text.h"
#include "platform/com/safearray.h"
#include "instruments/pmd/calibration_file.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Quellis::IPMDKx47Instrument>() {
    // The table has no entries. Being a function-local static, it is built on the first call, and
    // every caller gets a reference to the same object.
    static const DispatchTable table{};
    return table;
}

namespace Quellis {
namespace {

using ObjectLock = SelvarTools::CAutoLock<CQuellis>;

// The interfaces whose failures could carry error information.
constexpr const IID* kErrorInfoInterfaces[] = {
    &IPMDKx47Instrument::iid,   &Tavrick::IInstrument::iid,
    &IDispatch::iid,            &ISupportErrorInfo::iid,
    &IPersistStreamInit::iid,   &IPersist::iid,
    &IConnectionPointContainer::iid, &Tavrick::IInitializeInstrumentLocation::iid,
    &Tavrick::IMonoModuleInstrument::iid,
};

// The engineering parameters: their key in the scan manager's map, whether
// they need the engineering mode, and the text logged when they fail.
constexpr ParameterRow kParameterPuts[] = {
    {0, true, "CModuleKx47::put_MinPosition"},
    {1, true, "CModuleKx47::put_MaxPosition"},
    {2, true, "CModuleKx47::put_MaxAmplitude"},
    {3, true, "CModuleKx47::put_ModulationRatio"},
    {4, true, "CModuleKx47::put_FluctuationRatio"},
    {5, true, "CModuleKx47::put_MaxMinRatio"},
    {6, true, "CModuleKx47::put_PhaseDifference"},
    {7, true, "CModuleKx47::put_PhaseDifferenceTolerance"},
    {8, true, "CModuleKx47::put_Comp2FAmplitude"},
    {9, true, "CModuleKx47::put_BaselineParamSrc"},
    {11, true, "CModuleKx47::put_MeanSpeed"},
    {13, true, "CModuleKx47::put_MeanSpeedTolerance"},
    {12, true, "CModuleKx47::put_StandDevSpeed"},
    {14, true, "CModuleKx47::put_MinMaxDeviationSpeed"},
    {10, false, "CQuellis::put_BaseLineAnalysisWavelength"},
};

}  // namespace

// The reset runs in the destructor body, before any member is destroyed. CDirectAccess keeps a
// reference to this object, so its own teardown still finds the connection points and the other
// members alive.
CQuellis::~CQuellis() { m_da.reset(); }

// The number goes out before the text, both on the state connection point. The text is passed
// through and not freed here, so it remains the caller's to release.
void CQuellis::NotifyState(LONG state, BSTR text) {
    m_stateEvents.FireInstrumentState(state);
    m_stateEvents.FireInstrumentStateText(text);
}

void CQuellis::FireCompletion(LONG dispid, LONG result) {
    // The abort event carries no argument, so its result is dropped here; the other completion
    // events pass theirs to the sinks.
    if (dispid == DISPID_AbortCompleted) {
        m_completionEvents.fire_each(dispid);
    } else {
        m_completionEvents.fire_each(dispid, result);
    }
}

HRESULT CQuellis::InterfaceSupportsErrorInfo(REFIID riid) {
    for (const IID* iid : kErrorInfoInterfaces)
        if (*iid == riid) return S_OK;
    // S_FALSE is the standard COM answer for an interface without error information. It is a
    // success code, so callers have to compare with S_OK and not use SUCCEEDED.
    return S_FALSE;
}

HRESULT CQuellis::EnumConnectionPoints(IEnumConnectionPoints** points) {
    // These are plain pointers to two members of this object; the vector takes no reference of its
    // own. A new connection point has to be added both here and in FindConnectionPoint.
    const std::vector<IConnectionPoint*> listed{&m_completionEvents, &m_stateEvents};
    return quor::com::CreateEnumerator(listed, points);
}

HRESULT CQuellis::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid == _IPMDKx47InstrumentEvents::iid) *point = &m_completionEvents;
    if (riid == Tavrick::IInstrumentEvents::iid) *point = &m_stateEvents;
    // An unknown identifier leaves the null written above in the caller's variable. On a match the
    // reference added next belongs to the caller, who releases it.
    if (!*point) return CONNECT_E_NOCONNECTION;
    (*point)->AddRef();
    return S_OK;
}

// ---- settings

bool CQuellis::IsDataDirty() {
    ObjectLock lock(this);
    // Before the first Initialize there are no settings, and the answer is false, not an error.
    return m_da && m_da->GetInstInfo().IsDirty();
}

HRESULT CQuellis::LoadData(IStream* stream) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(m_da != nullptr, E_POINTER);
        // The settings are loaded first, then the module offsets are read from the parameters and
        // sent to the module. Nothing here rolls the loaded settings back if the later steps fail.
        // As ModuleParam() raises while the component is missing, the method succeeds only after
        // Initialize has created the components.
        DBC_CHECK_HRESULT(m_da->GetInstInfo().LoadParam(stream));
        SAFEARRAY* offsets = nullptr;
        const HRESULT read = m_da->Parameters()->GetModuleOffsets(&offsets);
        // The inner RunMethod catches a failed read, a missing component or a refusal by the
        // module as a code. Without it such a failure would leave the method at once and the
        // offsets array would leak.
        const HRESULT sent = RunMethod([&] {
            DBC_CHECK_HRESULT(read);
            DBC_CHECK_HRESULT(m_da->ModuleParam()->SetOffsets(offsets));
        });
        // Reached on success and failure alike. A null array, left when the read delivered
        // nothing, is accepted by SafeArrayDestroy. The kept code is raised again only after this.
        SafeArrayDestroy(offsets);
        DBC_CHECK_HRESULT(sent);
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

// The engineering access code goes to the analysis, then to the module's
// parameters; their answers are theirs.
void CQuellis::GrantEngineeringAccess(const std::string& code) {
    CDirectAccess& da = *m_da;
    // The flag is set before the components see the code, so it stays set even if one of them
    // turns out to be missing and the method fails.
    da.GetInstInfo().m_bEngineeringMode = true;
    BSTR text = quor::com::bstr_from_utf8(code);
    // Analysis() and ModuleParam() raise when their component is missing. Turning that into a code
    // here lets the string be freed before the failure is raised again.
    const HRESULT handed = RunMethod([&] {
        da.Analysis()->EngineeringAccess(text);
        da.ModuleParam()->EngineeringAccess(text);
    });
    SysFreeString(text);
    DBC_CHECK_HRESULT(handed);
}

HRESULT CQuellis::Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR, BSTR options) {
    // The first lock covers only the creation of m_da, so that two concurrent first calls cannot
    // both make one. A later call finds the object and reuses it, along with the state it
    // recorded.
    ObjectLock lock(this);
    const std::string code = EngineeringAccessCode();
    const InitOptions chosen = ParseOptions(AnsiText(options), code);
    if (!m_da) {
        m_da.reset(new (std::nothrow) CDirectAccess(*this));
        if (!m_da) return E_OUTOFMEMORY;
    }
    CDirectAccess& da = *m_da;
    // The module's end waits until this call has told its own state.
    lock.Unlock();
    // Told needs an existing CDirectAccess and has to be taken before the object lock, hence the
    // unlock, Told, relock sequence. Another thread may run its own Initialize in the gap, which
    // is why the state is tested only after the relock.
    CDirectAccess::Told told(da);
    ObjectLock relock(this);
    const HRESULT result = RunMethod([&] {
        DBC_CHECK(!da.IsModuleState(Tavrick::IS_INITIALIZING), QUELLIS_E_INITIALIZING);
        // A defective instrument fails this check too. After a failed initialisation a further
        // call is therefore refused with QUELLIS_E_ALREADY_INITIALIZED for as long as the state
        // stays defective.
        DBC_CHECK(da.IsModuleState(Tavrick::IS_UNINITIALIZED), QUELLIS_E_ALREADY_INITIALIZED);
        // The location is kept unsigned, while the module below receives the original signed
        // numbers. A card of -1, for example, is recorded as 65535.
        da.GetInstInfo().SetLocation(static_cast<USHORT>(card), static_cast<USHORT>(link),
                                     static_cast<USHORT>(unit), static_cast<USHORT>(slot));
        da.m_bUseCalibration = chosen.useCalibration;
        CComPtr<IUnknown> made;
        // The parameters, the module information and the inspection are each fetched once, so a
        // failure to provide one ends the initialisation before any component is created. The
        // getters take the object lock again on this thread, so that lock has to be re-entrant.
        DBC_CHECK_HRESULT(get_Parameters(&made));
        // The next getter overwrites the pointer without releasing it, so the reference has to be
        // given up first or it would leak.
        made.Release();
        DBC_CHECK_HRESULT(get_ModuleInformation(&made));
        made.Release();
        DBC_CHECK_HRESULT(get_Inspection(&made));
        // A braced class identifier takes 38 characters and a terminating null, 39 in all, so 40
        // is enough.
        OLECHAR controller[40] = {};
        StringFromGUID2(chosen.controller, controller, 40);
        da.CreateComponents(controller);
        // This has to follow CreateComponents, since it uses the analysis and the module
        // parameters, and it comes before the module itself starts to initialise.
        if (chosen.engineering) GrantEngineeringAccess(code);
        DBC_CHECK_HRESULT(da.ModuleController()->Initialize(card, link, unit, slot, VARIANT_TRUE));
        // The state moves on only once the module has accepted the start. A module's end arriving
        // on another thread meanwhile waits for the Told held here, so it cannot be overwritten by
        // this line.
        da.SetModuleState(Tavrick::IS_INITIALIZING);
    });
    // An instrument whose initialisation is under way stays so: its end still makes it ready.
    const bool refused = result == QUELLIS_E_ALREADY_INITIALIZED || result == QUELLIS_E_INITIALIZING;
    // A refused call changes nothing: a second Initialize during the first returns
    // QUELLIS_E_INITIALIZING and the state stays IS_INITIALIZING. Any other failure, such as a
    // component that cannot be created, marks the instrument defective.
    if (FAILED(result) && !refused) da.SetModuleState(Tavrick::IS_DEFECTIVE);
    // The object lock is given up before the change is announced. The notification waits in the
    // queue and goes out when told is destroyed on return, with no instrument lock held, so that a
    // sink may call back.
    relock.Unlock();
    da.FireStateChanged();
    return result;
}

// ---- IControl

// The Busy state is told before the module's end can be: that end waits
// for the notification lock this start holds.
HRESULT CQuellis::Start(BSTR dutIdentification, BOOL sameDUT) {
    // Told can be built only on an existing CDirectAccess, so it is optional: before Initialize
    // the call goes on without it and ends with QUELLIS_E_NOT_INITIALIZED. It is declared before
    // the object lock to keep the lock order.
    std::optional<CDirectAccess::Told> told;
    if (m_da) told.emplace(*m_da);
    ObjectLock lock(this);
    const HRESULT result = RunMethod([&] {
        DBC_CHECK_HRESULT(m_da ? m_da->CheckState() : QUELLIS_E_NOT_INITIALIZED);
        m_da->GetScanManager().StartScan(dutIdentification, sameDUT);
    });
    // Released by hand so that FireStateChanged runs without the object lock. Told outlives it and
    // delivers the Busy notification at the end of the method, ahead of the scan's completion.
    lock.Unlock();
    if (m_da) m_da->FireStateChanged();
    return result;
}

HRESULT CQuellis::Cancel() {
    return RunMethod([&] {
        ObjectLock lock(this);
        // Only a request is recorded: the call does not wait for the scan to stop, and it does not
        // test whether one is running.
        DA().GetScanManager().m_bCancel = true;
    });
}

// The progress of a running scan: the module's or the analysis's answer.
template <class Read>
HRESULT CQuellis::ProgressOf(LONG* pProgress, Read read) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(pProgress != nullptr, E_POINTER);
        DBC_CHECK(m_da != nullptr, QUELLIS_E_NOT_INITIALIZED);
        // Ready has to be singled out before the next check. CheckState answers S_OK in Ready, so
        // it could not serve as the failure code there; for the remaining states, such as
        // defective, it supplies the code that is returned.
        DBC_CHECK(!m_da->IsModuleState(Tavrick::IS_READY), QUELLIS_E_NOT_ACQUIRING);
        DBC_CHECK(m_da->IsModuleState(Tavrick::IS_BUSY), m_da->CheckState());
        DBC_CHECK_HRESULT(read(*m_da));
    });
}

HRESULT CQuellis::AcquisitionProgressGet(LONG* pProgress) {
    // The lambda runs after ProgressOf has checked the pointer and the Busy state, and still under
    // the object lock. The same holds for the analysis's progress below.
    return ProgressOf(pProgress, [pProgress](CDirectAccess& da) { return da.ModuleProcess()->get_Progress(pProgress); });
}

HRESULT CQuellis::AnalysisProgressGet(LONG* pProgress) {
    return ProgressOf(pProgress, [pProgress](CDirectAccess& da) { return da.Analysis()->get_Progress(pProgress); });
}

// The check, the power switch and the start go under the lock, so that the
// module's end of the nulling finds the instrument busy.
HRESULT CQuellis::DoOffsetNulling() {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK_HRESULT(m_da ? m_da->CheckState() : QUELLIS_E_NOT_INITIALIZED);
        CDirectAccess& da = *m_da;
        // Fetched before anything is changed, so a missing component fails the call with the state
        // and the power mode untouched.
        ModuleKx47::IModuleProcess* process = da.ModuleProcess();
        // The module's power mode is switched off but m_bPowerMeterOn is left set. The flag thus
        // remembers that the mode was on, and the failure branch below relies on it to switch it
        // back.
        if (da.IsPowerMeterOn()) DBC_CHECK_HRESULT(process->put_PowerMode(VARIANT_FALSE));
        // Busy is recorded before the nulling starts; set afterwards, it could overwrite the state
        // left by an end that came quickly.
        da.SetModuleState(Tavrick::IS_BUSY);
        const HRESULT started = process->ExecuteOffsetNulling();
        if (FAILED(started)) {
            // A nulling that did not start sends no end to wait for, so the state and the power
            // mode are put back here. The result of switching the power on again is ignored; the
            // caller gets the nulling's own failure.
            da.SetModuleState(Tavrick::IS_READY);
            if (da.IsPowerMeterOn()) process->put_PowerMode(VARIANT_TRUE);
        }
        DBC_CHECK_HRESULT(started);
    });
}

// The flag follows the module: a refused switch leaves it as it was.
HRESULT CQuellis::put_ActivePowerMode(BOOL newVal) {
    return RunMethod("CQuellis::put_ActivePowerMode", [&] {
        CDirectAccess& da = DA();
        DBC_CHECK_HRESULT(da.ModuleProcess()->put_PowerMode(static_cast<VARIANT_BOOL>(newVal)));
        // Narrowing to SHORT gives the flag the same 16 bits the module was sent. A newVal of
        // 65536 becomes 0 for both, so the flag is false, where a test of the full value would say
        // true.
        da.GetInstInfo().m_bPowerMeterOn = static_cast<SHORT>(newVal) != 0;
    });
}

HRESULT CQuellis::get_PowerMeterValue(FLOAT* pVal) {
    return RunMethod("CQuellis::get_PowerMeterValue", [&] {
        ObjectLock lock(this);
        DBC_CHECK(pVal != nullptr, E_POINTER);
        // The value is read only while the power mode is on; otherwise the caller gets
        // QUELLIS_E_WRONG_MODE and the module is not asked.
        DBC_CHECK(DA().IsPowerMeterOn(), QUELLIS_E_WRONG_MODE);
        DBC_CHECK_HRESULT(DA().ModuleProcess()->get_PowerValue(pVal));
    });
}

HRESULT CQuellis::put_SaveRawData(BOOL newVal) {
    return RunMethod("CQuellis::put_SaveRawData",
                     [&] { DBC_CHECK_HRESULT(DA().ModuleParam()->put_SaveRawData(newVal)); });
}

// ---- IInformation

HRESULT CQuellis::get_Inspection(IUnknown** pVal) {
    return RunMethod([&] {
        ObjectLock lock(this);
        // GetInspection returns a counted pointer by value, and Detach hands its reference to the
        // caller, who has to release it. The parameters and module information getters below work
        // the same way.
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
        *pVal = DA().GetInstInfo().Parameters().Detach();
    });
}

HRESULT CQuellis::get_ModuleInformation(IUnknown** pVal) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(pVal != nullptr, E_POINTER);
        *pVal = DA().GetInstInfo().Information().Detach();
    });
}

HRESULT CQuellis::put_AnalysisMode(LONG newVal) {
    return RunMethod([&] {
        ObjectLock lock(this);
        // The mode is stored as given, without a test of its range or of the instrument state.
        DA().GetScanManager().m_lAnalysisMode = newVal;
    });
}

// ---- engineering

void CQuellis::CheckEngineeringMode() { DBC_CHECK(DA().IsEngineeringMode(), QUELLIS_E_ENGINEERING_ONLY); }

HRESULT CQuellis::PutParameter(ParameterPut which, DOUBLE value) {
    // The row is picked by position but the value is stored under the row's key, and the two
    // differ near the end: position 11 (counting from 0) has key 13, and the last row, position
    // 14, has key 10. The ParameterPut values have to stay in step with the order of the rows.
    const ParameterRow& row = kParameterPuts[which];
    return RunMethod(row.log_text, [&] {
        ObjectLock lock(this);
        if (row.mode_tested) CheckEngineeringMode();
        // The value goes no further than the scan manager's map here; the module is not called. A
        // later put of the same parameter replaces it, and no range is tested.
        DA().GetScanManager().m_mapParam[row.key] = value;
    });
}

HRESULT CQuellis::put_ScanProcess(eScanProcess process) {
    return RunMethod("CQuellis::put_ScanProcess", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        // A client can pass any integer as the enumeration, so both ends are tested. The check
        // relies on the valid processes lying between these two enumerators without gaps.
        DBC_CHECK(process >= SCAN_NORMAL && process <= SCAN_REF_LASER, E_INVALIDARG);
        DA().GetScanManager().m_eScanProcess = process;
    });
}

// The analysis's calibration result as the two calibration files.
HRESULT CQuellis::BuildCalibrationResultAndSaveToFile(BSTR sFileName) {
    return RunMethod("CQuellis::BuildCalibrationResultAndSaveToFile", [&] {
        CheckEngineeringMode();
        SAFEARRAY* values = nullptr;
        const HRESULT made = DA().QualifProcess()->get_CalibrationResult(&values);
        // The array belongs to this method once it is returned. The failure of the call that made
        // it is raised inside the inner RunMethod, so that whatever was delivered is destroyed on
        // that path too.
        const HRESULT written = RunMethod([&] {
            DBC_CHECK_HRESULT(made);
            DBC_CHECK(values != nullptr && SafeArrayGetDim(values) == 1, E_INVALIDARG);
            VARTYPE type = VT_EMPTY;
            // The call's result is not tested: if it fails, type is still VT_EMPTY and the next
            // check refuses the array.
            SafeArrayGetVartype(values, &type);
            DBC_CHECK(type == VT_R4, DISP_E_TYPEMISMATCH);
            FLOAT* data = nullptr;
            DBC_CHECK_HRESULT(SafeArrayAccessData(values, reinterpret_cast<void**>(&data)));
            // The outcome is kept and not raised at once, because the array has to be unlocked
            // first: SafeArrayDestroy refuses an array whose data is still being accessed. The
            // count comes from the single dimension checked above.
            const HRESULT filed = WriteCalibrationFiles(AnsiText(sFileName), data,
                                                        static_cast<std::size_t>(values->rgsabound[0].cElements));
            DBC_CHECK_HRESULT(SafeArrayUnaccessData(values));
            DBC_CHECK_HRESULT(filed);
        });
        SafeArrayDestroy(values);
        DBC_CHECK_HRESULT(written);
    });
}

// The file's values to the module's flash; the module's answer is the
// method's. A file that cannot be read sends nothing.
HRESULT CQuellis::WriteCalibrationFileToFlash(BSTR sFileName) {
    // The module's answer is kept apart from the result of RunMethod so that it reaches the caller
    // unchanged. If the module answers S_FALSE, result is S_OK and the method returns S_FALSE.
    HRESULT answer = S_OK;
    const HRESULT result = RunMethod("CQuellis::WriteCalibrationFileToFlash", [&] {
        CheckEngineeringMode();
        // Fetched before the file is read, so a missing engineering interface ends the call first.
        ModuleKx47::IModuleEngineering* engineering = DA().ModuleEngineering();
        std::vector<float> values;
        DBC_CHECK_HRESULT(ReadCalibrationFile(AnsiText(sFileName), values));
        SAFEARRAY* array = quor::com::safe_array_of(VT_R4, values.data(), static_cast<ULONG>(values.size()));
        DBC_CHECK(array != nullptr, E_OUTOFMEMORY);
        // The answer is stored, not checked, so that the array is destroyed on the next line even
        // when the module refuses the data.
        answer = engineering->WriteCalibrationToFlash(&array);
        SafeArrayDestroy(array);
    });
    return FAILED(result) ? result : answer;
}

HRESULT CQuellis::CloseLaser() {
    // Failures here are logged under the CModuleKx47 name, as for several methods below, so a log
    // search for CQuellis alone misses them.
    return RunMethod("CModuleKx47::CloseLaser", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK_HRESULT(DA().ModuleEngineering()->CloseLaser());
    });
}

HRESULT CQuellis::GetOpticalCourseAndPeakResults(DOUBLE* pdMinPos, DOUBLE* pdMaxPos, SAFEARRAY** plPeakList,
                                                 LONG* plROptCourse, LONG* plRPeak) {
    return RunMethod("CQuellis::GetOpticalCourseAndPeakResults", [&] {
        ObjectLock lock(this);
        // The mode is tested before the pointers: outside engineering mode a call with null
        // pointers gets QUELLIS_E_ENGINEERING_ONLY, not E_POINTER. The result getters that follow
        // keep this order.
        CheckEngineeringMode();
        // All the outputs are required. One null pointer fails the call before the scan manager
        // runs, so none of the others is written.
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
        // The instrument state is not tested in this wrapper; whether there is a result to give is
        // left to the scan manager.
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

HRESULT CQuellis::GetAutoScaleInfo(BSTR* retVal) {
    return RunMethod("CModuleKx47::GetAutoScaleInfo", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK(retVal != nullptr, E_POINTER);
        // Unlike the result getters above, this asks the module itself, not the scan manager. By
        // COM convention the returned string is the caller's to free.
        DBC_CHECK_HRESULT(DA().ModuleEngineering()->get_AutoScaleInfo(retVal));
    });
}

// These setters differ only in the row they choose; the key, the mode test and the log text come
// from kParameterPuts. A new parameter needs an enumerator and a row at the matching position.
HRESULT CQuellis::put_MinPosition(DOUBLE v) { return PutParameter(kMinPosition, v); }
HRESULT CQuellis::put_MaxPosition(DOUBLE v) { return PutParameter(kMaxPosition, v); }
HRESULT CQuellis::put_MaxAmplitude(DOUBLE v) { return PutParameter(kMaxAmplitude, v); }
HRESULT CQuellis::put_ModulationRatio(DOUBLE v) { return PutParameter(kModulationRatio, v); }
HRESULT CQuellis::put_FluctuationRatio(DOUBLE v) { return PutParameter(kFluctuationRatio, v); }
HRESULT CQuellis::put_MaxMinRatio(DOUBLE v) { return PutParameter(kMaxMinRatio, v); }
HRESULT CQuellis::put_PhaseDifference(DOUBLE v) { return PutParameter(kPhaseDifference, v); }
HRESULT CQuellis::put_PhaseDifferenceTolerance(DOUBLE v) { return PutParameter(kPhaseDifferenceTolerance, v); }
HRESULT CQuellis::put_Comp2FAmplitude(DOUBLE v) { return PutParameter(kComp2FAmplitude, v); }
HRESULT CQuellis::put_BaselineParamSrc(DOUBLE v) { return PutParameter(kBaselineParamSrc, v); }
HRESULT CQuellis::put_MeanSpeed(DOUBLE v) { return PutParameter(kMeanSpeed, v); }
HRESULT CQuellis::put_MeanSpeedTolerance(DOUBLE v) { return PutParameter(kMeanSpeedTolerance, v); }
HRESULT CQuellis::put_StandDevSpeed(DOUBLE v) { return PutParameter(kStandDevSpeed, v); }
HRESULT CQuellis::put_MinMaxDeviationSpeed(DOUBLE v) { return PutParameter(kMinMaxDeviationSpeed, v); }
HRESULT CQuellis::put_BaseLineAnalysisWavelength(LONG v) {
    // The map holds doubles, and a DOUBLE represents each 32-bit integer exactly, so no digits are
    // lost. This is the one row that works without engineering mode.
    return PutParameter(kBaseLineAnalysisWavelength, static_cast<DOUBLE>(v));
}

HRESULT CQuellis::SetReferenceSpectrumForCalibration(SAFEARRAY** afSpectrum, DOUBLE dMinWavelength,
                                                     DOUBLE dWavelengthStep) {
    return RunMethod("CQuellis::SetReferenceSpectrumForCalibration", [&] {
        ObjectLock lock(this);
        CheckEngineeringMode();
        DBC_CHECK(afSpectrum != nullptr, E_POINTER);
        // The spectrum goes to the analysis's qualification parameters, not to the module, and a
        // refusal there becomes the result of this method.
        DBC_CHECK_HRESULT(DA().QualifParam()->SetReferenceSpectrum(afSpectrum, dMinWavelength, dWavelengthStep));
    });
}

// The module's failure comes back as it is; S_FALSE counts as done.
HRESULT CQuellis::put_AutoScale(BOOL value) {
    return RunMethod("CQuellis::put_AutoScale", [&] {
        CheckEngineeringMode();
        DBC_CHECK_HRESULT(DA().ModuleEngineering()->put_AutoScale(value));
    });
}

HRESULT CQuellis::put_ScaleIndex(LONG value) {
    return RunMethod("CQuellis::put_ScaleIndex", [&] {
        CheckEngineeringMode();
        // The index is not range-tested here; the module decides, and its failure code is
        // returned.
        DBC_CHECK_HRESULT(DA().ModuleEngineering()->put_ScaleIndex(value));
    });
}

HRESULT CQuellis::put_ExtRatio1ResultDir(BSTR value) {
    return RunMethod("CQuellis::put_ExtRatio1ResultDir", [&] {
        ObjectLock lock(this);
        // No engineering mode is needed here, although the results the directory is named for can
        // be read only in that mode.
        DA().GetScanManager().SetExtRatio1ResultDir(AnsiText(value));
    });
}

HRESULT CQuellis::put_ReferenceLaserWavelength(DOUBLE value) {
    return RunMethod("CQuellis::put_ReferenceLaserWavelength", [&] {
        ObjectLock lock(this);
        // The value is kept by the analysis's qualification parameters and not copied here, so the
        // getter below reports what that component holds. Neither asks for engineering mode,
        // unlike the reference spectrum.
        DBC_CHECK_HRESULT(DA().QualifParam()->put_ReferenceLaserWavelength(value));
    });
}

HRESULT CQuellis::get_ReferenceLaserWavelength(DOUBLE* value) {
    return RunMethod("CQuellis::get_ReferenceLaserWavelength", [&] {
        ObjectLock lock(this);
        DBC_CHECK(value != nullptr, E_POINTER);
        DBC_CHECK_HRESULT(DA().QualifParam()->get_ReferenceLaserWavelength(value));
    });
}

HRESULT CQuellis::put_CalibrationSourceWavelength(DOUBLE value) {
    return RunMethod("CQuellis::put_CalibrationSourceWavelength", [&] {
        ObjectLock lock(this);
        DBC_CHECK_HRESULT(DA().QualifParam()->put_CalibrationSourceWavelength(value));
    });
}

}  // namespace Quellis
