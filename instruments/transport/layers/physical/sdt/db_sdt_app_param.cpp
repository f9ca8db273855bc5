/*
 * Adds the handler name and the data path to the placement's record as two text members. Setters
 * go through WriteMember and getters through ReadMember, so a write is sent and a read is
 * refreshed.
 */
#include "instruments/transport/layers/physical/sdt/db_sdt_app_param.h"

#include "instruments/transport/database/db_member_access.h"

DbSdtAppParam::DbSdtAppParam(const DbObjectIdentifier& identifier) : DbAppParamBase(identifier) {
    AddMember(active_tch_);
    AddMember(active_data_path_);
    active_tch_.SetState(ObjectStateEditable);
    active_data_path_.SetState(ObjectStateEditable);
}

void DbSdtAppParam::SetActiveTCH(const std::string& name) { WriteMember(*this, active_tch_, StringContainer(name)); }

void DbSdtAppParam::SetActiveDataPath(const std::string& path) {
    WriteMember(*this, active_data_path_, StringContainer(path));
}

std::string DbSdtAppParam::GetActiveTCH() { return ReadMember(*this, active_tch_).GetText(); }

std::string DbSdtAppParam::GetActiveDataPath() { return ReadMember(*this, active_data_path_).GetText(); }

void DbSdtAppParam::SetDefaults() {
    // SetValue is used directly, without the update that WriteMember would make for each member.
    active_tch_.SetValue(StringContainer());
    active_data_path_.SetValue(StringContainer());
    DbAppParamBase::SetDefaults();
}
