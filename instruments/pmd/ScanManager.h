#pragma once
// The scan manager of the PMD analyser: the chosen scan process, the
// analysis mode, the cancel request, the engineering parameters by key and
// the results of the qualification scans. The scan routines themselves
// come with the scans; until then StartScan keeps the request and refuses.
#include <map>
#include <string>
#include <vector>

#include "instruments/pmd/quellis_interfaces.h"

namespace Quellis {

class CDirectAccess;

class CScanManager {
public:
    explicit CScanManager(CDirectAccess& da) noexcept : m_da(da) {}
    virtual ~CScanManager() = default;
    CScanManager(const CScanManager&) = delete;
    CScanManager& operator=(const CScanManager&) = delete;

    void StartScan(BSTR dutIdentification, BOOL sameDUT);
    void AnalyseResult(LONG result);
    void CompleteProcess(LONG result);

    void SetExtRatio1ResultDir(const std::string& directory) { m_sExtRatio1ResultDir = directory; }

    void GetOpticalCourseAndPeakResults(DOUBLE* minPos, DOUBLE* maxPos, SAFEARRAY** peakList, LONG* rOptCourse,
                                        LONG* rPeak) const;
    void GetInterferenceFringeAmpResults(DOUBLE* modulation, DOUBLE* fluctuation, LONG* rModulation,
                                         LONG* rFluctuation) const;
    void GetExtRatio2Results(DOUBLE* ratio1, DOUBLE* ratio2, LONG* result) const;
    void GetExtRatio1Results(DOUBLE* phaseDifference, DOUBLE* compAmp2F, LONG* resultAngle,
                             LONG* result2FCompAmp) const;
    void GetBaselineQualityResult(DOUBLE* meanBaseline, LONG* result) const;
    void GetSpeedVariationResult(DOUBLE* mean, DOUBLE* stanDev, DOUBLE* minMaxDev, LONG* rMean, LONG* rStanDev,
                                 LONG* rMinMaxDev) const;

    eScanProcess m_eScanProcess = SCAN_NORMAL;
    LONG m_lAnalysisMode = 0;
    bool m_bCancel = false;
    std::map<LONG, DOUBLE> m_mapParam;
    std::string m_sExtRatio1ResultDir;
    std::u16string m_dutIdentification;
    SHORT m_sameDUT = 0;

    // Results, 0 until the first scan of their kind.
    DOUBLE m_dMinDelay = 0.0, m_dMaxDelay = 0.0;
    std::vector<LONG> m_peakList;
    bool m_bHasPeakList = false;
    LONG m_lResultOptCourse = 0, m_lResultPeak = 0;
    DOUBLE m_dModulation = 0.0, m_dFluctuation = 0.0;
    LONG m_lResultModulation = 0, m_lResultFluctuation = 0;
    DOUBLE m_dRatio1 = 0.0, m_dRatio2 = 0.0;
    LONG m_lResultExtRatio2 = 0;
    DOUBLE m_dPhaseDifference = 0.0, m_d2FCompAmp = 0.0;
    LONG m_lResultAngle = 0, m_lResult2FCompAmp = 0;
    DOUBLE m_dMeanBaseline = 0.0;
    LONG m_lResultBaseline = 0;
    DOUBLE m_dMeanSpeed = 0.0, m_dStanDevSpeed = 0.0, m_dMinMaxDevSpeed = 0.0;
    LONG m_lResultMeanSpeed = 0, m_lResultStanDevSpeed = 0, m_lResultMinMaxDevSpeed = 0;
    LONG m_lResultRatio = 0;

private:
    CDirectAccess& m_da;
};

}  // namespace Quellis
