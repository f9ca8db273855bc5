/*
 * Registers the list as a member of the object on construction.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_member_list.h"

DbVcgMemberList::DbVcgMemberList(const DbObjectIdentifier& identifier) : DbObject(identifier, true) {
    AddMember(list_);
}
