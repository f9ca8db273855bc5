#pragma once
// The instrument information record of the PMD analyser: its state and the
// flag of a state change waiting to be notified, the engineering-mode and
// power-meter flags, the fixed scan parameters per wavelength band, and the
// module location. COleDate is the automation date it stamps.
#include <array>
#include <atomic>
#include <functional>

#include "outside/results_kx47/results_kx47.h"
#include "platform/com/automation_types.h"
#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"
#include "platform/win/wintypes.h"

namespace Quellis {

// The results library's objects that the record holds.
inline constexpr CLSID CLSID_ModuleInformation = RESULTSKX47Lib::CLSID_ModuleInformation;
inline constexpr IID IID_IModuleInformation = RESULTSKX47Lib::IModuleInformation::iid;
inline constexpr CLSID CLSID_Parameters = RESULTSKX47Lib::CLSID_Parameters;
inline constexpr IID IID_IParameters = RESULTSKX47Lib::IParameters::iid;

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
    CComPtr<RESULTSKX47Lib::IModuleInformation> Information();
    CComPtr<RESULTSKX47Lib::IParameters> Parameters();
    // Whether the settings changed since the last load or clean save; false,
    // creating nothing, without Parameters.
    bool IsDirty() const;
    HRESULT LoadParam(IStream* stream);
    HRESULT SaveParam(IStream* stream, BOOL clear_dirty);
    // Stamps the time and, while the Parameters answer that they changed
    // since, waits a millisecond and stamps again (at most kCleanWaitMs).
    void MarkClean();
    static constexpr int kCleanWaitMs = 100;

    void SetLocation(USHORT card, USHORT link, USHORT unit, USHORT slot);
    void GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) const;

    std::atomic<LONG> m_lState{0};
    bool m_bStateChanged = false;
    bool m_bEngineeringMode = false;
    COleDate m_dateParam;
    std::atomic<bool> m_bPowerMeterOn{false};

private:
    HRESULT PersistParam(const std::function<HRESULT(IPersistStreamInit*)>& call);
    bool ModifiedSinceStamp() const;

    CComPtr<RESULTSKX47Lib::IModuleInformation> m_pIModuleInformation;
    CComPtr<RESULTSKX47Lib::IParameters> m_pIParameters;
    std::array<std::atomic<USHORT>, 4> m_vecLocation{};
};

}  // namespace Quellis
