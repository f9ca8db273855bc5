/*
 * Holds the five inventory lists together as one database object and writes its text form. The
 * constructor registers each list with the base, and CopyMembers and SetAllStates walk the same
 * five by hand. Serialize leaves a replicated object to DbObject, while a local one is laid out
 * here, with the transceiver and memory lists moved into a hardware options block.
 */
#include "instruments/transport/link/inventory/db_mod_inv.h"

#include "instruments/transport/database/db_identifier.h"
#include "instruments/transport/runtime/key_texts.h"

namespace Key = KeyText::ModuleInventory;

namespace {

// The hardware options of the local text form, with the type library's device types.
constexpr char kHardwareOptionList[] = "HardwareOptionList";
constexpr char kHardwareOption[] = "HardwareOption";
constexpr char kDeviceName[] = "DeviceName";
constexpr char kDeviceType[] = "DeviceType";
constexpr char kDeviceList[] = "DeviceList";
// Same numbers as EGenericDevice and ESfpDevice in inventory_interfaces.h; changing one side alone
// would make the text form and the COM property disagree.
constexpr std::uint16_t kGenericDevice = 0;
constexpr std::uint16_t kSfpDevice = 1;

}  // namespace

DbModInv::DbModInv(const DbObjectIdentifier& identifier, bool local)
    : DbObject(identifier, local),
      module_descriptions_(DbDataIdentifier(Key::ModuleDescriptionList)),
      sfp_devices_(DbDataIdentifier(Key::SfpDeviceList)),
      software_packages_(DbDataIdentifier(Key::SoftwarePackageList)),
      board_revisions_(DbDataIdentifier(Key::BoardRevisionList)),
      ddr_devices_(DbDataIdentifier(Key::DdrDeviceList)) {
    // A new list needs a line here and in CopyMembers, SetAllStates and the local branch of
    // Serialize.
    AddMember(module_descriptions_);
    AddMember(sfp_devices_);
    AddMember(software_packages_);
    AddMember(board_revisions_);
    AddMember(ddr_devices_);
}

void DbModInv::CopyMembers(const DbModInv& from) {
    // Only the lists are copied; the object's own state is left as it was.
    if (&from == this) return;
    module_descriptions_ = from.module_descriptions_;
    sfp_devices_ = from.sfp_devices_;
    software_packages_ = from.software_packages_;
    board_revisions_ = from.board_revisions_;
    ddr_devices_ = from.ddr_devices_;
}

void DbModInv::SetAllStates(std::uint32_t state) {
    SetState(state);
    module_descriptions_.SetState(state);
    sfp_devices_.SetState(state);
    software_packages_.SetState(state);
    board_revisions_.SetState(state);
    ddr_devices_.SetState(state);
}

DbStream& DbModInv::Serialize(DbStream& stream) {
    if (!IsLocal()) return DbObject::Serialize(stream);
    // The cast keeps just the low eight bits of the state.
    stream.SerializeInfo(Key::State, static_cast<std::uint8_t>(GetState()));
    module_descriptions_.Serialize(stream);
    software_packages_.Serialize(stream);
    board_revisions_.Serialize(stream);
    SerializeHardwareOptions(stream);
    return stream;
}

void DbModInv::SerializeHardwareOptions(DbStream& stream) const {
    namespace List = KeyText::ListContainer;
    stream.BeginTag(kHardwareOptionList);
    stream.BeginTag(List::List);
    // Must equal the number of option() calls below. It is fixed, since both options are written
    // even when their lists are empty.
    stream.Serialize(List::Size, std::uint16_t{2});
    // `member` runs between the device type and the closing tag, which is what places the device
    // list inside its option.
    const auto option = [&](const char* index, const char* name, std::uint16_t type, auto&& member) {
        DbIdentifier item(List::Item);
        item.AddAttribute(List::Index, index);
        stream.BeginObject(item);
        stream.BeginTag(kHardwareOption);
        stream.Serialize(kDeviceName, std::string(name));
        stream.Serialize(kDeviceType, type);
        member();
        stream.EndTag(kHardwareOption);
        stream.EndObject(item);
    };
    option("1", "SFP", kSfpDevice, [&] { sfp_devices_.Serialize(stream); });
    // The memory list is written under the name DeviceList, while the transceiver list above goes
    // out through its plain Serialize.
    option("2", "NG Extended Memory", kGenericDevice, [&] { ddr_devices_.SerializeAs(stream, kDeviceList); });
    stream.EndTag(List::List);
    stream.EndTag(kHardwareOptionList);
}
