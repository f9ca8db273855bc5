#pragma once
// The PMD results library RESULTSKX47Lib: the inspection, the module
// information, the measurement parameters, and the devices under test and
// their acquisitions, at the positions this system calls. Each
// registered object also answers IPersistStreamInit with a record of its own.
#include "outside/reserved_slots.h"
#include "platform/com/automation_types.h"
#include "platform/com/stream.h"

namespace RESULTSKX47Lib {

inline constexpr CLSID CLSID_Inspection = "{9AE53D52-2A33-439B-96E1-B4DA7C372F21}"_guid;
inline constexpr CLSID CLSID_ModuleInformation = "{C5C27164-E469-42F1-9E6B-DD25CB61B4FC}"_guid;
inline constexpr CLSID CLSID_Parameters = "{2EA4A7C5-AE62-411E-9BD5-D432253C4FBB}"_guid;

// One acquisition of a device under test. The PMD delay reads -5000.0
// until one is written.
struct IAcquisition : IUnknown {
    static constexpr IID iid = "{4F2B8E61-93D7-4C5A-A1E8-6B0D2C7F95A4}"_guid;
    virtual HRESULT SetElectricalData(DOUBLE slope1, DOUBLE y01, DOUBLE slope2, DOUBLE y02) = 0;  // position 3
    virtual HRESULT SetHeNeParam(ULONG frequency, ULONG speed) = 0;                               // position 4
    virtual HRESULT SetVcselParam(ULONG numerator, ULONG denominator, ULONG speed) = 0;           // position 5
    virtual HRESULT put_PowerLevel(DOUBLE level) = 0;                                             // position 6
    virtual HRESULT put_AnalogicScale1(LONG scale) = 0;                                           // position 7
    virtual HRESULT put_AnalogicScale2(LONG scale) = 0;                                           // position 8
    virtual HRESULT put_Validity(LONG validity) = 0;                                              // position 9
    virtual HRESULT put_PMDDelay(DOUBLE delay) = 0;                                               // position 10
    virtual HRESULT get_PMDDelay(DOUBLE* delay) = 0;                                              // position 11
    // The record copies what it keeps of the array.
    virtual HRESULT DataSet(DOUBLE abscissStart, DOUBLE abscissInc, SAFEARRAY** data) = 0;       // position 12
    virtual HRESULT SetWavelengthBandInfo(DOUBLE center, DOUBLE minimum, DOUBLE maximum) = 0;     // position 13
    virtual HRESULT put_PeakMagnetude(DOUBLE magnitude) = 0;                                      // position 14
    virtual HRESULT put_GaussianComplianceFactor(DOUBLE factor) = 0;                              // position 15
    virtual HRESULT put_NbAveragingCount(LONG count) = 0;                                         // position 16
    // What a client reads back (0 for a value never written).
    virtual HRESULT get_Validity(LONG* validity) = 0;                                             // position 17
    // A copy of the data, the caller's.
    virtual HRESULT DataGet(DOUBLE* abscissStart, DOUBLE* abscissInc, SAFEARRAY** data) = 0;     // position 18
    virtual HRESULT GetWavelengthBandInfo(DOUBLE* center, DOUBLE* minimum, DOUBLE* maximum) = 0;  // position 19
    virtual HRESULT get_PeakMagnetude(DOUBLE* magnitude) = 0;                                     // position 20
    virtual HRESULT get_GaussianComplianceFactor(DOUBLE* factor) = 0;                             // position 21

protected:
    ~IAcquisition() = default;
};

// A device under test: its identification, its own parameters and module
// information, and its acquisitions at positions from 1.
struct IDUT : IUnknown {
    static constexpr IID iid = "{D3A61C0F-7E58-4B92-8C4D-25F1E9B7A06E}"_guid;
    virtual HRESULT get_Identification(BSTR* identification) = 0;          // position 3
    virtual HRESULT put_Identification(BSTR identification) = 0;           // position 4
    virtual HRESULT get_Parameters(IUnknown** parameters) = 0;             // position 5
    virtual HRESULT get_ModuleInformation(IUnknown** information) = 0;     // position 6
    virtual HRESULT get_Count(LONG* count) = 0;                            // position 7
    virtual HRESULT get_Item(LONG position, IAcquisition** acquisition) = 0;  // position 8
    virtual HRESULT NewAcquisition(IAcquisition** acquisition) = 0;        // position 9
    virtual HRESULT RemoveAcquisition(LONG position) = 0;                  // position 10

protected:
    ~IDUT() = default;
};

// The devices under test, at positions from 1 in the order they were made.
struct IInspection : IUnknown {
    static constexpr IID iid = "{808D25C4-090F-45EC-9822-6C6CC1DBC146}"_guid;
    virtual HRESULT get_Count(LONG* count) = 0;                 // position 3
    virtual HRESULT get_Item(LONG position, IDUT** dut) = 0;    // position 4
    virtual HRESULT NewDUT(IDUT** dut) = 0;                     // position 5
    virtual HRESULT RemoveDUT(LONG position) = 0;               // position 6

protected:
    ~IInspection() = default;
};

struct IModuleInformation : quor::outside::ReservedSlots<IUnknown, 3, 10> {
    static constexpr IID iid = "{E1D4318C-A4C2-4E1D-9648-505ADECCA8BD}"_guid;
    virtual HRESULT get_SerialNumber(BSTR* serial) = 0;           // position 11
    virtual HRESULT put_SerialNumber(BSTR serial) = 0;            // position 12
    // A VT_BSTR array with at least one element.
    virtual HRESULT get_DSPVersions(SAFEARRAY** versions) = 0;    // position 13
    // A 1-D VT_BSTR array, lower bound 0, which the object copies.
    virtual HRESULT put_DSPVersions(SAFEARRAY* versions) = 0;     // position 14
    QUOR_RESERVED_SLOT(15)
    QUOR_RESERVED_SLOT(16)
    virtual HRESULT get_Identifier(BSTR* identifier) = 0;         // position 17
    virtual HRESULT put_Identifier(BSTR identifier) = 0;          // position 18
    // Takes over the contents of another module information.
    virtual HRESULT Copy(IModuleInformation* other) = 0;          // position 19
    // The identifier as a number: the text read as decimal or 0x-hexadecimal,
    // 0 when it is neither.
    virtual HRESULT get_Identifier(LONG* identifier) = 0;         // position 20

protected:
    ~IModuleInformation() = default;
};

struct IParameters : quor::outside::ReservedSlots<IUnknown, 3, 25> {
    static constexpr IID iid = "{9C93B7A9-DBAA-4DD9-9FB2-35527A2DF257}"_guid;
    virtual HRESULT ResetToDefault() = 0;                                       // position 26
    QUOR_RESERVED_SLOT(27)
    // True when a setting changed after `since`.
    virtual HRESULT IsModifiedSince(DATE since, VARIANT_BOOL* modified) = 0;     // position 28
    QUOR_RESERVED_SLOT(29)
    QUOR_RESERVED_SLOT(30)
    virtual HRESULT GetModuleOffsets(SAFEARRAY** offsets) = 0;                 // position 31
    virtual HRESULT SetModuleOffsets(SAFEARRAY* offsets) = 0;                  // position 32
    // Takes over the contents of other parameters.
    virtual HRESULT Copy(IParameters* other) = 0;                              // position 33
    virtual HRESULT get_DUTType(LONG* type) = 0;                               // position 34
    // A band mask of the instrument's band table.
    virtual HRESULT get_WavelengthBand(LONG* band) = 0;                        // position 35

protected:
    ~IParameters() = default;
};

}  // namespace RESULTSKX47Lib
