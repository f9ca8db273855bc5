#pragma once
// What the group's COM classes share: a list of member names handed to a
// client, the configuration of either direction, and the sequence
// indicator actions of either direction's injection.
#include <set>
#include <string>

#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/object_model/statistic_items.h"
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_group_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_designation.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_interfaces.h"

namespace quor::transport {

// A new list of the names, in their order, with one reference for the caller.
HRESULT HandOutVcgNames(const std::set<std::string>& names, IVcgMemberList** out);
// A new BSTR of the text; E_OUTOFMEMORY raised when none can be made.
void WriteVcgText(const std::string& text, BSTR* out);

// A call on a group's sequence indicators reaches the group's record, its
// table and, through their controllers, every member's injection record:
// all are kept to be rolled back together. Called under the database key,
// before the call changes anything.
void KeepVcgGroup(RecordChange& change, DbVcgGroupInjection& group);

// A snapshot of the record's alarm of `key`; a key of no alarm is
// E_INVALIDARG, and nothing is asked of the module.
template <class Db>
HRESULT HandOutVcgAlarm(Db* record, LONG key, IAlarm** out) {
    DbDataBase* member = record->Members().FindKeyed(LayerMap::Alarm, static_cast<int>(key));
    return HandOutItem<ComAlarm>(
        record,
        [&]() -> const DbData<AlarmContainer>* {
            if (!member) return nullptr;
            if (!record->IsOwner()) record->RequestUpdateFromOwner();
            return static_cast<const DbData<AlarmContainer>*>(member);
        },
        out);
}

template <class T, CLSID Clsid, class Itf, class Db>
class ComVcgConfiguration : public LayerCom<T, Clsid, Itf, Db, LayerComKind::Owner> {
public:
    // The members' DataPaths in key order, read without the database key.
    HRESULT GetMembers(IVcgMemberList** members) override {
        return this->Frame(Itf::iid, [&] {
            DbVcgAppParam& group = Group();
            if (!members) ComInstrumentErrorInfo::Throw(E_POINTER);
            *members = nullptr;
            std::set<std::string> keys;
            group.GetMembers(keys);
            return HandOutVcgNames(keys, members);
        });
    }
    // A group of no known member kind has no designation: the out text is
    // a null BSTR then, so that the caller frees nothing stale.
    HRESULT get_GroupTypeAndSize(BSTR* text) override {
        return this->Frame(Itf::iid, [&]() -> HRESULT {
            DbVcgAppParam& group = Group();
            if (!text) ComInstrumentErrorInfo::Throw(E_POINTER);
            *text = nullptr;
            std::optional<std::string> designation;
            {
                DbAccessKey key(&group);
                designation = VcgDesignation(group.GetVcgMemberType(), group.GetMemberCount());
            }
            if (!designation) return this->ReportWarning(Itf::iid, 0x503);
            WriteVcgText(*designation, text);
            return S_OK;
        });
    }

private:
    DbVcgAppParam& Group() {
        DbVcgAppParam* group = this->template RequireDbObjectAs<Db>()->GetGroup();
        if (!group) ComInstrumentErrorInfo::Throw(E_POINTER);
        return *group;
    }
};

template <class T, CLSID Clsid, class Itf, class Db>
class ComVcgGroupInjection : public LayerCom<T, Clsid, Itf, Db, LayerComKind::Owner> {
protected:
    // An action on an empty group does nothing and succeeds. An apply that
    // found a duplicate keeps the records it marked, which is its answer:
    // its error comes once its sends are known to have gone.
    template <class Action>
    HRESULT Act(Action action) {
        return this->Change(Itf::iid, [&](RecordChange& change) {
            Db* injection = this->template RequireDbObjectAs<Db>();
            DbAccessKey key(injection);
            KeepVcgGroup(change, *injection);
            try {
                (injection->*action)();
            } catch (const ExceptionInvalidArgumentError&) {
                change.Commit();
                throw;
            }
        });
    }
    // Read under the database key: the table is the controller's too.
    HRESULT HandOutInvalid(IVcgMemberList** members) {
        return this->Frame(Itf::iid, [&] {
            Db* injection = this->template RequireDbObjectAs<Db>();
            if (!members) ComInstrumentErrorInfo::Throw(E_POINTER);
            *members = nullptr;
            std::set<std::string> names;
            {
                DbAccessKey key(injection);
                injection->GetMembersWithInvalidSequenceIndicators(names);
            }
            return HandOutVcgNames(names, members);
        });
    }
};

}  // namespace quor::transport
