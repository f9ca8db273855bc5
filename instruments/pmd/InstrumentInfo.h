#pragma once
// The instrument information record of the PMD analyser: its state and the
// flag of a state change waiting to be notified, the engineering-mode and
// power-meter flags, the fixed scan parameters per wavelength band, and the
// module location. COleDate is the automation date it stamps.
#include <array>
#include <atomic>

#include "platform/com/automation_types.h"
#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"
#include "platform/win/wintypes.h"

namespace Quellis {

// The results library's objects that the record holds.
inline constexpr CLSID CLSID_ModuleInformation = "{C5C27164-E469-42F1-9E6B-DD25CB61B4FC}"_guid;
inline constexpr IID IID_IModuleInformation = "{E1D4318C-A4C2-4E1D-9648-505ADECCA8BD}"_guid;
inline constexpr CLSID CLSID_Parameters = "{2EA4A7C5-AE62-411E-9BD5-D432253C4FBB}"_guid;
inline constexpr IID IID_IParameters = "{9C93B7A9-DBAA-4DD9-9FB2-35527A2DF257}"_guid;

class COleDate {
public:
    COleDate() { SetNow(); }
    virtual ~COleDate() = default;

    void SetNow();
    // The automation date of a local time, milliseconds included; *valid
    // tells whether the conversion of the rest succeeded.
    static DOUBLE FromSystemTime(const SYSTEMTIME& time, bool* valid);

    DOUBLE m_dt = 0.0;
    bool m_bValid = false;
};

// The fixed scan parameters of one wavelength band.
struct BandParam {
    VARIANT_BOOL highestSamplingFrequency;
    LONG motorSpeed;
    LONG pllNumerator;
    LONG pllDenominator;
};

class CInstrumentInfo {
public:
    CInstrumentInfo() = default;
    virtual ~CInstrumentInfo() = default;

    // The band's record; a mask outside the table raises E_INVALIDARG.
    static const BandParam& Band(LONG mask);
    static LONG GetSpeedMotor(LONG mask) { return Band(mask).motorSpeed; }
    static LONG GetPLLNumerator(LONG mask) { return Band(mask).pllNumerator; }
    static LONG GetPLLDenominator(LONG mask) { return Band(mask).pllDenominator; }
    static VARIANT_BOOL GetAcqFrequency(LONG mask) { return Band(mask).highestSamplingFrequency; }

    // The text of a state (101 + state; any other value gives 101's), as a
    // new BSTR for the caller.
    static BSTR StateText(LONG state);
    BSTR GetStateText() const { return StateText(m_lState.load()); }

    // The results objects, made on first use (a failed creation raises its
    // HRESULT).
    CComPtr<IUnknown> Information();
    CComPtr<IUnknown> Parameters();
    // Whether the settings changed; false, creating nothing, without Parameters.
    bool IsDirty() const { return false; }
    HRESULT LoadParam(IStream* stream);
    HRESULT SaveParam(IStream* stream, BOOL clear_dirty);

    void SetLocation(USHORT card, USHORT link, USHORT unit, USHORT slot);
    void GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) const;

    std::atomic<LONG> m_lState{0};
    bool m_bStateChanged = false;
    bool m_bEngineeringMode = false;
    COleDate m_dateParam;
    std::atomic<bool> m_bPowerMeterOn{false};

private:
    CComPtr<IUnknown> m_pIModuleInformation;
    CComPtr<IUnknown> m_pIParameters;
    std::array<std::atomic<USHORT>, 4> m_vecLocation{};
};

}  // namespace Quellis
