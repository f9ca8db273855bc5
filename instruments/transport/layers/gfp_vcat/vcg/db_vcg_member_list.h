#pragma once
// The group's members as the reports show them: the DataPath keys in key
// order. A local record, never sent; its one member is serialised under
// the name "VcgMemberType", though it holds the list.
#include <string>
#include <vector>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/list_container.h"

class DbVcgMemberList : public DbObject {
public:
    explicit DbVcgMemberList(const DbObjectIdentifier& identifier);

    // The list is the processor's alone.
    void SetDefaults() override {}

    DbData<ListContainer<std::string>>& List() { return list_; }
    const std::vector<std::string>& GetList() const { return list_.GetValue().GetList(); }

private:
    DbData<ListContainer<std::string>> list_{DbDataIdentifier("VcgMemberType")};
};
