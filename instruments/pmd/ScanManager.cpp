#include "instruments/pmd/ScanManager.h"

#include <cstring>
#include <new>

#include "ErrorHandling/Common/contract.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace Quellis {

void CScanManager::StartScan(BSTR dutIdentification, BOOL sameDUT) {
    m_bCancel = false;
    m_dutIdentification = std::u16string(quor::com::bstr_view(dutIdentification));
    m_sameDUT = static_cast<SHORT>(sameDUT);
    DBC_CHECK_TEXT(false, E_NOTIMPL, "the scan routines");
}

// The acquisition and analysis ends belong to the scan routines.
void CScanManager::AnalyseResult(LONG) {}
void CScanManager::CompleteProcess(LONG) {}

void CScanManager::GetOpticalCourseAndPeakResults(DOUBLE* minPos, DOUBLE* maxPos, SAFEARRAY** peakList,
                                                  LONG* rOptCourse, LONG* rPeak) const {
    *minPos = m_dMinDelay;
    *maxPos = m_dMaxDelay;
    *peakList = nullptr;
    if (m_bHasPeakList) {
        SAFEARRAY* copy = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(m_peakList.size()));
        DBC_CHECK_TEXT(copy != nullptr, E_OUTOFMEMORY, "the peak list copy");
        void* data = nullptr;
        if (!m_peakList.empty() && SUCCEEDED(SafeArrayAccessData(copy, &data))) {
            std::memcpy(data, m_peakList.data(), m_peakList.size() * sizeof(LONG));
            SafeArrayUnaccessData(copy);
        }
        *peakList = copy;
    }
    *rOptCourse = m_lResultOptCourse;
    *rPeak = m_lResultPeak;
}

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
    *result = m_lResultExtRatio2;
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
