/*
 * Keeps the instrument's record: band parameters from a fixed table, state texts from the
 * resources, the results objects, and the settings' load, save and dirty test. A change is found
 * by comparison with a time stamp: MarkClean sets the stamp after a load or a clearing save, and
 * IsDirty asks the Parameters whether they changed since. The results objects are made on first
 * request, and the dirty test and the persistence do not create them.
 */
#include "instruments/pmd/InstrumentInfo.h"

#include <algorithm>
#include <iterator>

#include "ErrorHandling/Common/contract.h"
#include "instruments/pmd/quellis_resources.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/datetime.h"
#include "platform/com/module.h"
#include "platform/win/clock.h"
#include <chrono>
#include <thread>

namespace Quellis {
namespace {

struct BandRow {
    LONG mask;
    BandParam param;
};

constexpr BandParam kLowBands{VARIANT_TRUE, 570, 11, 16};
constexpr BandParam kHighBands{VARIANT_FALSE, 492, 13, 16};

// The mask must match a row exactly; its bits are not tested one by one. So 48, which is 16 + 32,
// has its own row, while 3 has none and raises E_INVALIDARG.
constexpr BandRow kBands[] = {
    {1, kLowBands},   {2, kLowBands},   {4, kHighBands},  {8, kHighBands}, {16, kHighBands},
    {32, kHighBands}, {63, kLowBands},  {60, kHighBands}, {48, kHighBands},
};

constexpr DOUBLE kDayPerMillisecond = 1.0 / 86400000.0;

}  // namespace

// SystemTimeToVariantTime drops the milliseconds, so they are added as a fraction of a day: 500 ms
// add 500 / 86400000. The copy is there because the function takes a pointer that is not const.
DOUBLE COleDate::FromSystemTime(const SYSTEMTIME& time, bool* valid) {
    SYSTEMTIME copy = time;
    DOUBLE date = 0.0;
    *valid = SystemTimeToVariantTime(&copy, &date) != 0;
    return date + time.wMilliseconds * kDayPerMillisecond;
}

void COleDate::SetNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    m_dt = FromSystemTime(now, &m_bValid);
}

const BandParam& CInstrumentInfo::Band(LONG mask) {
    const auto row =
        std::find_if(std::begin(kBands), std::end(kBands), [mask](const BandRow& r) { return r.mask == mask; });
    DBC_CHECK(row != std::end(kBands), E_INVALIDARG);
    return row->param;
}

BSTR CInstrumentInfo::StateText(LONG state) {
    UseQuellisResources();
    // States outside 0 to 6 fall back to the first text: state 3 takes kStateTextBase + 3, while 7
    // and -1 both take kStateTextBase.
    const UINT id = kStateTextBase + static_cast<UINT>(state >= 0 && state <= 6 ? state : 0);
    const std::u16string text = quor::com::load_string(quor::com::this_module(), id);
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

namespace {
template <class I>
CComPtr<I> MadeOnFirstUse(CComPtr<I>& held, REFCLSID clsid) {
    // A failed creation raises and leaves the pointer empty, so the next call tries again.
    if (!held) DBC_CHECK_HRESULT(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, reinterpret_cast<void**>(&held)));
    return held;
}
}  // namespace

CComPtr<RESULTSKX47Lib::IModuleInformation> CInstrumentInfo::Information() {
    return MadeOnFirstUse(m_pIModuleInformation, CLSID_ModuleInformation);
}

CComPtr<RESULTSKX47Lib::IParameters> CInstrumentInfo::Parameters() {
    return MadeOnFirstUse(m_pIParameters, CLSID_Parameters);
}

// The callers check m_pIParameters first. A query that fails counts as unmodified, which also ends
// the wait in MarkClean.
bool CInstrumentInfo::ModifiedSinceStamp() const {
    VARIANT_BOOL modified = VARIANT_FALSE;
    return SUCCEEDED(m_pIParameters->IsModifiedSince(m_dateParam.m_dt, &modified)) && modified != VARIANT_FALSE;
}

bool CInstrumentInfo::IsDirty() const { return m_pIParameters && ModifiedSinceStamp(); }

void CInstrumentInfo::MarkClean() {
    m_dateParam.SetNow();
    if (!m_pIParameters) return;
    // Each round stamps anew: a change made in the stamp's own millisecond
    // counts as after it, and is behind the next stamp.
    for (int waited = 0; waited < kCleanWaitMs && ModifiedSinceStamp(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_dateParam.SetNow();
    }
}

HRESULT CInstrumentInfo::PersistParam(const std::function<HRESULT(IPersistStreamInit*)>& call) {
    if (!m_pIParameters) return E_POINTER;
    CComPtr<IPersistStreamInit> persist;
    // The answers differ on purpose for the caller: E_POINTER means that no Parameters exist yet,
    // E_UNEXPECTED that they cannot be persisted.
    if (FAILED(m_pIParameters->QueryInterface(IPersistStreamInit::iid, reinterpret_cast<void**>(&persist))))
        return E_UNEXPECTED;
    return call(persist);
}

HRESULT CInstrumentInfo::LoadParam(IStream* stream) {
    const HRESULT loaded = PersistParam([stream](IPersistStreamInit* persist) { return persist->Load(stream); });
    MarkClean();
    return loaded;
}

HRESULT CInstrumentInfo::SaveParam(IStream* stream, BOOL clear_dirty) {
    const HRESULT saved = PersistParam(
        [stream, clear_dirty](IPersistStreamInit* persist) { return persist->Save(stream, clear_dirty); });
    if (clear_dirty) MarkClean();
    return saved;
}

void CInstrumentInfo::SetLocation(USHORT card, USHORT link, USHORT unit, USHORT slot) {
    m_vecLocation[0] = card;
    m_vecLocation[1] = link;
    m_vecLocation[2] = unit;
    m_vecLocation[3] = slot;
}

void CInstrumentInfo::GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) const {
    *card = m_vecLocation[0];
    *link = m_vecLocation[1];
    *unit = m_vecLocation[2];
    *slot = m_vecLocation[3];
}

}  // namespace Quellis
