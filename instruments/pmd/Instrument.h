/*
 * Declares the object that joins the module-level answers of CInstrumentBase to the control,
 * information, engineering, persistence and event interfaces. The class fills in the hooks that
 * the base leaves open: a real lock, the state notification and the completion event. The base's
 * methods and the scan manager take the lock through the base type, so they share one mutex
 * without knowing this class. The direct-access object that the work goes through is the base's
 * m_da, which stays empty until the initialisation.
 */
#pragma once
// The PMD analyser's COM class (coclass Quellis): one object per PMD
// analyser module, free-threaded and aggregatable. Its interfaces work
// through the direct-access object that Initialize makes; it reports the
// instrument state through the platform's instrument events and the end of
// each long operation through its own completion events.
#include <mutex>
#include <string>

#include "instruments/pmd/InstrumentBase.h"
#include "instruments/pmd/init_options.h"
#include "instruments/pmd/helpers/mt_events_proxy.h"
#include "instruments/pmd/helpers/persist_stream_init_impl.h"
#include "instruments/pmd/quellis_interfaces.h"
#include "platform/com/aggregation.h"
#include "platform/com/connection_point.h"
#include "platform/com/errorinfo.h"

namespace Quellis {

// The alias QuellisObject names the class as a template argument before the class itself can be
// defined, so it has to be declared first.
class CQuellis;

// The engineering parameters that one row of a table describes.
enum ParameterPut {
    // The values count up from 0 in this order, so kMinPosition is 0 and
    // kBaseLineAnalysisWavelength is 14. A new name in the middle renumbers those behind it.
    kMinPosition, kMaxPosition, kMaxAmplitude, kModulationRatio, kFluctuationRatio, kMaxMinRatio,
    kPhaseDifference, kPhaseDifferenceTolerance, kComp2FAmplitude, kBaselineParamSrc, kMeanSpeed,
    kMeanSpeedTolerance, kStandDevSpeed, kMinMaxDeviationSpeed, kBaseLineAnalysisWavelength,
};
struct ParameterRow {
    LONG key;
    bool mode_tested;
    const char* log_text;
};

using QuellisObject =
    quor::com::ComObject<CQuellis, CInstrumentBase, IPMDKx47Instrument, IControl, IInformation, ISupportErrorInfo,
                         IConnectionPointContainer, SelvarTools::TIPersistStreamInitImpl<CQuellis, 1, 0>,
                         Tavrick::IInitializeInstrumentLocation, IEngineeringProcess, IEngineeringResult,
                         IEngineeringParam>;

// The class passes itself to its own base, and the interface list stands in QuellisObject. A new
// interface has to be added there as well as overridden here.
class CQuellis : public quor::com::Aggregatable<CQuellis, QuellisObject> {
public:
    static constexpr CLSID clsid = CLSID_Quellis;
    using class_factory = quor::com::AggregatingClassFactory<CQuellis>;

    CQuellis() = default;
    ~CQuellis() override;

    // Overrides the base's empty Lock, so code that knows only CInstrumentBase still takes this
    // mutex. Each Lock needs its own Unlock on the same thread.
    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }
    void NotifyState(LONG state, BSTR text) override;
    // The scan manager calls for completion events after it has left the object's lock, so a
    // client's handler may call back into the object. A new caller has to keep to that order.
    void FireCompletion(LONG dispid, LONG result) override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // ---- IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    // ---- IPersistStreamInit hooks
    const char* GetSignature() override { return "CQuellis"; }
    bool IsDataDirty() override;
    HRESULT LoadData(IStream* stream) override;
    HRESULT SaveData(IStream* stream, BOOL clear_dirty) override;

    // ---- IInitializeInstrumentLocation
    HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR name, BSTR options) override;

    // ---- IControl
    HRESULT Start(BSTR dutIdentification, BOOL sameDUT) override;
    // A running scan looks at its cancel flag when the acquisition ends and again when the
    // analysis ends. The client learns of the abort from the completion event and not from this
    // call's return.
    HRESULT Cancel() override;
    HRESULT AcquisitionProgressGet(LONG* pProgress) override;
    HRESULT AnalysisProgressGet(LONG* pProgress) override;
    HRESULT DoOffsetNulling() override;
    HRESULT put_ActivePowerMode(BOOL newVal) override;
    HRESULT get_PowerMeterValue(FLOAT* pVal) override;
    HRESULT put_SaveRawData(BOOL newVal) override;

    // ---- IInformation
    HRESULT get_Inspection(IUnknown** pVal) override;
    HRESULT put_Inspection(IUnknown* newVal) override;
    HRESULT get_Parameters(IUnknown** pVal) override;
    HRESULT get_ModuleInformation(IUnknown** pVal) override;
    HRESULT put_AnalysisMode(LONG newVal) override;

    // ---- IEngineeringProcess
    HRESULT put_ScanProcess(eScanProcess process) override;
    HRESULT BuildCalibrationResultAndSaveToFile(BSTR sFileName) override;
    HRESULT WriteCalibrationFileToFlash(BSTR sFileName) override;
    HRESULT CloseLaser() override;

    // ---- IEngineeringResult
    HRESULT GetOpticalCourseAndPeakResults(DOUBLE* pdMinPos, DOUBLE* pdMaxPos, SAFEARRAY** plPeakList,
                                           LONG* plROptCourse, LONG* plRPeak) override;
    // The scan manager keeps these values until the next scan of the same kind overwrites them, so
    // they can be read more than once.
    HRESULT GetInterferenceFringeAmpResults(DOUBLE* pdModulation, DOUBLE* pdFluctuation, LONG* plRModulation,
                                            LONG* plRFluctuation) override;
    HRESULT GetExtRatio2Results(DOUBLE* pdRatio1, DOUBLE* pdRatio2, LONG* plResult) override;
    HRESULT GetExtRatio1Results(DOUBLE* pdPhaseDifference, DOUBLE* pd2FCompAmp, LONG* plResultAngle,
                                LONG* plResult2FCompAmp) override;
    HRESULT GetBaselineQualityResult(DOUBLE* pdMeanBaseline, LONG* plResult) override;
    HRESULT GetSpeedVariationResult(DOUBLE* pdMean, DOUBLE* pdStanDev, DOUBLE* pdMinMaxDev, LONG* plRMean,
                                    LONG* plRStanDev, LONG* plRMinMaxDev) override;
    HRESULT GetAutoScaleInfo(BSTR* retVal) override;

    // ---- IEngineeringParam
    HRESULT put_MinPosition(DOUBLE value) override;
    HRESULT put_MaxPosition(DOUBLE value) override;
    HRESULT put_MaxAmplitude(DOUBLE value) override;
    HRESULT put_ModulationRatio(DOUBLE value) override;
    HRESULT put_FluctuationRatio(DOUBLE value) override;
    HRESULT put_MaxMinRatio(DOUBLE value) override;
    HRESULT put_PhaseDifference(DOUBLE value) override;
    HRESULT put_PhaseDifferenceTolerance(DOUBLE value) override;
    HRESULT put_Comp2FAmplitude(DOUBLE value) override;
    HRESULT put_BaselineParamSrc(DOUBLE value) override;
    HRESULT put_MeanSpeed(DOUBLE value) override;
    HRESULT put_MeanSpeedTolerance(DOUBLE value) override;
    HRESULT put_StandDevSpeed(DOUBLE value) override;
    HRESULT put_MinMaxDeviationSpeed(DOUBLE value) override;
    HRESULT SetReferenceSpectrumForCalibration(SAFEARRAY** afSpectrum, DOUBLE dMinWavelength,
                                               DOUBLE dWavelengthStep) override;
    HRESULT put_AutoScale(BOOL value) override;
    HRESULT put_ScaleIndex(LONG value) override;
    HRESULT put_BaseLineAnalysisWavelength(LONG value) override;
    HRESULT put_ExtRatio1ResultDir(BSTR value) override;
    HRESULT put_ReferenceLaserWavelength(DOUBLE value) override;
    HRESULT get_ReferenceLaserWavelength(DOUBLE* value) override;
    HRESULT put_CalibrationSourceWavelength(DOUBLE value) override;

private:
    // Fails with 0xC5000011 outside the engineering mode.
    void CheckEngineeringMode();
    HRESULT PutParameter(ParameterPut which, DOUBLE value);
    void GrantEngineeringAccess(const std::string& code);
    template <class Read>
    HRESULT ProgressOf(LONG* pProgress, Read read);

    // Recursive because the scan manager locks twice on one thread: AnalyseResult holds the lock
    // while a transfer that finishes at once calls CompleteProcess, which takes it again. A plain
    // mutex would deadlock there.
    std::recursive_mutex m_lock;
    // Both event members are declared after m_lock, so they are built after it and destroyed
    // before it.
    quor::com::ConnectionPoint m_completionEvents{this, _IPMDKx47InstrumentEvents::iid};
    SelvarTools::CProxyIInstrumentEvents<CQuellis> m_stateEvents{this};
};

}  // namespace Quellis
