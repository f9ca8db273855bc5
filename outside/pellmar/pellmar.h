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
    QUOR_RESERVED_SLOT(4)
    virtual HRESULT EngineeringAccess(BSTR code) = 0;   // position 5

protected:
    ~IPmdAnalysis() = default;
};

struct IAnalysisData : quor::outside::ReservedSlots<IUnknown, 3, 6> {
    static constexpr IID iid = "{BD883470-865C-4979-AFE0-F418D9A422C3}"_guid;
    virtual HRESULT SetCalibrationData(SAFEARRAY** data) = 0;  // position 7

protected:
    ~IAnalysisData() = default;
};

// Used by the scans only.
struct IAnalysisResult : IUnknown {
    static constexpr IID iid = "{77C4089D-C930-4F2D-BBBA-68C912950A6D}"_guid;

protected:
    ~IAnalysisResult() = default;
};

struct IQualifProcess : quor::outside::ReservedSlots<IUnknown, 3, 4> {
    static constexpr IID iid = "{5365D7BE-1C5B-41BE-B286-05CBBAE11F13}"_guid;
    // VT_R4 values; their count is the array's element count.
    virtual HRESULT get_CalibrationResult(SAFEARRAY** values) = 0;  // position 5

protected:
    ~IQualifProcess() = default;
};

struct IQualifParam : quor::outside::ReservedSlots<IUnknown, 3, 6> {
    static constexpr IID iid = "{D7F88B50-ABE1-408F-A7AB-FEAE4906E47C}"_guid;
    virtual HRESULT SetReferenceSpectrum(SAFEARRAY** spectrum, DOUBLE minWavelength,
                                         DOUBLE wavelengthStep) = 0;              // position 7
    virtual HRESULT put_ReferenceLaserWavelength(DOUBLE wavelength) = 0;         // position 8
    virtual HRESULT get_ReferenceLaserWavelength(DOUBLE* wavelength) = 0;        // position 9
    virtual HRESULT put_CalibrationSourceWavelength(DOUBLE wavelength) = 0;      // position 10

protected:
    ~IQualifParam() = default;
};

// Used by the scans only.
struct IQualifResult : IUnknown {
    static constexpr IID iid = "{5D98E4C9-0449-4A28-97BC-D70F92F553BE}"_guid;

protected:
    ~IQualifResult() = default;
};

}  // namespace PellmarLib
