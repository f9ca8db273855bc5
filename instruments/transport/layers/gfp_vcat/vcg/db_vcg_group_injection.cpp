/*
 * Runs the renumber and apply actions on a group's sequence indicators. An apply sends its event,
 * the controller answers by calling HandleApply, and the result comes back through
 * InvalidSqStatus, which the apply reads as soon as the send returns. HandleApply must therefore
 * have finished by then.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_group_injection.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"

namespace {

// Set for one send, cleared however it ends.
class Flag {
public:
    explicit Flag(bool& flag) : flag_(flag) { flag_ = true; }
    ~Flag() { flag_ = false; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

private:
    bool& flag_;
};

}  // namespace

// The names are kept by reference and must outlive the record; both directions pass a static
// constant.
DbVcgGroupInjection::DbVcgGroupInjection(const VcgDirectionNames& names, std::span<const LayerMember> rows,
                                         const DbObjectIdentifier& identifier)
    : LayerRecord(rows, identifier, true, true), names_(names), table_(names.sequence_member) {}

DbData<bool>& DbVcgGroupInjection::InvalidSqStatus() const {
    return static_cast<DbData<bool>&>(*FindMember(DbDataIdentifier("InvalidSqStatus")));
}

bool DbVcgGroupInjection::GetInvalidSqStatus() { return ReadMember(*this, InvalidSqStatus()); }

void DbVcgGroupInjection::RequireEditable() const {
    if (GetState() != ObjectStateEditable)
        throw ExceptionReadOnlyError("Cannot edit this attribute", "DbVcgGroupInjection", __LINE__);
}

void DbVcgGroupInjection::SendOwnEvent(const char* name) {
    // The name must be that of an event row of this direction, since the result is dereferenced
    // and cast unchecked.
    const auto& event = static_cast<DbData<EventContainer>&>(*FindMember(DbDataIdentifier(name)));
    Flag sending(sending_);
    SendEvent(event.GetValue());
}

void DbVcgGroupInjection::SendOnBehalf() {
    Flag sending(sending_);
    Update();
}

bool DbVcgGroupInjection::RenumberSequenceIndicators() {
    if (table_.Empty()) return false;
    // The table is renumbered before the event goes out; an empty one sends nothing.
    table_.Renumber();
    SendOwnEvent(names_.renumber_event);
    return true;
}

bool DbVcgGroupInjection::ApplyNewSequenceIndicators() {
    if (table_.Empty()) return false;
    RequireEditable();
    SendOwnEvent(names_.apply_event);
    if (!InvalidSqStatus().GetValue())
        throw ExceptionInvalidArgumentError(names_.invalid_text, "DbVcgGroupInjection", __LINE__);
    return true;
}

void DbVcgGroupInjection::HandleApply() {
    // True stands for a good result, despite the member's name: duplicates store false, which
    // makes the waiting apply throw. Without a group there is nothing to walk, and the apply
    // passes.
    const bool unique = !group_ || table_.Apply(*group_);
    InvalidSqStatus().SetValue(unique);
    if (!unique) TraceWarning("%s", names_.apply_trace);
}

bool DbVcgGroupInjection::SetMemberSequenceIndicator(const std::string& name, std::uint32_t value) {
    if (!table_.Set(name, value)) return false;
    SendOnBehalf();
    return true;
}
