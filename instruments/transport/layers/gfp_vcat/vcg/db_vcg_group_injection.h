#pragma once
// What the two directions' group injection records share: the table of
// their members' sequence indicators, the renumber and apply actions with
// their events, and the member layer's reads and writes. A direction gives
// its rows and its names; the receive record adds its own settings. The
// sending flag is set while the record sends one of its own events or an
// update on a member's behalf, so that its controller copies no applied
// value meanwhile.
#include <cstdint>
#include <set>
#include <string>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_sequence_table.h"

class ApfTestApplication;
class DbVcgAppParam;

struct VcgDirectionNames {
    // The member's own SQ member in its "VcatInjection".
    const char* sequence_member;
    const char* renumber_event;
    const char* apply_event;
    // The apply's failure and its trace.
    const char* invalid_text;
    const char* apply_trace;
};

class DbVcgGroupInjection : public LayerRecord<DbBaseInjection> {
public:
    static constexpr std::uint8_t kApplyEvent = 100;
    static constexpr std::uint8_t kRenumberEvent = 101;

    DbVcgGroupInjection(const VcgDirectionNames& names, std::span<const LayerMember> rows,
                        const DbObjectIdentifier& identifier);

    // The group whose member map the apply walks; given by the controller.
    void SetGroup(DbVcgAppParam* group) { group_ = group; }
    DbVcgAppParam* GetGroup() const { return group_; }
    const VcgDirectionNames& Names() const { return names_; }

    bool GetInvalidSqStatus();
    DbData<bool>& InvalidSqStatus() const;

    // Called by the controller only; nothing is sent.
    virtual void AddMember(const std::string& name, ApfTestApplication& member) { table_.Add(name, member); }
    virtual void RemoveMember(const std::string& name) { table_.Remove(name); }
    virtual void ClearMembers() { table_.Clear(); }

    // False on an empty table. An apply refuses ("Cannot edit this
    // attribute") before anything is sent while the record is not editable,
    // since its controller would not check the values; one that finds a
    // duplicate raises the direction's invalid-argument error.
    bool RenumberSequenceIndicators();
    bool ApplyNewSequenceIndicators();
    // The apply's walk, run by the controller on the apply event.
    void HandleApply();

    void GetMembersWithInvalidSequenceIndicators(std::set<std::string>& names) const { names = table_.Invalid(); }
    std::uint32_t GetMemberSequenceIndicator(const std::string& name) const {
        return table_.GetMemberSequenceIndicator(name);
    }
    bool IsMemberSequenceIndicatorValid(const std::string& name) const {
        return table_.IsMemberSequenceIndicatorValid(name);
    }
    bool IsSequenceIndicatorFree(std::int64_t value) const { return table_.IsSequenceIndicatorFree(value); }
    // A free value into the member's record, then sent; false otherwise.
    bool SetMemberSequenceIndicator(const std::string& name, std::uint32_t value);

    bool IsSending() const { return sending_; }
    VcgSequenceTable& Table() { return table_; }
    const VcgSequenceTable& Table() const { return table_; }

protected:
    // The event of the row `name`, sent with the flag set.
    void SendOwnEvent(const char* name);
    // One update with the flag set.
    void SendOnBehalf();
    // Refuses unless the record is editable.
    void RequireEditable() const;

private:
    const VcgDirectionNames& names_;
    VcgSequenceTable table_;
    DbVcgAppParam* group_ = nullptr;
    bool sending_ = false;
};
