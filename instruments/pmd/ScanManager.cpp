/*
 * Takes one scan from the client's start to its completion events. StartScan picks the routines
 * for the scan process, prepares the records and starts the module; AnalyseResult takes the
 * acquisition's end and hands the data to the analysis; CompleteProcess takes the analysis's end
 * and stores the results. m_awaiting lets each end in only when it is due, and m_depth marks a
 * CompleteProcess that a transfer calls from inside AnalyseResult. Reports collect in m_reports
 * under the owner's lock, and the outermost end fires them after leaving it.
 */
#include "instruments/pmd/ScanManager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "instruments/pmd/DirectAccess.h"
#include "instruments/pmd/InstrumentBase.h"
#include "instruments/pmd/SafeArrayToVector.h"
#include "instruments/pmd/helpers/auto_lock.h"
#include "instruments/pmd/method_frame.h"
#include "instruments/pmd/quellis_resources.h"
#include "instruments/pmd/scan_data.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/win/clock.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"

namespace Quellis {

using ObjectLock = SelvarTools::CAutoLock<CInstrumentBase>;
using namespace RESULTSKX47Lib;

// What the engineering scans do beside the shared transfer: the detector
// offsets to the analysis, the band from the parameter map, and the ending
// (a calibration or reference-laser run, or a qualification test with its
// limits, envelope and results).
struct CScanManager::EngineeringScan {
    // A calibration or reference-laser run returns its result directly and is completed within the
    // transfer. A qualification is only started there, and its end comes later through
    // CompleteProcess.
    enum Ending { QUALIFICATION, CALIBRATION, REF_LASER };
    eScanProcess process;
    bool offsetsToAnalysis;
    bool bandFromParamMap;
    Ending ending;
    // The parameters to pass as limits, in the order in which setLimits reads them. The first -1
    // ends the list.
    LONG limitKeys[4];
    // The three pointers from here on are null in the calibration and reference-laser rows. Their
    // transfer returns before setLimits, and their result routine is CompleteNothing, so the
    // pointers are not followed.
    HRESULT (*setLimits)(PellmarLib::IQualifParam*, const DOUBLE* limits);
    HRESULT (PellmarLib::IAnalysisResult::*envelope)(DOUBLE*, DOUBLE*, SAFEARRAY**);
    void (*readResults)(CScanManager&, PellmarLib::IQualifResult*);
};

namespace {

// The module identifier that selects the HeNe parameters; with another identifier the VCSEL
// parameters are used.
constexpr LONG kHeNeModule = 0x1403;

// An array the scan manager owns, destroyed on every way out.
struct OwnedArray {
    SAFEARRAY* array = nullptr;
    // SafeArrayDestroy accepts null, so an array that was not fetched needs no test.
    ~OwnedArray() { SafeArrayDestroy(array); }
};

// A missing identification becomes a null BSTR and an empty one a real BSTR of length 0, so the
// two stay distinct. The caller frees the result.
BSTR NewText(const std::optional<std::u16string>& text) {
    if (!text) return nullptr;
    BSTR made = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    DBC_CHECK(made != nullptr, E_OUTOFMEMORY);
    return made;
}

bool SameIdentification(BSTR text, const std::optional<std::u16string>& wanted) {
    // A missing text matches only another missing one; it does not match an empty text.
    if (!text || !wanted) return !text && !wanted;
    return quor::com::bstr_view(text) == *wanted;
}

// COM promises equal pointers only for IUnknown obtained through QueryInterface, so both sides are
// asked for it before they are compared. A null on either side is not the same object, not even as
// another null.
bool SameObject(IUnknown* a, IUnknown* b) {
    CComPtr<IUnknown> left, right;
    return a && b && SUCCEEDED(a->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&left))) &&
           SUCCEEDED(b->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&right))) && left == right;
}

// The interface `I` of a DUT's sub-object; one that is not one stays empty.
template <class I>
CComPtr<I> AsInterface(IUnknown* object) {
    CComPtr<I> found;
    if (!object) return found;
    const HRESULT asked = object->QueryInterface(I::iid, reinterpret_cast<void**>(&found));
    // Only E_NOINTERFACE gives an empty result. Other failures are raised, so that they are not
    // mistaken for an object of another kind.
    if (asked != E_NOINTERFACE) DBC_CHECK_HRESULT(asked);
    return found;
}

// Guards a pointer in the middle of an expression: null raises E_POINTER, anything else passes
// through. Ownership does not change.
template <class T>
T* Used(T* object) {
    DBC_CHECK(object != nullptr, E_POINTER);
    return object;
}

// Called from the handlers below, where a second exception would keep the end from being reported;
// hence noexcept.
void LogFailure(const char* where) noexcept { QuorError::CentralLogWrite(0, where); }

// ---- the qualification limits and results

HRESULT CourseAndPicLimits(PellmarLib::IQualifParam* param, const DOUBLE* l) {
    return param->SetOpticalCourseAndPeakAmplitudeParam(l[0], l[1], l[2]);
}
HRESULT FringeLimits(PellmarLib::IQualifParam* param, const DOUBLE* l) {
    return param->SetInterferenceFringeAmpParam(l[0], l[1]);
}
HRESULT BaselineLimits(PellmarLib::IQualifParam* param, const DOUBLE* l) { return param->SetBaselineParam(l[0]); }
// The order is that of the speed row's limitKeys: mean, standard deviation, tolerance of the mean,
// min-max deviation. The tolerance comes third, so a change in one place needs the same change in
// the other.
HRESULT SpeedLimits(PellmarLib::IQualifParam* param, const DOUBLE* l) {
    return param->SetSpeedTestParam(l[0], l[1], l[2], l[3]);
}

// A list still held goes before the new one comes.
void CourseAndPicResults(CScanManager& scan, PellmarLib::IQualifResult* result) {
    SafeArrayDestroy(scan.m_peakList);
    // Cleared before the fetch, because a failing call would otherwise leave a pointer to the
    // destroyed list, and the destructor would destroy it again.
    scan.m_peakList = nullptr;
    DBC_CHECK_HRESULT(result->GetMPIDPeaks(&scan.m_peakList, &scan.m_lResultOptCourse));
    DBC_CHECK_HRESULT(result->GetOpticalRange(&scan.m_dMinDelay, &scan.m_dMaxDelay, &scan.m_lResultPeak));
}
void FringeResults(CScanManager& scan, PellmarLib::IQualifResult* result) {
    DBC_CHECK_HRESULT(result->GetModulationRatio(&scan.m_dModulation, &scan.m_lResultModulation));
    DBC_CHECK_HRESULT(result->GetMagnitudeVariation(&scan.m_dFluctuation, &scan.m_lResultFluctuation));
}
void BaselineResults(CScanManager& scan, PellmarLib::IQualifResult* result) {
    DBC_CHECK_HRESULT(result->GetBaselineQualityResult(&scan.m_dMeanBaseline, &scan.m_lResultBaseline));
}
void SpeedResults(CScanManager& scan, PellmarLib::IQualifResult* result) {
    DBC_CHECK_HRESULT(result->GetQuickFluctuationSpeedResult(&scan.m_dMeanSpeed, &scan.m_dStanDevSpeed,
                                                             &scan.m_lResultMeanSpeed, &scan.m_lResultStanDevSpeed));
    DBC_CHECK_HRESULT(result->GetSlowFluctuationSpeedResult(&scan.m_dMinMaxDevSpeed, &scan.m_lResultMinMaxDevSpeed));
}

// ---- the first extinction-ratio scan's file

constexpr DWORD kGenericWrite = 0x40000000;

// "<dir>\TEST3_Y_M_D_h_m_s.asc", or with "_2", "_3"... when taken; the
// file is made new, so that no earlier scan's file is replaced.
HANDLE CreateRawDataFile(const std::string& directory) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stem[64];
    // The numbers are not padded, so month 3 is written as 3 and not as 03.
    std::snprintf(stem, sizeof stem, "\\TEST3_%d_%d_%d_%d_%d_%d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    for (int copy = 1;; ++copy) {
        const std::string name =
            directory + stem + (copy > 1 ? "_" + std::to_string(copy) : std::string()) + ".asc";
        const std::u16string wide = quor::com::to_utf16(name);
        // CREATE_NEW tests and creates in one step, so two writers cannot both take the same name.
        HANDLE file = CreateFileW(wide.c_str(), kGenericWrite, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        // Only a name already taken leads to another round. A missing directory or a denied access
        // raises here, which keeps the loop from running on for ever.
        DBC_CHECK(error == ERROR_FILE_EXISTS, HRESULT_FROM_WIN32(error));
    }
}

void WriteRawData(const std::string& directory, const std::vector<std::uint16_t>& values) {
    // The text is built before the file is made, so a failure in building it leaves no empty file
    // behind.
    const std::string text = ExtRatio1Lines(values);
    HANDLE file = CreateRawDataFile(directory);
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // Read before CloseHandle, which may overwrite the thread's last error.
    const DWORD error = wrote ? 0 : GetLastError();
    CloseHandle(file);
    // Checked only after the handle is closed. A write that succeeds but comes out short has no
    // error of its own and is raised as ERROR_WRITE_FAULT.
    DBC_CHECK(wrote && written == text.size(), HRESULT_FROM_WIN32(error ? error : ERROR_WRITE_FAULT));
}

}  // namespace

// ---- the tables

const CScanManager::ScanRoutines CScanManager::kRoutines[9] = {
    {&CScanManager::StartNormalScan, &CScanManager::AnalyseNormalScan, &CScanManager::CompleteNormalScan, false},
    {&CScanManager::StartEngineeringScan, &CScanManager::AnalyseEngineeringScan,
     &CScanManager::CompleteQualificationScan, false},
    {&CScanManager::StartEngineeringScan, &CScanManager::AnalyseEngineeringScan,
     &CScanManager::CompleteQualificationScan, false},
    {&CScanManager::StartEngineeringScan, &CScanManager::AnalyseExtRatio1Scan, &CScanManager::CompleteNothing, true},
    {&CScanManager::StartExtRatio2Scan, &CScanManager::AnalyseExtRatio2Scan, &CScanManager::CompleteNothing, true},
    {&CScanManager::StartNormalScan, &CScanManager::AnalyseEngineeringScan, &CScanManager::CompleteNothing, true},
    {&CScanManager::StartEngineeringScan, &CScanManager::AnalyseEngineeringScan,
     &CScanManager::CompleteQualificationScan, false},
    {&CScanManager::StartSpeedVariationScan, &CScanManager::AnalyseEngineeringScan,
     &CScanManager::CompleteQualificationScan, false},
    {&CScanManager::StartEngineeringScan, &CScanManager::AnalyseEngineeringScan, &CScanManager::CompleteNothing,
     true},
};

// Engineering() finds a row by its process, so the order here is free, unlike that of kRoutines,
// which is indexed. The four keys have to match the argument order of the limits function named
// beside them.
const CScanManager::EngineeringScan CScanManager::kEngineeringScans[] = {
    {SCAN_COURSE_AND_PIC, false, false, EngineeringScan::QUALIFICATION,
     {PARAM_MIN_OPTICAL_COURSE, PARAM_MAX_OPTICAL_COURSE, PARAM_MAX_AMPLITUDE, -1}, &CourseAndPicLimits,
     &PellmarLib::IAnalysisResult::PmdEnvelop, &CourseAndPicResults},
    {SCAN_INTERFERENCE_FRINGE_AMP, true, false, EngineeringScan::QUALIFICATION,
     {PARAM_MODULATION_RATIO, PARAM_FLUCTUATION_RATIO, -1, -1}, &FringeLimits,
     &PellmarLib::IAnalysisResult::RefEnvelop, &FringeResults},
    {SCAN_CALIBRATION, false, false, EngineeringScan::CALIBRATION, {-1, -1, -1, -1}, nullptr, nullptr, nullptr},
    {SCAN_BASELINE, false, true, EngineeringScan::QUALIFICATION, {PARAM_BASLINE_SRC, -1, -1, -1}, &BaselineLimits,
     &PellmarLib::IAnalysisResult::RefEnvelop, &BaselineResults},
    {SCAN_SPEED_VARIATION, false, false, EngineeringScan::QUALIFICATION,
     {PARAM_SPEED_MEAN, PARAM_SPEED_STANDDEV, PARAM_SPEED_MEAN_TOLERANCE, PARAM_SPEED_MIN_MAX_DEVIATION},
     &SpeedLimits, &PellmarLib::IAnalysisResult::SpeedCurve, &SpeedResults},
    {SCAN_REF_LASER, false, false, EngineeringScan::REF_LASER, {-1, -1, -1, -1}, nullptr, nullptr, nullptr},
};

// m_process is a plain index here, so kRoutines must follow the order of eScanProcess. StartScan
// checks the range before it sets m_process.
const CScanManager::ScanRoutines& CScanManager::Routines() const { return kRoutines[m_process]; }

const CScanManager::EngineeringScan& CScanManager::Engineering() const {
    for (const EngineeringScan& row : kEngineeringScans)
        if (row.process == m_process) return row;
    // The normal scan and the two extinction-ratio scans have no row. The return below only gives
    // the function a value on every path, as the check raises.
    DBC_CHECK(false, E_UNEXPECTED);
    return kEngineeringScans[0];
}

CScanManager::~CScanManager() {
    m_mapParam.clear();
    m_pIDUT.Release();
    m_pIAcquisition.Release();
    // The last peak list still belongs to the manager if no client has fetched it.
    SafeArrayDestroy(m_peakList);
}

// ---- start

void CScanManager::StartScan(BSTR dutIdentification, BOOL sameDUT) {
    // Cleared first, so a cancel meant for the previous scan does not abort this one.
    m_bCancel = false;
    m_dutId.reset();
    if (dutIdentification) {
        const std::u16string_view text = quor::com::bstr_view(dutIdentification);
        // The identification ends at the first NUL: a BSTR holding AB, NUL, C gives AB. Without a
        // NUL, find returns npos and the whole text is taken.
        m_dutId.emplace(text.substr(0, text.find(u'\0')));
    }
    // Only the low 16 bits of the BOOL decide, so 1 gives VARIANT_TRUE while 0x10000 gives
    // VARIANT_FALSE.
    m_bSameDUT = static_cast<SHORT>(sameDUT) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    DBC_CHECK(m_eScanProcess >= SCAN_NORMAL && m_eScanProcess <= SCAN_REF_LASER, E_INVALIDARG);
    // The scan works on this copy to its end. A process selected while it runs takes effect with
    // the next start.
    m_process = m_eScanProcess;
    m_awaiting = Awaiting::Nothing;
    // UndoStart and DiscardAcquisition go by these flags, so they must describe this start alone
    // before the routine runs.
    m_bHasRecord = m_bNewDUT = m_bNewRecord = false;
    try {
        (this->*Routines().start)();
    } catch (...) {
        // Takes out the DUT or record that the failed start had added, then passes the failure on
        // to the client.
        UndoStart();
        throw;
    }
    m_awaiting = Awaiting::Acquisition;
    // The client's start tells the Busy state once it has left the lock.
}

void CScanManager::StartNormalScan() {
    // The records come before the module is touched, so a scan does not start without a place for
    // its results.
    SelectDUT(m_dutId, m_bSameDUT);
    LONG lBand = 0;
    DBC_CHECK_HRESULT(Used(m_da.Parameters().p)->get_WavelengthBand(&lBand));
    // An unknown band raises here, before any parameter has been written to the module.
    const BandParam& band = CInstrumentInfo::Band(lBand);
    ModuleKx47::IModuleParam* param = m_da.ModuleParam();
    DBC_CHECK_HRESULT(param->put_MotorSpeed(band.motorSpeed));
    DBC_CHECK_HRESULT(param->put_PLLNum(band.pllNumerator));
    DBC_CHECK_HRESULT(param->put_PLLDen(band.pllDenominator));
    DBC_CHECK_HRESULT(param->put_HighestSamplingFrequency(band.highestSamplingFrequency));
    DBC_CHECK_HRESULT(m_da.ModuleProcess()->Scan());
    // Set only once the module has accepted the scan, so a failed start leaves the earlier state
    // standing.
    m_da.SetModuleState(Tavrick::IS_BUSY);
}

void CScanManager::StartEngineeringScan() { StartNormalScan(); }

// Makes no DUT and no acquisition. m_bHasRecord therefore stays false, which keeps
// DiscardAcquisition and RecordPmdDelay away from records that an earlier scan left in the
// members.
void CScanManager::StartExtRatio2Scan() {
    DBC_CHECK_HRESULT(m_da.ModuleProcess()->put_ScanMode(1));
    DBC_CHECK_HRESULT(m_da.ModuleProcess()->Scan());
    m_da.SetModuleState(Tavrick::IS_BUSY);
}

void CScanManager::StartSpeedVariationScan() {
    // The mode has to be set before StartNormalScan starts the module. AnalyseResult puts it back
    // to 0 when the acquisition ends.
    DBC_CHECK_HRESULT(m_da.ModuleProcess()->put_ScanMode(2));
    StartNormalScan();
}

// ---- DUT and acquisition records

void CScanManager::SelectDUT(const std::optional<std::u16string>& dutId, VARIANT_BOOL bSameDUT) {
    m_pIDUT.Release();
    m_pIAcquisition.Release();
    if (bSameDUT) {
        IInspection* inspection = Used(m_da.GetInspection().p);
        LONG lCount = 0;
        // A count that cannot be read stays 0. The search then finds nothing and a new DUT is
        // made.
        inspection->get_Count(&lCount);
        // Positions run from 1, and the search goes backwards so that the latest match wins: with
        // the same identification at 1 and 3, the DUT at 3 is taken.
        for (LONG position = lCount; position >= 1 && !m_pIDUT; --position) {
            CComPtr<IDUT> dut;
            if (FAILED(inspection->get_Item(position, &dut)) || !dut) continue;
            BSTR text = nullptr;
            dut->get_Identification(&text);
            if (SameIdentification(text, dutId)) m_pIDUT = dut;
            SysFreeString(text);
        }
    }
    CreateDUTAndAcquisition(dutId);
}

void CScanManager::CreateDUTAndAcquisition(const std::optional<std::u16string>& dutId) {
    if (!m_pIDUT) {
        DBC_CHECK_HRESULT(Used(m_da.GetInspection().p)->NewDUT(&m_pIDUT));
        // Set straight after the creation, so that a failure in any step below lets UndoStart
        // remove the half-filled DUT.
        m_bNewDUT = true;
        DBC_CHECK(m_pIDUT != nullptr, E_POINTER);
        BSTR text = NewText(dutId);
        // The result is kept until the text is freed; raising at once would leak the BSTR.
        const HRESULT named = m_pIDUT->put_Identification(text);
        SysFreeString(text);
        DBC_CHECK_HRESULT(named);
        CComPtr<IUnknown> parameters, information;
        m_pIDUT->get_Parameters(&parameters);
        // The DUT gets its own copy of the settings and, below, of the module information. A
        // sub-object without the expected interface raises E_POINTER through Used.
        DBC_CHECK_HRESULT(Used(AsInterface<IParameters>(parameters).p)->Copy(m_da.Parameters()));
        m_pIDUT->get_ModuleInformation(&information);
        DBC_CHECK_HRESULT(Used(AsInterface<IModuleInformation>(information).p)->Copy(m_da.Information()));
    }
    LONG lCount = 0;
    // Modes 0, 1 and 3 leave the count at 0 and so get a new record. Mode 2, for one, goes on with
    // the DUT's last record: with four records it takes item 4, with none it makes one.
    if (m_lAnalysisMode != 0 && m_lAnalysisMode != 1 && m_lAnalysisMode != 3)
        DBC_CHECK_HRESULT(m_pIDUT->get_Count(&lCount));
    m_pIAcquisition.Release();
    if (lCount != 0) {
        DBC_CHECK_HRESULT(m_pIDUT->get_Item(lCount, &m_pIAcquisition));
    } else {
        DBC_CHECK_HRESULT(m_pIDUT->NewAcquisition(&m_pIAcquisition));
        // Tells UndoStart that the record is this scan's own. A reused record keeps the flag false
        // and survives a failed start.
        m_bNewRecord = true;
    }
    DBC_CHECK(m_pIAcquisition != nullptr, E_POINTER);
    m_bHasRecord = true;
}

// The position of the current DUT in the inspection, 0 when it is not there.
LONG CScanManager::DUTPosition() {
    CComPtr<IInspection> inspection = m_da.GetInspection();
    LONG count = 0;
    if (!inspection || FAILED(inspection->get_Count(&count))) return 0;
    for (LONG position = count; position >= 1; --position) {
        CComPtr<IDUT> dut;
        // Compared by identity and not by identification, because several DUTs may carry the same
        // text.
        if (SUCCEEDED(inspection->get_Item(position, &dut)) && SameObject(dut, m_pIDUT)) return position;
    }
    return 0;
}

// Only this scan's records go, found by identity: a reused DUT keeps its
// place and the DUTs made after it stay.
void CScanManager::DiscardAcquisition() {
    if (!m_bHasRecord || !m_pIDUT || !m_pIAcquisition) return;
    // Cleared before the removal, so a second call for the same scan removes nothing more.
    m_bHasRecord = false;
    try {
        LONG count = 0;
        m_pIDUT->get_Count(&count);
        // A DUT with a single record is removed whole, so that no empty DUT stays behind. With
        // three records only the matching one goes.
        if (count == 1) {
            if (const LONG position = DUTPosition()) m_da.GetInspection()->RemoveDUT(position);
            return;
        }
        for (LONG position = count; position >= 1; --position) {
            CComPtr<IAcquisition> record;
            if (SUCCEEDED(m_pIDUT->get_Item(position, &record)) && SameObject(record, m_pIAcquisition)) {
                m_pIDUT->RemoveAcquisition(position);
                // Leaves at once, since the removal has changed what the collection holds.
                return;
            }
        }
    } catch (...) {
        // An inspection that cannot be made holds nothing to remove.
    }
}

void CScanManager::UndoStart() {
    // A new DUT may not have a record yet, and DiscardAcquisition would then find nothing to
    // remove. So the DUT itself is taken out.
    if (m_bNewDUT && m_pIDUT) {
        m_bHasRecord = true;
        if (const LONG position = DUTPosition()) m_da.GetInspection()->RemoveDUT(position);
    } else if (m_bNewRecord) {
        // The start may have failed between making the record and setting this flag, and
        // DiscardAcquisition does nothing while it is false.
        m_bHasRecord = true;
        DiscardAcquisition();
    }
    m_pIDUT.Release();
    m_pIAcquisition.Release();
    m_bHasRecord = m_bNewDUT = m_bNewRecord = false;
}

DOUBLE CScanManager::RecordPmdDelay() {
    // A failed read leaves this marker in place, so it also stands for a delay that could not be
    // read. A real delay here comes from an earlier measurement in a reused record, or from this
    // scan once its results are stored.
    DOUBLE delay = kNoPmdDelay;
    if (m_bHasRecord && m_pIAcquisition) m_pIAcquisition->get_PMDDelay(&delay);
    return delay;
}

// ---- acquisition end

void CScanManager::AnalyseResult(LONG lResult) {
    // Declared before the lock and therefore destroyed after it.
    CDirectAccess::Told told(m_da);
    ObjectLock lock(&m_da.Owner());
    // A late or repeated end is logged and dropped, so it cannot touch the records of another
    // scan.
    if (m_awaiting != Awaiting::Acquisition) {
        LogFailure("CScanManager::AnalyseResult: no scan waits for an acquisition");
        return;
    }
    m_awaiting = Awaiting::Nothing;
    // While the depth is 1, a CompleteProcess called by the transfer knows that it is nested and
    // leaves the reports to this method.
    ++m_depth;
    try {
        // Comes before the result is looked at, so the special mode of a speed or extinction-ratio
        // scan is also ended when the acquisition failed.
        DBC_CHECK_HRESULT(m_da.ModuleProcess()->put_ScanMode(0));
        DBC_CHECK_HRESULT(m_da.InterpretResult(lResult));
        DBC_CHECK(m_bCancel == false, QUELLIS_E_CANCELED);
        DBC_CHECK_HRESULT(m_da.AnalysisData()->put_AnalysisMode(m_lAnalysisMode));
        (this->*Routines().transfer)();
        // Set after the transfer has started the analysis. An end arriving on another thread waits
        // for the lock and finds the state already set.
        if (!Routines().completesAtOnce) m_awaiting = Awaiting::Analysis;
        // For a process that completes at once, the analysis's report is already in the list, and
        // this event follows it.
        Queue(DISPID_AcquisitionCompleted, lResult);
    } catch (const QuorError::ECOMError& error) {
        LogFailure("CScanManager::AnalyseResult");
        const HRESULT failure = error.GetHResult();
        // A cancel keeps a record that already holds a delay, such as a reused one with earlier
        // measurements. Other failures, and a cancel without a delay, remove it.
        if (!(failure == QUELLIS_E_CANCELED && RecordPmdDelay() != kNoPmdDelay)) DiscardAcquisition();
        // E_FAIL from the module marks it defective; otherwise it is ready again. An abort is told
        // with code 0. A good acquisition whose transfer fails is told with the failure: lResult
        // S_OK and a raised E_POINTER give AcquisitionCompleted with E_POINTER.
        if (lResult == E_FAIL)
            Report(Tavrick::IS_DEFECTIVE, DISPID_AcquisitionCompleted, lResult);
        else if (lResult == QUELLIS_E_CANCELED || m_bCancel)
            Report(Tavrick::IS_READY, DISPID_AbortCompleted, 0);
        else
            Report(Tavrick::IS_READY, DISPID_AcquisitionCompleted, lResult < 0 ? lResult : failure);
    } catch (...) {
        LogFailure("CScanManager::AnalyseResult");
        // Without an error code a cancel cannot be told from a failure here, so the record goes
        // even if it holds a delay.
        DiscardAcquisition();
        if (lResult == E_FAIL)
            Report(Tavrick::IS_DEFECTIVE, DISPID_AcquisitionCompleted, lResult);
        else if (lResult == QUELLIS_E_CANCELED)
            Report(Tavrick::IS_READY, DISPID_AbortCompleted, 0);
        else  // a failure is never told as success
            Report(Tavrick::IS_READY, DISPID_AcquisitionCompleted, lResult < 0 ? lResult : E_UNEXPECTED);
    }
    Leave(lock);
}

// ---- analysis end

void CScanManager::CompleteProcess(LONG lResult) {
    CDirectAccess::Told told(m_da);
    ObjectLock lock(&m_da.Owner());
    if (m_depth == 0) {  // the analysis's own end: it must be awaited
        if (m_awaiting != Awaiting::Analysis) {
            LogFailure("CScanManager::CompleteProcess: no scan waits for an analysis");
            return;
        }
        m_awaiting = Awaiting::Nothing;
    }
    ++m_depth;
    // Read before the result routine runs, because CompleteNormalScan writes the new delay into
    // the same record. The handler below needs the earlier value.
    const DOUBLE dPmd = RecordPmdDelay();
    try {
        // Raised like a failure, so that an abort takes the same way through the handler below.
        DBC_CHECK(m_bCancel == false, QUELLIS_E_CANCELED);
        const HRESULT interpreted = DBC_CHECK_HRESULT(m_da.InterpretResult(lResult));
        // No valid measurement and no PMD delay kept from an earlier one.
        DBC_CHECK(!(interpreted == S_FALSE && dPmd == kNoPmdDelay), S_FALSE);
        // S_FALSE gets this far only with a delay from earlier. The record then stays as it was,
        // and the scan still ends with AnalysisCompleted.
        if (interpreted != S_FALSE) (this->*Routines().result)(lResult);
        Report(Tavrick::IS_READY, DISPID_AnalysisCompleted, lResult);
    } catch (...) {
        LogFailure("CScanManager::CompleteProcess");
        // Only a cancel can spare the record, and only if it held a delay before this end.
        if (!(m_bCancel && dPmd != kNoPmdDelay)) DiscardAcquisition();
        const bool aborted = lResult == QUELLIS_E_CANCELED || m_bCancel;
        Report(Tavrick::IS_READY, aborted ? DISPID_AbortCompleted : DISPID_AnalysisCompleted, lResult);
    }
    Leave(lock);
}

// ---- reports

void CScanManager::Report(LONG state, DISPID event, LONG code) {
    // The state changes at once, under the lock, while its notification is queued ahead of the
    // event. A client that hears of the completion has already been told the new state.
    m_da.SetModuleState(state);
    m_reports.push_back({true, 0, 0});
    Queue(event, code);
}

// An acquisition end is not told after an abort of the same scan.
void CScanManager::Queue(DISPID event, LONG code) {
    // This happens when CompleteProcess, called from the transfer, was aborted: its abort is
    // already queued when AnalyseResult comes to report the acquisition.
    if (event == DISPID_AcquisitionCompleted)
        for (const PendingReport& queued : m_reports)
            if (!queued.state && queued.event == DISPID_AbortCompleted) return;
    m_reports.push_back({false, event, code});
}

template <class Lock>
void CScanManager::Leave(Lock& lock) {
    // A nested end stops here. Its reports stay queued until the outer end leaves, as the lock is
    // still held there.
    if (--m_depth > 0) return;
    std::vector<PendingReport> reports;
    // The list is emptied under the lock, so a scan started from a client's handler begins with
    // its own.
    reports.swap(m_reports);
    // The clients are called without the lock, so they can call the object from their handlers and
    // other threads are not held up.
    lock.Unlock();
    FireReports(std::move(reports));
}

// In their order among the instrument's notifications, fired once the
// end's notification lock is left.
void CScanManager::FireReports(std::vector<PendingReport> reports) {
    for (const PendingReport& report : reports) {
        if (report.state)
            m_da.FireStateChanged();
        else
            m_da.FireCompletion(report.event, report.code);
    }
}

// ---- transfers

void CScanManager::AnalyseNormalScan() {
    std::vector<std::uint8_t> vect;
    {
        // The block frees the array as soon as its bytes are in the vector.
        OwnedArray aScanInfo;
        DBC_CHECK_HRESULT(m_da.ModuleResult()->ScanInfo(&aScanInfo.array));
        // A missing record or one of other elements gives nothing: too short.
        SafeArrayToVector(aScanInfo.array, vect);
    }
    ScanInfoRecord info{};
    // Raises E_FAIL for a record that cannot be decoded, before anything is written to the
    // acquisition.
    DBC_CHECK(DecodeScanInfo(vect.data(), vect.size(), info), E_FAIL);
    IAcquisition* acquisition = Used(m_pIAcquisition.p);
    DBC_CHECK_HRESULT(acquisition->SetElectricalData(info.slope1, info.y01, info.slope2, info.y02));
    DBC_CHECK_HRESULT(acquisition->put_PowerLevel(info.powerLevel));
    DBC_CHECK_HRESULT(acquisition->put_AnalogicScale1(static_cast<LONG>(info.analogScale1)));
    DBC_CHECK_HRESULT(acquisition->put_AnalogicScale2(static_cast<LONG>(info.analogScale2)));
    LONG lIdentifier = 0;
    // The result is not checked: a failed read leaves 0, which selects the VCSEL parameters.
    Used(m_da.Information().p)->get_Identifier(&lIdentifier);
    const bool heNe = lIdentifier == kHeNeModule;
    if (heNe)
        DBC_CHECK_HRESULT(acquisition->SetHeNeParam(info.heNeFrequency, info.speed));
    else
        DBC_CHECK_HRESULT(acquisition->SetVcselParam(info.vcselNumerator, info.vcselDenominator, info.speed));
    SAFEARRAY* paResult = nullptr;  // stays the module's
    DBC_CHECK_HRESULT(m_da.ModuleResult()->AcquisitionData(&paResult));
    PellmarLib::IAnalysisData* data = m_da.AnalysisData();
    DBC_CHECK_HRESULT(data->SetData(&paResult));
    // The analysis gets the same slopes and offsets as the record above, so the stored values are
    // those the result was computed from.
    DBC_CHECK_HRESULT(data->SetElectricalData(info.slope1, info.y01, info.slope2, info.y02,
                                              static_cast<LONG>(info.speed)));
    LONG lDutType = 0, lWaveBand = 0;
    DBC_CHECK_HRESULT(Used(m_da.Parameters().p)->get_DUTType(&lDutType));
    DBC_CHECK_HRESULT(data->put_UserCouplingMode(lDutType));
    DBC_CHECK_HRESULT(m_da.Parameters()->get_WavelengthBand(&lWaveBand));
    DBC_CHECK_HRESULT(data->put_UserWavelengthBand(lWaveBand));
    if (heNe)
        DBC_CHECK_HRESULT(data->SetHeNeParam(static_cast<LONG>(info.heNeFrequency)));
    else
        DBC_CHECK_HRESULT(data->SetVcselParam(static_cast<LONG>(info.vcselNumerator),
                                              static_cast<LONG>(info.vcselDenominator)));
    // Comes last, as it works on all the inputs set above. The results are read in
    // CompleteNormalScan, once the analysis has ended.
    DBC_CHECK_HRESULT(m_da.Analysis()->Compute());
}

// Calibration, reference laser and the four qualifications: the module's
// own values and raw data to the record and the analysis, then the row's
// ending.
void CScanManager::AnalyseEngineeringScan() {
    const EngineeringScan& row = Engineering();
    DOUBLE dSlope1 = 0, dY01 = 0, dSlope2 = 0, dY02 = 0;
    DBC_CHECK_HRESULT(m_da.ModuleResult()->GetElectricalDataForScan(&dSlope1, &dY01, &dSlope2, &dY02));
    LONG lIdentifier = 0;
    Used(m_da.Information().p)->get_Identifier(&lIdentifier);
    const bool heNe = lIdentifier == kHeNeModule;
    // Unsigned here although the module's getters take LONG pointers, hence the casts. Reading a
    // LONG through its unsigned counterpart is allowed.
    ULONG uiFreq = 0, uiNum = 0, uiDen = 0, uiSpeed = 0;
    if (heNe)
        DBC_CHECK_HRESULT(m_da.ModuleResult()->GetHeNeParam(reinterpret_cast<LONG*>(&uiFreq),
                                                            reinterpret_cast<LONG*>(&uiSpeed)));
    else
        DBC_CHECK_HRESULT(m_da.ModuleResult()->GetVcselParam(
            reinterpret_cast<LONG*>(&uiNum), reinterpret_cast<LONG*>(&uiDen), reinterpret_cast<LONG*>(&uiSpeed)));
    IAcquisition* acquisition = Used(m_pIAcquisition.p);
    DBC_CHECK_HRESULT(acquisition->SetElectricalData(dSlope1, dY01, dSlope2, dY02));
    if (heNe)
        DBC_CHECK_HRESULT(acquisition->SetHeNeParam(uiFreq, uiSpeed));
    else
        DBC_CHECK_HRESULT(acquisition->SetVcselParam(uiNum, uiDen, uiSpeed));
    SAFEARRAY* paResult = nullptr;  // stays the module's
    DBC_CHECK_HRESULT(m_da.ModuleResult()->AcquisitionData(&paResult));
    PellmarLib::IAnalysisData* data = m_da.AnalysisData();
    DBC_CHECK_HRESULT(data->SetData(&paResult));
    DBC_CHECK_HRESULT(data->SetElectricalData(dSlope1, dY01, dSlope2, dY02, static_cast<LONG>(uiSpeed)));
    LONG lDutType = 0;
    DBC_CHECK_HRESULT(Used(m_da.Parameters().p)->get_DUTType(&lDutType));
    DBC_CHECK_HRESULT(data->put_UserCouplingMode(lDutType));
    LONG lWaveBand = 0;
    // The baseline row takes its band from the engineering parameter, the other rows from the
    // instrument's Parameters.
    if (row.bandFromParamMap)
        lWaveBand = static_cast<LONG>(m_mapParam[PARAM_BASELINE_ANALYSIS_WAVELENGTH]);
    else
        DBC_CHECK_HRESULT(m_da.Parameters()->get_WavelengthBand(&lWaveBand));
    DBC_CHECK_HRESULT(data->put_UserWavelengthBand(lWaveBand));
    // Only the fringe row asks for the detector offsets.
    if (row.offsetsToAnalysis) {
        USHORT offset1 = 0, offset2 = 0;
        DBC_CHECK_HRESULT(m_da.ModuleEngineering()->GetOffsetsForScan(&offset1, &offset2));
        DBC_CHECK_HRESULT(data->SetOffsetNullingValues(static_cast<FLOAT>(offset1), static_cast<FLOAT>(offset2)));
    }
    if (heNe)
        DBC_CHECK_HRESULT(data->SetHeNeParam(static_cast<LONG>(uiFreq)));
    else
        DBC_CHECK_HRESULT(data->SetVcselParam(static_cast<LONG>(uiNum), static_cast<LONG>(uiDen)));

    if (row.ending == EngineeringScan::CALIBRATION) {
        // The run returns its result directly, so the completion is called here, still under
        // AnalyseResult's lock and at depth 2. The return keeps this row from reaching setLimits,
        // which is null.
        CompleteProcess(m_da.QualifProcess()->ExecuteCalibration());
        return;
    }
    if (row.ending == EngineeringScan::REF_LASER) {
        CompleteProcess(m_da.QualifProcess()->ExecuteRefLaser());
        return;
    }
    DOUBLE limits[4] = {};
    // Stops at the first -1: the fringe row fills limits[0] and limits[1] and leaves the other two
    // at 0.
    for (int i = 0; i < 4 && row.limitKeys[i] >= 0; ++i) limits[i] = m_mapParam[row.limitKeys[i]];
    // The limits must be in place before the test below is started with them.
    DBC_CHECK_HRESULT(row.setLimits(m_da.QualifParam(), limits));
    DBC_CHECK_HRESULT(m_da.QualifProcess()->ExecuteQualificationTest(row.process));
}

void CScanManager::AnalyseExtRatio1Scan() {
    SAFEARRAY* paResult = nullptr;  // stays the module's
    DBC_CHECK_HRESULT(m_da.ModuleResult()->AcquisitionData(&paResult));
    std::vector<std::uint16_t> values;
    // Elements that are not 16 bits wide raise E_INVALIDARG here, before a file is made.
    DBC_CHECK_HRESULT(SafeArrayToVector(paResult, values));
    WriteRawData(m_sExtRatio1ResultDir, values);
    m_dPhaseDifference = 0.0;
    m_d2FCompAmp = 0.0;
    m_lResultAngle = E_NOTIMPL;
    m_lResult2FCompAmp = E_NOTIMPL;
    // This scan uses no analysis, so the transfer itself reports the end once the file is written.
    CompleteProcess(S_OK);
}

void CScanManager::AnalyseExtRatio2Scan() {
    SAFEARRAY* paResult = nullptr;  // stays the module's
    DBC_CHECK_HRESULT(m_da.ModuleResult()->AcquisitionData(&paResult));
    std::vector<std::uint16_t> v;
    DBC_CHECK_HRESULT(SafeArrayToVector(paResult, v));
    // The computation takes the first four values. Fewer raise E_FAIL, and further ones are
    // ignored.
    DBC_CHECK(v.size() >= 4, E_FAIL);
    const ExtRatio2 ratios = ComputeExtRatio2(v[0], v[1], v[2], v[3], m_mapParam[PARAM_MAX_MIN_RATIO]);
    m_dRatio1 = ratios.ratio1;
    m_dRatio2 = ratios.ratio2;
    m_lResultRatio = ratios.verdict;
    CompleteProcess(S_OK);
}

// ---- results

void CScanManager::CompleteNormalScan(LONG lResult) {
    // All results are read before the record is changed, so a failing read leaves the record
    // untouched. A failure while writing is raised to CompleteProcess, which decides whether the
    // record goes.
    PellmarLib::IAnalysisResult* result = m_da.AnalysisResult();
    DOUBLE pmdDelay = 0, abscissStart = 0, abscissInc = 0;
    DBC_CHECK_HRESULT(result->get_Pmd(&pmdDelay));
    OwnedArray envelop;
    DBC_CHECK_HRESULT(result->PmdEnvelop(&abscissStart, &abscissInc, &envelop.array));
    DOUBLE dWaveCenter = 0, dWaveMin = 0, dWaveMax = 0, dPeakMagn = 0, dGaussFactor = 0;
    DBC_CHECK_HRESULT(result->SignalWavlength(&dWaveCenter, &dWaveMin, &dWaveMax));
    DBC_CHECK_HRESULT(result->get_PeakMagnetude(&dPeakMagn));
    DBC_CHECK_HRESULT(result->get_GaussianComplianceFactor(&dGaussFactor));
    // Only modes 1 and 2 have an averaging count, which is both read and stored under this
    // condition.
    const bool averaged = m_lAnalysisMode == 1 || m_lAnalysisMode == 2;
    LONG lNbCount = 0;
    if (averaged) DBC_CHECK_HRESULT(result->get_NbAveragingCount(&lNbCount));
    IAcquisition* acquisition = Used(m_pIAcquisition.p);
    DBC_CHECK_HRESULT(acquisition->put_Validity(lResult));
    DBC_CHECK_HRESULT(acquisition->put_PMDDelay(pmdDelay));
    DBC_CHECK_HRESULT(acquisition->DataSet(abscissStart, abscissInc, &envelop.array));
    DBC_CHECK_HRESULT(acquisition->SetWavelengthBandInfo(dWaveCenter, dWaveMin, dWaveMax));
    DBC_CHECK_HRESULT(acquisition->put_PeakMagnetude(dPeakMagn));
    DBC_CHECK_HRESULT(acquisition->put_GaussianComplianceFactor(dGaussFactor));
    SafeArrayDestroy(envelop.array);
    // Cleared after the early release, so that OwnedArray's destructor does not destroy the array
    // a second time.
    envelop.array = nullptr;
    if (averaged) DBC_CHECK_HRESULT(acquisition->put_NbAveragingCount(lNbCount));
}

void CScanManager::CompleteQualificationScan(LONG) {
    const EngineeringScan& row = Engineering();
    DOUBLE abscissStart = 0, abscissInc = 0;
    OwnedArray envelop;
    // The row's member pointer picks the curve: the PMD envelope, the reference envelope or the
    // speed curve. OwnedArray frees it even if a later step raises.
    DBC_CHECK_HRESULT((m_da.AnalysisResult()->*row.envelope)(&abscissStart, &abscissInc, &envelop.array));
    row.readResults(*this, m_da.QualifResult());
    DBC_CHECK_HRESULT(Used(m_pIAcquisition.p)->DataSet(abscissStart, abscissInc, &envelop.array));
}

// ---- results for the client

void CScanManager::GetOpticalCourseAndPeakResults(DOUBLE* minPos, DOUBLE* maxPos, SAFEARRAY** peakList,
                                                  LONG* rOptCourse, LONG* rPeak) {
    SAFEARRAY* copy = nullptr;
    // The copy is made before the stored list is given up. If it fails, the list is kept and the
    // outputs are not written.
    if (m_peakList) DBC_CHECK(SUCCEEDED(SafeArrayCopy(m_peakList, &copy)) && copy, E_OUTOFMEMORY);
    SafeArrayDestroy(m_peakList);
    // The list is handed out once. A second call gives a null list with the same positions and
    // results.
    m_peakList = nullptr;
    *peakList = copy;
    *minPos = m_dMinDelay;
    *maxPos = m_dMaxDelay;
    *rOptCourse = m_lResultOptCourse;
    *rPeak = m_lResultPeak;
}

// Copies what the last scan of this kind stored; StartScan does not reset these members. The
// pointers are not tested, so the caller has to pass valid ones, as in the getters below.
void CScanManager::GetInterferenceFringeAmpResults(DOUBLE* modulation, DOUBLE* fluctuation, LONG* rModulation,
                                                   LONG* rFluctuation) const {
    *modulation = m_dModulation;
    *fluctuation = m_dFluctuation;
    *rModulation = m_lResultModulation;
    *rFluctuation = m_lResultFluctuation;
}

void CScanManager::GetExtRatio2Results(DOUBLE* ratio1, DOUBLE* ratio2, LONG* result) const {
    *ratio1 = m_dRatio1;
    *ratio2 = m_dRatio2;
    *result = m_lResultRatio;
}

void CScanManager::GetExtRatio1Results(DOUBLE* phaseDifference, DOUBLE* compAmp2F, LONG* resultAngle,
                                       LONG* result2FCompAmp) const {
    *phaseDifference = m_dPhaseDifference;
    *compAmp2F = m_d2FCompAmp;
    *resultAngle = m_lResultAngle;
    *result2FCompAmp = m_lResult2FCompAmp;
}

void CScanManager::GetBaselineQualityResult(DOUBLE* meanBaseline, LONG* result) const {
    *meanBaseline = m_dMeanBaseline;
    *result = m_lResultBaseline;
}

void CScanManager::GetSpeedVariationResult(DOUBLE* mean, DOUBLE* stanDev, DOUBLE* minMaxDev, LONG* rMean,
                                           LONG* rStanDev, LONG* rMinMaxDev) const {
    *mean = m_dMeanSpeed;
    *stanDev = m_dStanDevSpeed;
    *minMaxDev = m_dMinMaxDevSpeed;
    *rMean = m_lResultMeanSpeed;
    *rStanDev = m_lResultStanDevSpeed;
    *rMinMaxDev = m_lResultMinMaxDevSpeed;
}

}  // namespace Quellis
