/*
 * Fixes the binary contract between the analyser object and its clients. Identifiers, the order of
 * the virtual methods and the enum values are compiled into both sides, so a change to any of them
 * breaks clients already built. Calls into the object go through the vtables of the interfaces,
 * while completion events go the other way, through Invoke on a sink that the client supplies. The
 * type library's dispatch tables take the addresses of these methods and number them in the order
 * declared here.
 */
#pragma once
// The interfaces of the PMD analyser's type library Quellis 1.0: the default
// dispinterface (no members), measurement control, information, the three
// engineering interfaces, and the completion events.
#include "platform/com/automation_types.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/unknown.h"

namespace Quellis {

inline constexpr GUID LIBID_Quellis = "{50517BC6-1A79-4DA0-882A-50C9DA8CBB17}"_guid;
inline constexpr CLSID CLSID_Quellis = "{2E8B9C94-704D-4F1D-95AD-B1B51943FD62}"_guid;
// Identifies the alias under which the type library publishes eScanProcess, not an interface or a
// class.
inline constexpr GUID kScanProcessAlias = "{970D7FE8-3EA4-4A99-967B-613775CC581F}"_guid;

// The underlying type is LONG because the type library describes this enum as an alias of VT_I4;
// the width and the values therefore have to stay as they are.
enum eScanProcess : LONG {
    SCAN_NORMAL = 0,
    SCAN_COURSE_AND_PIC = 1,
    SCAN_INTERFERENCE_FRINGE_AMP = 2,
    SCAN_EXT_RATIO_1 = 3,
    SCAN_EXT_RATIO_2 = 4,
    SCAN_CALIBRATION = 5,
    SCAN_BASELINE = 6,
    SCAN_SPEED_VARIATION = 7,
    SCAN_REF_LASER = 8,
};

// Adds no methods, so its vtable ends with the four of IDispatch after the three of IUnknown. The
// analyser's own operations are on the separate interfaces below, which a client reaches through
// QueryInterface.
struct IPMDKx47Instrument : IDispatch {
    static constexpr IID iid = "{32231CBE-82CA-491D-A077-C0EFBDEEC938}"_guid;

protected:
    // Protected and not virtual: deleting through an interface pointer does not compile, since
    // lifetime belongs to Release, and no destructor entry gets into the vtable that clients see.
    // The interfaces below do the same.
    ~IPMDKx47Instrument() = default;
};

// Start occupies the fourth vtable slot, after the three of IUnknown. A method inserted or moved
// here shifts the ones behind it and puts the ids in the matching dispatch table out of step.
struct IControl : IUnknown {
    static constexpr IID iid = "{69C8A3E3-0CFF-4140-AFD1-AF9C3D9997B7}"_guid;
    // BOOL is the 32-bit Win32 type, not VARIANT_BOOL, so true is not the -1 that Automation uses.
    virtual HRESULT Start(BSTR dutIdentification, BOOL sameDUT) = 0;
    virtual HRESULT Cancel() = 0;
    virtual HRESULT AcquisitionProgressGet(LONG* pProgress) = 0;
    virtual HRESULT AnalysisProgressGet(LONG* pProgress) = 0;
    virtual HRESULT DoOffsetNulling() = 0;
    virtual HRESULT put_ActivePowerMode(BOOL newVal) = 0;
    virtual HRESULT get_PowerMeterValue(FLOAT* pVal) = 0;
    virtual HRESULT put_SaveRawData(BOOL newVal) = 0;

protected:
    ~IControl() = default;
};

// Objects cross this interface as plain IUnknown, so a caller has to query for the interface it
// wants before it can use one.
struct IInformation : IUnknown {
    static constexpr IID iid = "{91F3D885-280E-45F0-AD3B-7E035D5F74D6}"_guid;
    virtual HRESULT get_Inspection(IUnknown** pVal) = 0;
    virtual HRESULT put_Inspection(IUnknown* newVal) = 0;
    virtual HRESULT get_Parameters(IUnknown** pVal) = 0;
    virtual HRESULT get_ModuleInformation(IUnknown** pVal) = 0;
    virtual HRESULT put_AnalysisMode(LONG newVal) = 0;

protected:
    ~IInformation() = default;
};

struct IEngineeringProcess : IUnknown {
    static constexpr IID iid = "{08B3AC70-2B3C-4409-A6E7-B5622C4150D4}"_guid;
    virtual HRESULT put_ScanProcess(eScanProcess process) = 0;
    virtual HRESULT BuildCalibrationResultAndSaveToFile(BSTR sFileName) = 0;
    virtual HRESULT WriteCalibrationFileToFlash(BSTR sFileName) = 0;
    virtual HRESULT CloseLaser() = 0;

protected:
    ~IEngineeringProcess() = default;
};

// Results come back only through pointers, several for each call except GetAutoScaleInfo.
// GetExtRatio2Results stands before GetExtRatio1Results, and the dispatch table follows that
// order, not the numbers in the names.
struct IEngineeringResult : IUnknown {
    static constexpr IID iid = "{31AD478D-FF6E-4C04-87B5-17071CEFA651}"_guid;
    // SAFEARRAY does not tell its element type; the dispatch table adds that the peak list holds
    // VT_I4, so an implementation must fill it with LONG values.
    virtual HRESULT GetOpticalCourseAndPeakResults(DOUBLE* pdMinPos, DOUBLE* pdMaxPos, SAFEARRAY** plPeakList,
                                                   LONG* plROptCourse, LONG* plRPeak) = 0;
    virtual HRESULT GetInterferenceFringeAmpResults(DOUBLE* pdModulation, DOUBLE* pdFluctuation,
                                                    LONG* plRModulation, LONG* plRFluctuation) = 0;
    virtual HRESULT GetExtRatio2Results(DOUBLE* pdRatio1, DOUBLE* pdRatio2, LONG* plResult) = 0;
    virtual HRESULT GetExtRatio1Results(DOUBLE* pdPhaseDifference, DOUBLE* pd2FCompAmp, LONG* plResultAngle,
                                        LONG* plResult2FCompAmp) = 0;
    virtual HRESULT GetBaselineQualityResult(DOUBLE* pdMeanBaseline, LONG* plResult) = 0;
    virtual HRESULT GetSpeedVariationResult(DOUBLE* pdMean, DOUBLE* pdStanDev, DOUBLE* pdMinMaxDev, LONG* plRMean,
                                            LONG* plRStanDev, LONG* plRMinMaxDev) = 0;
    virtual HRESULT GetAutoScaleInfo(BSTR* retVal) = 0;

protected:
    ~IEngineeringResult() = default;
};

struct IEngineeringParam : IUnknown {
    static constexpr IID iid = "{B52E228D-EEC8-4784-B97E-8C2A06E5C045}"_guid;
    virtual HRESULT put_MinPosition(DOUBLE value) = 0;
    virtual HRESULT put_MaxPosition(DOUBLE value) = 0;
    virtual HRESULT put_MaxAmplitude(DOUBLE value) = 0;
    virtual HRESULT put_ModulationRatio(DOUBLE value) = 0;
    virtual HRESULT put_FluctuationRatio(DOUBLE value) = 0;
    virtual HRESULT put_MaxMinRatio(DOUBLE value) = 0;
    virtual HRESULT put_PhaseDifference(DOUBLE value) = 0;
    virtual HRESULT put_PhaseDifferenceTolerance(DOUBLE value) = 0;
    virtual HRESULT put_Comp2FAmplitude(DOUBLE value) = 0;
    virtual HRESULT put_BaselineParamSrc(DOUBLE value) = 0;
    virtual HRESULT put_MeanSpeed(DOUBLE value) = 0;
    virtual HRESULT put_MeanSpeedTolerance(DOUBLE value) = 0;
    virtual HRESULT put_StandDevSpeed(DOUBLE value) = 0;
    virtual HRESULT put_MinMaxDeviationSpeed(DOUBLE value) = 0;
    // The spectrum is an input although it is passed as SAFEARRAY**; the dispatch table describes
    // it as an array of VT_R4, that is, of FLOAT and not DOUBLE.
    virtual HRESULT SetReferenceSpectrumForCalibration(SAFEARRAY** afSpectrum, DOUBLE dMinWavelength,
                                                       DOUBLE dWavelengthStep) = 0;
    virtual HRESULT put_AutoScale(BOOL value) = 0;
    virtual HRESULT put_ScaleIndex(LONG value) = 0;
    virtual HRESULT put_BaseLineAnalysisWavelength(LONG value) = 0;
    virtual HRESULT put_ExtRatio1ResultDir(BSTR value) = 0;
    // Here the put is declared before its get, the reverse of Inspection in IInformation; each
    // still takes a slot of its own.
    virtual HRESULT put_ReferenceLaserWavelength(DOUBLE value) = 0;
    virtual HRESULT get_ReferenceLaserWavelength(DOUBLE* value) = 0;
    virtual HRESULT put_CalibrationSourceWavelength(DOUBLE value) = 0;

protected:
    ~IEngineeringParam() = default;
};

// The completion events (DISPIDs 1 to 5), each but AbortCompleted with the
// operation's result.
struct _IPMDKx47InstrumentEvents : quor::com::DispInterface {
    static constexpr IID iid = "{6286FD8C-4E97-4ED9-8856-B21E31277704}"_guid;
};
// A sink tells the events apart by these numbers alone, so a number must not be reused or
// reassigned.
enum PmdEventId : DISPID {
    DISPID_InitCompleted = 1,
    DISPID_AcquisitionCompleted = 2,
    DISPID_AnalysisCompleted = 3,
    DISPID_AbortCompleted = 4,
    DISPID_SettingCompleted = 5,
};

}  // namespace Quellis

// Declares the specialisation so that each user of this header refers to the one definition.
// Without it, a use elsewhere would instantiate the general template instead, which C++ does not
// allow beside an explicit specialisation.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Quellis::_IPMDKx47InstrumentEvents>();
