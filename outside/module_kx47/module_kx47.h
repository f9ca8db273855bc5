#pragma once
// The PMD module controller's library ModuleKx47: the controller classes
// (the module's and the simulated module's), its four sub-interfaces at the
// positions this system calls, and its event interface. The controller
// itself answers Sondrel::IModuleController.
#include "outside/reserved_slots.h"
#include "outside/sondrel/module_controller.h"
#include "platform/com/automation_types.h"
#include "platform/com/dispatch.h"

namespace ModuleKx47 {

inline constexpr CLSID CLSID_ModuleController = "{B8F12A1E-C986-4E63-930F-9E869AFC5E18}"_guid;
inline constexpr CLSID CLSID_ModuleControllerSimulation = "{63894621-F6D4-425C-87A1-1CF0B4A35522}"_guid;

// Events: 1 initialisation, 2 acquisition, 3 offset nulling completed; one
// VT_I4 result code each.
struct _IModuleControllerEvents : quor::com::DispInterface {
    static constexpr IID iid = "{A7088034-DEFE-48D9-B354-E97B6E965CDC}"_guid;
};
inline constexpr DISPID DISPID_InitCompleted = 1;
inline constexpr DISPID DISPID_AcquisitionCompleted = 2;
inline constexpr DISPID DISPID_SettingCompleted = 3;

struct IModuleProcess : IUnknown {
    static constexpr IID iid = "{122D1674-E0BA-468C-BD5F-E47EACBDD766}"_guid;
    virtual HRESULT get_Progress(LONG* progress) = 0;          // position 3
    virtual HRESULT get_PowerValue(FLOAT* power) = 0;          // position 4
    virtual HRESULT put_PowerMode(VARIANT_BOOL on) = 0;        // position 5
    // 0 normal, 1 extinction ratio, 2 speed variation; for the next scans.
    virtual HRESULT put_ScanMode(LONG mode) = 0;               // position 6
    // Starts a scan; its end is event 2 with the acquisition's code.
    virtual HRESULT Scan() = 0;                                // position 7
    virtual HRESULT ExecuteOffsetNulling() = 0;                // position 8

protected:
    ~IModuleProcess() = default;
};

struct IModuleParam : IUnknown {
    static constexpr IID iid = "{EA97C272-CF50-45DC-B486-4F1AEABEF88F}"_guid;
    // The band settings of the next scan.
    virtual HRESULT put_MotorSpeed(LONG speed) = 0;                          // position 3
    virtual HRESULT put_PLLNum(LONG numerator) = 0;                          // position 4
    virtual HRESULT put_PLLDen(LONG denominator) = 0;                        // position 5
    virtual HRESULT put_HighestSamplingFrequency(VARIANT_BOOL highest) = 0;  // position 6
    virtual HRESULT get_CalibrationData(SAFEARRAY** data) = 0;  // position 7
    virtual HRESULT get_Offsets(SAFEARRAY** offsets) = 0;       // position 8
    virtual HRESULT SetOffsets(SAFEARRAY* offsets) = 0;         // position 9
    virtual HRESULT EngineeringAccess(BSTR code) = 0;           // position 10
    QUOR_RESERVED_SLOT(11)
    virtual HRESULT put_SaveRawData(BOOL save) = 0;             // position 12

protected:
    ~IModuleParam() = default;
};

// What the last scan measured.
struct IModuleResult : IUnknown {
    static constexpr IID iid = "{9DBF89CC-B04A-4BF5-910E-B063CA857BF6}"_guid;
    // A new 1-D byte array (the caller's) of at least 40 bytes.
    virtual HRESULT ScanInfo(SAFEARRAY** info) = 0;                                      // position 3
    // The raw acquisition, which stays the controller's.
    virtual HRESULT AcquisitionData(SAFEARRAY** data) = 0;                               // position 4
    virtual HRESULT GetElectricalDataForScan(DOUBLE* slope1, DOUBLE* y01, DOUBLE* slope2,
                                             DOUBLE* y02) = 0;                           // position 5
    virtual HRESULT GetHeNeParam(LONG* frequency, LONG* speed) = 0;                      // position 6
    virtual HRESULT GetVcselParam(LONG* numerator, LONG* denominator, LONG* speed) = 0;  // position 7

protected:
    ~IModuleResult() = default;
};

struct IModuleEngineering : IUnknown {
    static constexpr IID iid = "{8AF47499-9784-40C0-952B-CA1384824D33}"_guid;
    virtual HRESULT put_AutoScale(BOOL on) = 0;                       // position 3
    virtual HRESULT put_ScaleIndex(LONG index) = 0;                   // position 4
    // The offsets of detectors 1 and 2 for the scans.
    virtual HRESULT GetOffsetsForScan(USHORT* offset1, USHORT* offset2) = 0;  // position 5
    // A 1-D VT_R4 array, lower bound 0, maybe empty.
    virtual HRESULT WriteCalibrationToFlash(SAFEARRAY** values) = 0;  // position 6
    QUOR_RESERVED_SLOT(7)
    virtual HRESULT get_AutoScaleInfo(BSTR* info) = 0;                // position 8
    virtual HRESULT CloseLaser() = 0;                                 // position 9

protected:
    ~IModuleEngineering() = default;
};

}  // namespace ModuleKx47
