// Logical indexes, the platform type, the extended unit and module
// information with their option bytes, the cards, and a unit's flashing.
#include "hardware_access/service/keldrin.h"

#include "hardware_access/service/keldrin_frame.h"

using namespace CindralLib;
using keldrin_frame::NeedOutputs;
using Hold = quor::win::CriticalSectionLock;

namespace {

constexpr LONG kRealLogicalBase = 5000;
constexpr LONG kVirtualLogicalBase = 7000;

}  // namespace

HRESULT CKeldrin::GetModuleLogicalIndex(LONG moduleHandle, LONG* pLogicalIndex) {
    return Locked(IKeldrin::iid, [&] {
        system_.ValidateModuleHandle(ULONG(moduleHandle));
        system_.GetModuleLogicalIndex(ULONG(moduleHandle), pLogicalIndex);
    });
}

HRESULT CKeldrin::FlashUnit(LONG unitHandle) {
    return Locked(IKeldrin::iid, [&] { system_.FlashUnit(ULONG(unitHandle)); });
}

HRESULT CKeldrin::GetLogicalIndexRange(LONG* pRealRange, LONG* pVirtualRange) {
    return Locked(IKeldrin::iid, [&] {
        *pRealRange = kRealLogicalBase;
        *pVirtualRange = kVirtualLogicalBase;
    });
}

// The platform type is read without the object lock: it is one atomic
// value, set at detection.
HRESULT CKeldrin::PlatformType(EPlatformType* pVal) {
    return Framed(IKeldrin2::iid, [&] {
        NeedOutputs(pVal);
        *pVal = system_.GetPlatformType();
    });
}

HRESULT CKeldrin::TurnOffModuleOnExit(VARIANT_BOOL* pVal) {
    return Framed(IKeldrin2::iid, [&] {
        NeedOutputs(pVal);
        const EPlatformType type = system_.GetPlatformType();
        // The portable chassis powers its modules down when a client leaves.
        *pVal = (type >= Vkt20 && type <= Vkt70) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT CKeldrin::GetUnitInfo2(LONG unitHandle, EUnitType* pUnitType, BSTR* pSerialNumber, LONG* pVersionNumber,
                               LONG* pUnitId, LONG* pUnitDisplayNumber, EReservationStatus* pReservationStatus,
                               ESyncMode* pSyncMode, SAFEARRAY** Options) {
    return Locked(IKeldrin2::iid, [&] {
        system_.ValidateUnitHandle(ULONG(unitHandle));
        // The lock is recursive: the same unit, filled as GetUnitInfo fills it.
        const HRESULT filled = GetUnitInfo(unitHandle, pUnitType, pSerialNumber, pVersionNumber, pUnitId,
                                           pUnitDisplayNumber, pReservationStatus, pSyncMode);
        if (FAILED(filled)) QuorReportError::RaiseError(filled);
        if (Options) *Options = system_.GetUnit(ULONG(unitHandle))->GetOptions();
    });
}

HRESULT CKeldrin::GetModuleInfo2(LONG moduleHandle, EModuleType* pmoduleType, BSTR* pSerialNumber,
                                 LONG* pVersionNumber, LONG* pModuleId, EReservationStatus* pReservationStatus,
                                 EModuleStatus* pModuleStatus, SAFEARRAY** Options) {
    return Locked(IKeldrin2::iid, [&] {
        system_.ValidateModuleHandle(ULONG(moduleHandle));
        const HRESULT filled = GetModuleInfo(moduleHandle, pmoduleType, pSerialNumber, pVersionNumber, pModuleId,
                                             pReservationStatus, pModuleStatus);
        if (FAILED(filled)) QuorReportError::RaiseError(filled);
        if (Options) *Options = system_.GetModule(ULONG(moduleHandle))->GetOptions();
    });
}

// Under the object lock: a resume or the virtual unit's removal may delete
// the card meanwhile.
HRESULT CKeldrin::GetCardInfo(LONG cardHandle, ECardType* pCardType, BSTR* pSerialNumber, LONG* pVersionNumber,
                              LONG* pCardNumber) {
    return Locked(IKeldrin3::iid, [&] {
        NeedOutputs(pCardType, pSerialNumber, pVersionNumber, pCardNumber);
        const ULONG h = ULONG(cardHandle);
        system_.ValidateCardHandle(h);
        const CHaCard* card = system_.GetCard(h);
        *pCardType = card->GetCardType();
        *pSerialNumber = card->GetSerialNumber();
        *pVersionNumber = LONG(card->GetVersionNumber());
        *pCardNumber = LONG(h >> 24);
    });
}

HRESULT CKeldrin::GetCardList(SAFEARRAY** pCardList) {
    return Framed(IKeldrin3::iid, [&] {
        NeedOutputs(pCardList);
        Hold hold(lock_);
        system_.GetCardList(pCardList);
    });
}
