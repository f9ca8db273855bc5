// Starting the transport component and telling the platform by the identity
// of card 0 (and, behind the rack interface card, of its first unit).
#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/records.h"

using namespace CindralLib;
using namespace hardware_access;

namespace {

constexpr ULONG kPortableCard = 0x1335;
constexpr ULONG kRackCard = 0x4001;
constexpr ULONG kRackUnit = 0x4000;
constexpr ULONG kPortableUnit = 0x6080;
constexpr ULONG kCardAddress = AddressValue(0, 0, 0, 15);
constexpr ULONG kUnitAddress = AddressValue(0, 0, 1, 15);
constexpr ULONG kCardRackRegister = 14;
constexpr ULONG kUnitAddressingRegister = 7;
// Option bytes of the rack unit's identity: a 1 in byte 1 says that byte 4
// is the module quantity.
constexpr int kQuantityFlag = 1;
constexpr int kQuantity = 4;

// The identity of the object at an address (raised when it has none).
IdentityFields Identify(Dorvik::IDorvikPlatform* hardware, ULONG address, CComPtr<Dorvik::IDorvikModule>& object,
                        Dorvik::IdentityRecord& record) {
    object = FetchObject(hardware, address);
    const auto identity = QueryRequired<Dorvik::IDorvikIdentity>(object);
    Check(identity->GetIdentity(&record), identity, Dorvik::IDorvikIdentity::iid);
    return ReadIdentityRecord(record);
}

}  // namespace

void CHaSystem::StartHardware() {
    if (!hardware_) return;
    Check(hardware_->Initialize(), hardware_, Dorvik::IDorvikPlatform::iid);
    DetectPlatform();
    if (platform_type_ == PcPlatform || platform_type_ == Yvs81p || platform_type_ == Yvs85p) {
        Check(hardware_->Start(), hardware_, Dorvik::IDorvikPlatform::iid);
        hardware_started_ = true;
    }
}

void CHaSystem::OpenEcDevice() {
    ec_device_.reset();
    ec_device_ = std::make_unique<CEcDevice>();
}

void CHaSystem::DetectPlatform() noexcept {
    try {
        CComPtr<Dorvik::IDorvikModule> card;
        Dorvik::IdentityRecord record{};
        const ULONG id = Identify(hardware_, kCardAddress, card, record).id;
        if (id == kPortableCard) {
            platform_type_ = Vkt70;
            OpenEcDevice();
            PowerOnBackplane();
            CreatePowerManager();
        } else if (id == kRackCard) {
            DetectRackUnit(card);
        }
    } catch (...) {
        // What was found so far stays.
    }
}

void CHaSystem::DetectRackUnit(Dorvik::IDorvikModule* card) {
    WriteByte(QueryRequired<Dorvik::IDorvikRegisters>(card), kCardRackRegister, 1);
    CComPtr<Dorvik::IDorvikModule> unit;
    Dorvik::IdentityRecord record{};
    const IdentityFields fields = Identify(hardware_, kUnitAddress, unit, record);
    if (fields.id == kPortableUnit) {
        platform_type_ = Vkt70;
        OpenEcDevice();
        return;
    }
    if (fields.id != kRackUnit) return;
    const BYTE quantity = fields.options[kQuantity];
    if (fields.options[kQuantityFlag] != 1 || quantity == 0 || quantity >= 10) {
        platform_type_ = Yvs81p;
        return;
    }
    if (quantity == 5) platform_type_ = Yvs85p;
    // Fewer than ten slots: the unit addresses its modules from 10 - quantity.
    const auto registers = QueryRequired<Dorvik::IDorvikRegisters>(unit);
    const BYTE addressing = ReadByte(registers, kUnitAddressingRegister);
    WriteByte(registers, kUnitAddressingRegister, BYTE((addressing & 0xF0) | ((10 - quantity) & 0x0F)));
    Check(hardware_->Initialize(), hardware_, Dorvik::IDorvikPlatform::iid);
}
