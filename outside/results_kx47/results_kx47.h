#pragma once
// The PMD results library RESULTSKX47Lib: the inspection, the module
// information and the measurement parameters, at the positions this system
// calls. Each object also answers IPersistStreamInit with a record of its own.
#include "outside/reserved_slots.h"
#include "platform/com/automation_types.h"
#include "platform/com/stream.h"

namespace RESULTSKX47Lib {

inline constexpr CLSID CLSID_Inspection = "{9AE53D52-2A33-439B-96E1-B4DA7C372F21}"_guid;
inline constexpr CLSID CLSID_ModuleInformation = "{C5C27164-E469-42F1-9E6B-DD25CB61B4FC}"_guid;
inline constexpr CLSID CLSID_Parameters = "{2EA4A7C5-AE62-411E-9BD5-D432253C4FBB}"_guid;

// Devices under test and their acquisitions come with the scans.
struct IInspection : IUnknown {
    static constexpr IID iid = "{808D25C4-090F-45EC-9822-6C6CC1DBC146}"_guid;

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

protected:
    ~IParameters() = default;
};

}  // namespace RESULTSKX47Lib
