#pragma once
// The PMD analysis component's library PellmarLib: the analysis class, its
// interface and five sub-interfaces at the positions this system calls,
// and its event interface.
#include "outside/reserved_slots.h"
#include "platform/com/automation_types.h"
#include "platform/com/dispatch.h"

namespace PellmarLib {

inline constexpr CLSID CLSID_PmdAnalysis = "{F26F6477-9723-4DCF-88B5-F122B7C740FE}"_guid;

// Event 1: the analysis completed, with its VT_I4 result code.
struct _IPmdAnalysisEvents : quor::com::DispInterface {
    static constexpr IID iid = "{E13E08DC-EFB9-447C-877A-884EFEAF1615}"_guid;
};
inline constexpr DISPID DISPID_AnalysisCompleted = 1;

struct IPmdAnalysis : IUnknown {
    static constexpr IID iid = "{FC360003-7BDB-4BA0-8ADE-33F9AC779EEA}"_guid;
    virtual HRESULT get_Progress(LONG* progress) = 0;   // position 3
    // Starts the analysis of the data handed over; its end is event 1.
    virtual HRESULT Compute() = 0;                      // position 4
    virtual HRESULT EngineeringAccess(BSTR code) = 0;   // position 5

protected:
    ~IPmdAnalysis() = default;
};

// The inputs of the next computation.
struct IAnalysisData : IUnknown {
    static constexpr IID iid = "{BD883470-865C-4979-AFE0-F418D9A422C3}"_guid;
    virtual HRESULT put_AnalysisMode(LONG mode) = 0;                                      // position 3
    // The raw acquisition, which stays the caller's.
    virtual HRESULT SetData(SAFEARRAY** data) = 0;                                        // position 4
    virtual HRESULT SetElectricalData(DOUBLE slope1, DOUBLE y01, DOUBLE slope2, DOUBLE y02,
                                      LONG speed) = 0;                                    // position 5
    virtual HRESULT put_UserCouplingMode(LONG dutType) = 0;                               // position 6
    virtual HRESULT SetCalibrationData(SAFEARRAY** data) = 0;                             // position 7
    virtual HRESULT put_UserWavelengthBand(LONG band) = 0;                                // position 8
    virtual HRESULT SetHeNeParam(LONG frequency) = 0;                                     // position 9
    virtual HRESULT SetVcselParam(LONG numerator, LONG denominator) = 0;                  // position 10
    virtual HRESULT SetOffsetNullingValues(FLOAT offset1, FLOAT offset2) = 0;             // position 11

protected:
    ~IAnalysisData() = default;
};

// What the last computation found; the arrays are new and the caller's.
struct IAnalysisResult : IUnknown {
    static constexpr IID iid = "{77C4089D-C930-4F2D-BBBA-68C912950A6D}"_guid;
    virtual HRESULT get_Pmd(DOUBLE* delay) = 0;                                                 // position 3
    virtual HRESULT PmdEnvelop(DOUBLE* abscissStart, DOUBLE* abscissInc, SAFEARRAY** data) = 0;  // position 4
    virtual HRESULT RefEnvelop(DOUBLE* abscissStart, DOUBLE* abscissInc, SAFEARRAY** data) = 0;  // position 5
    virtual HRESULT SpeedCurve(DOUBLE* abscissStart, DOUBLE* abscissInc, SAFEARRAY** data) = 0;  // position 6
    virtual HRESULT SignalWavlength(DOUBLE* center, DOUBLE* minimum, DOUBLE* maximum) = 0;      // position 7
    virtual HRESULT get_PeakMagnetude(DOUBLE* magnitude) = 0;                                   // position 8
    virtual HRESULT get_GaussianComplianceFactor(DOUBLE* factor) = 0;                           // position 9
    virtual HRESULT get_NbAveragingCount(LONG* count) = 0;                                      // position 10

protected:
    ~IAnalysisResult() = default;
};

struct IQualifProcess : IUnknown {
    static constexpr IID iid = "{5365D7BE-1C5B-41BE-B286-05CBBAE11F13}"_guid;
    // Starts the test of a scan process; its end is event 1.
    virtual HRESULT ExecuteQualificationTest(LONG process) = 0;     // position 3
    // Both work before they return.
    virtual HRESULT ExecuteCalibration() = 0;                       // position 4
    // VT_R4 values; their count is the array's element count.
    virtual HRESULT get_CalibrationResult(SAFEARRAY** values) = 0;  // position 5
    virtual HRESULT ExecuteRefLaser() = 0;                          // position 6

protected:
    ~IQualifProcess() = default;
};

struct IQualifParam : IUnknown {
    static constexpr IID iid = "{D7F88B50-ABE1-408F-A7AB-FEAE4906E47C}"_guid;
    // The limits of the next test of each kind.
    virtual HRESULT SetOpticalCourseAndPeakAmplitudeParam(DOUBLE minPosition, DOUBLE maxPosition,
                                                          DOUBLE maxAmplitude) = 0;                 // position 3
    virtual HRESULT SetInterferenceFringeAmpParam(DOUBLE modulationRatio, DOUBLE fluctuationRatio) = 0;  // 4
    virtual HRESULT SetBaselineParam(DOUBLE source) = 0;                                            // position 5
    virtual HRESULT SetSpeedTestParam(DOUBLE mean, DOUBLE standDev, DOUBLE meanTolerance,
                                      DOUBLE minMaxDeviation) = 0;                                  // position 6
    virtual HRESULT SetReferenceSpectrum(SAFEARRAY** spectrum, DOUBLE minWavelength,
                                         DOUBLE wavelengthStep) = 0;              // position 7
    virtual HRESULT put_ReferenceLaserWavelength(DOUBLE wavelength) = 0;         // position 8
    virtual HRESULT get_ReferenceLaserWavelength(DOUBLE* wavelength) = 0;        // position 9
    virtual HRESULT put_CalibrationSourceWavelength(DOUBLE wavelength) = 0;      // position 10

protected:
    ~IQualifParam() = default;
};

// What the last qualification test found.
struct IQualifResult : IUnknown {
    static constexpr IID iid = "{5D98E4C9-0449-4A28-97BC-D70F92F553BE}"_guid;
    // A new VT_I4 array, the caller's.
    virtual HRESULT GetMPIDPeaks(SAFEARRAY** peaks, LONG* result) = 0;                              // position 3
    virtual HRESULT GetOpticalRange(DOUBLE* minimum, DOUBLE* maximum, LONG* result) = 0;            // position 4
    virtual HRESULT GetModulationRatio(DOUBLE* ratio, LONG* result) = 0;                            // position 5
    virtual HRESULT GetMagnitudeVariation(DOUBLE* variation, LONG* result) = 0;                     // position 6
    virtual HRESULT GetBaselineQualityResult(DOUBLE* mean, LONG* result) = 0;                       // position 7
    virtual HRESULT GetQuickFluctuationSpeedResult(DOUBLE* mean, DOUBLE* standDev, LONG* rMean,
                                                   LONG* rStandDev) = 0;                            // position 8
    virtual HRESULT GetSlowFluctuationSpeedResult(DOUBLE* deviation, LONG* result) = 0;             // position 9

protected:
    ~IQualifResult() = default;
};

}  // namespace PellmarLib
