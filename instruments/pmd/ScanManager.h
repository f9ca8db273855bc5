#pragma once
// The scan manager of the PMD analyser: it carries one scan from its start
// to its results. A start programs the module for the chosen scan process
// and makes the scan's DUT and acquisition records current; the module's
// acquisition end hands its data to the analysis (or completes at once);
// the analysis end copies the results. Each end reports the instrument
// state and one event. It also holds the engineering parameters by key and
// the results of the qualification and extinction-ratio scans.
//
// Every entry takes the instrument's lock; the state changes and events an
// entry decides are queued and sent, in order, once the outermost entry has
// left the lock.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "instruments/pmd/quellis_interfaces.h"
#include "outside/results_kx47/results_kx47.h"
#include "platform/com/com_ptr.h"

namespace Quellis {

class CDirectAccess;

// The keys of the engineering parameters.
enum ScanParam : LONG {
    PARAM_MIN_OPTICAL_COURSE = 0,
    PARAM_MAX_OPTICAL_COURSE = 1,
    PARAM_MAX_AMPLITUDE = 2,
    PARAM_MODULATION_RATIO = 3,
    PARAM_FLUCTUATION_RATIO = 4,
    PARAM_MAX_MIN_RATIO = 5,
    PARAM_PHASE_DIFFERENCE = 6,
    PARAM_PHASE_DIFFERENCE_TOLERANCE = 7,
    PARAM_COMP_2F_AMPLITUDE = 8,
    PARAM_BASLINE_SRC = 9,
    PARAM_BASELINE_ANALYSIS_WAVELENGTH = 10,
    PARAM_SPEED_MEAN = 11,
    PARAM_SPEED_STANDDEV = 12,
    PARAM_SPEED_MEAN_TOLERANCE = 13,
    PARAM_SPEED_MIN_MAX_DEVIATION = 14,
};

// An acquisition record's PMD delay before one is written.
inline constexpr DOUBLE kNoPmdDelay = -5000.0;

class CScanManager {
public:
    explicit CScanManager(CDirectAccess& da) noexcept : m_da(da) {}
    virtual ~CScanManager();
    CScanManager(const CScanManager&) = delete;
    CScanManager& operator=(const CScanManager&) = delete;

    // Under the instrument's lock (the client's start holds it); a failure
    // is raised, after the DUT and record this start appended are removed.
    void StartScan(BSTR dutIdentification, BOOL sameDUT);
    // The module's acquisition end and the analysis end; they raise nothing.
    void AnalyseResult(LONG lResult);
    void CompleteProcess(LONG lResult);

    void SetExtRatio1ResultDir(const std::string& directory) { m_sExtRatio1ResultDir = directory; }

    // Hands the peak list over once: the next read before the next
    // course-and-peak scan gives none.
    void GetOpticalCourseAndPeakResults(DOUBLE* minPos, DOUBLE* maxPos, SAFEARRAY** peakList, LONG* rOptCourse,
                                        LONG* rPeak);
    void GetInterferenceFringeAmpResults(DOUBLE* modulation, DOUBLE* fluctuation, LONG* rModulation,
                                         LONG* rFluctuation) const;
    void GetExtRatio2Results(DOUBLE* ratio1, DOUBLE* ratio2, LONG* result) const;
    void GetExtRatio1Results(DOUBLE* phaseDifference, DOUBLE* compAmp2F, LONG* resultAngle,
                             LONG* result2FCompAmp) const;
    void GetBaselineQualityResult(DOUBLE* meanBaseline, LONG* result) const;
    void GetSpeedVariationResult(DOUBLE* mean, DOUBLE* stanDev, DOUBLE* minMaxDev, LONG* rMean, LONG* rStanDev,
                                 LONG* rMinMaxDev) const;

    // ---- what the instrument writes and reads under its lock
    eScanProcess m_eScanProcess = SCAN_NORMAL;
    LONG m_lAnalysisMode = 0;
    bool m_bCancel = false;
    std::map<LONG, DOUBLE> m_mapParam;
    std::string m_sExtRatio1ResultDir;

    // The last start request: its DUT identification (none for a null
    // text) and same-DUT flag.
    std::optional<std::u16string> m_dutId;
    VARIANT_BOOL m_bSameDUT = VARIANT_FALSE;

    // The records of the current scan.
    CComPtr<RESULTSKX47Lib::IDUT> m_pIDUT;
    CComPtr<RESULTSKX47Lib::IAcquisition> m_pIAcquisition;

    // Results, 0.0 and 0 until the first scan of their kind.
    DOUBLE m_dMinDelay = 0.0, m_dMaxDelay = 0.0;
    LONG m_lResultPeak = 0, m_lResultOptCourse = 0;
    SAFEARRAY* m_peakList = nullptr;
    DOUBLE m_dModulation = 0.0, m_dFluctuation = 0.0;
    LONG m_lResultModulation = 0, m_lResultFluctuation = 0;
    DOUBLE m_dPhaseDifference = 0.0, m_d2FCompAmp = 0.0;
    LONG m_lResultAngle = 0, m_lResult2FCompAmp = 0;
    DOUBLE m_dRatio1 = 0.0, m_dRatio2 = 0.0;
    LONG m_lResultRatio = 0;
    DOUBLE m_dMeanBaseline = 0.0;
    LONG m_lResultBaseline = 0;
    DOUBLE m_dMeanSpeed = 0.0, m_dStanDevSpeed = 0.0, m_dMinMaxDevSpeed = 0.0;
    LONG m_lResultMeanSpeed = 0, m_lResultStanDevSpeed = 0, m_lResultMinMaxDevSpeed = 0;

    // The routines of one scan process.
    struct ScanRoutines {
        void (CScanManager::*start)();
        void (CScanManager::*transfer)();
        void (CScanManager::*result)(LONG);
        bool completesAtOnce;  // the transfer completes the process itself
    };
    struct EngineeringScan;

private:
    enum class Awaiting { Nothing, Acquisition, Analysis };
    struct PendingReport {
        bool state;  // a state change, else the event
        DISPID event;
        LONG code;
    };

    const ScanRoutines& Routines() const;
    const EngineeringScan& Engineering() const;

    // ---- DUT and acquisition records
    void SelectDUT(const std::optional<std::u16string>& dutId, VARIANT_BOOL bSameDUT);
    void CreateDUTAndAcquisition(const std::optional<std::u16string>& dutId);
    // Removes the current record, or its DUT when that holds nothing else.
    void DiscardAcquisition();
    // The DUT and record a failed start appended.
    void UndoStart();
    DOUBLE RecordPmdDelay();
    LONG DUTPosition();

    // ---- start routines
    void StartNormalScan();
    void StartEngineeringScan();
    void StartExtRatio2Scan();
    void StartSpeedVariationScan();

    // ---- transfer routines
    void AnalyseNormalScan();
    void AnalyseEngineeringScan();
    void AnalyseExtRatio1Scan();
    void AnalyseExtRatio2Scan();

    // ---- result routines
    void CompleteNormalScan(LONG lResult);
    void CompleteQualificationScan(LONG lResult);
    void CompleteNothing(LONG) {}

    // ---- reports
    void Report(LONG state, DISPID event, LONG code);
    void Queue(DISPID event, LONG code);
    // Sends the queued reports once the outermost entry ends; `lock` is
    // left first.
    template <class Lock>
    void Leave(Lock& lock);
    void FireReports(std::vector<PendingReport> reports);

    static const ScanRoutines kRoutines[9];
    static const EngineeringScan kEngineeringScans[];

    CDirectAccess& m_da;
    eScanProcess m_process = SCAN_NORMAL;  // the process of the scan under way
    Awaiting m_awaiting = Awaiting::Nothing;
    bool m_bHasRecord = false;  // this scan's record is current
    bool m_bNewDUT = false, m_bNewRecord = false;
    int m_depth = 0;
    std::vector<PendingReport> m_reports;
};

}  // namespace Quellis
