#pragma once
// A placement object with members of its own, described by a table: the
// placement's members and the table's, every one editable from the start,
// all at their defaults, and nothing sent while it is made. Its defaults
// reset the table's rows (but those kept), then the placement's.
#include <span>
#include <string>

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/layers/common/layer_record.h"

class LayerAppParam : public LayerRecord<DbAppParamBase> {
public:
    LayerAppParam(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
        : LayerRecord(rows, identifier) {
        for (std::size_t row = 0; row < rows.size(); ++row) Members().At(row).SetState(ObjectStateEditable);
    }

protected:
    // A member of its own outside the table, made editable.
    void AddOwnMember(DbDataBase& member) {
        AddMember(member);
        member.SetState(ObjectStateEditable);
    }
    // Validated, set and sent; a refused value changes nothing. What the
    // send returned.
    template <class Data, class V>
    bool Write(LayerHandle<Data> handle, const V& value) {
        Data& member = Get(handle);
        const typename LayerDataTraits<Data>::Value typed(value);
        member.Validate(typed);
        member.SetValue(typed);
        return AutoUpdate();
    }
    // Refreshed from the owner first.
    template <class Data>
    auto Read(LayerHandle<Data> handle) {
        return ReadMember(*this, Get(handle));
    }
};

// The parameter maker of a layer whose placement is `Parameters`, made
// under "AppParam" with the application's name as owner.
template <class Parameters>
DbAppParamBase* MakeLayerAppParam(const std::string& owner) {
    return new Parameters(DbObjectIdentifier(owner, "AppParam"));
}
