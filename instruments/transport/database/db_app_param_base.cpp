/*
 * Holds an application's test settings as members of a database object, which the constructor
 * registers one by one. Single-value getters go through ReadMember, which asks the owner for
 * current values first, and single-value setters through WriteMember, which validates before it
 * stores and updates. Defaults and the position span several members, so they set these directly
 * and finish with one AutoUpdate.
 */
#include "instruments/transport/database/db_app_param_base.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/runtime/exceptions.h"


DbAppParamBase::DbAppParamBase(const DbObjectIdentifier& identifier) : DbObject(identifier, false) {
    AddMember(coupled_);
    AddMember(reserved_);
    for (auto& level : position_) AddMember(level);
    AddMember(mapping_);
    AddMember(layer_name_);
    AddMember(data_path_);
    AddMember(direction_);
    AddMember(standard_);
    // Follows the AddMember calls because the members' state reaches only those already in the
    // member map.
    SetState(ObjectStateEditable);
    SetMembersState(ObjectStateEditable);
    // SetDefaults ends in AutoUpdate, so updating is off around it; otherwise constructing the
    // object would already send.
    SetAutoUpdate(false);
    DbAppParamBase::SetDefaults();
    SetAutoUpdate(true);
}

void DbAppParamBase::SetDefaults() {
    coupled_.Set(true);
    reserved_.Set(false);
    for (auto& level : position_) level.Set(0);
    mapping_.Set(0);
    standard_.Set(0);
    layer_name_.SetValue(StringContainer());
    AutoUpdate();
}

bool DbAppParamBase::GetCoupled() {
    return ReadMember(*this, coupled_);
}
std::uint8_t DbAppParamBase::GetMapping() {
    return ReadMember(*this, mapping_);
}
std::uint8_t DbAppParamBase::GetStandard() {
    return ReadMember(*this, standard_);
}
std::string DbAppParamBase::GetDataPath() {
    return ReadMember(*this, data_path_).GetText();
}
std::string DbAppParamBase::GetLayerName() {
    return ReadMember(*this, layer_name_).GetText();
}
std::vector<std::int32_t> DbAppParamBase::GetPosition() {
    // One request covers the four levels, which are then read locally. Levels 2, 1, 0, 0 come back
    // as {2, 1, 0, 0, -1}, which SetPosition accepts as it stands, since it ignores entries after
    // the fourth.
    RequestUpdateFromOwner();
    std::vector<std::int32_t> position;
    for (const auto& level : position_) position.push_back(level.GetValue());
    position.push_back(-1);
    return position;
}

void DbAppParamBase::SetCoupled(bool coupled) { WriteMember(*this, coupled_, coupled); }
void DbAppParamBase::SetReserved(bool reserved) { WriteMember(*this, reserved_, reserved); }
void DbAppParamBase::SetMapping(std::uint8_t mapping) { WriteMember(*this, mapping_, mapping); }
void DbAppParamBase::SetStandard(std::uint8_t standard) { WriteMember(*this, standard_, standard); }
void DbAppParamBase::SetDirection(std::uint8_t direction) { WriteMember(*this, direction_, direction); }
void DbAppParamBase::SetLayerName(const std::string& name) { WriteMember(*this, layer_name_, StringContainer(name)); }
void DbAppParamBase::SetDataPath(const std::string& path) { WriteMember(*this, data_path_, StringContainer(path)); }

void DbAppParamBase::SetPosition(const std::vector<std::int32_t>& position) {
    if (position.size() < 4)
        throw ExceptionInvalidArgumentError("A position needs four levels", ".\\Src\\DbAppParamBase", __LINE__);
    // Needs its own loop: with {2, 1, 0, x} and x refused, a combined loop would already have
    // stored the first three levels.
    for (int i = 0; i < 4; ++i) position_[i].Validate(position[i]);
    for (int i = 0; i < 4; ++i) position_[i].Set(position[i]);
    AutoUpdate();
}
