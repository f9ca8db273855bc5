/*
 * Keeps one sequence indicator and one validity flag per group member, and moves values between
 * this table and the members' own database records. Add finds a member's injection record and
 * caches pointers into it; Apply, CopyApplied and AnyUnapplied read through those pointers, while
 * Synchronize looks up the statistic record at each call. Set, Renumber, Apply, Synchronize and
 * CopyApplied change only the table, so writing a value back to a member is left to the caller. A
 * record's flag, ValidSqStatus, is separate from the validity the member itself reports, which
 * ValidOf reads.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_sequence_table.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"

namespace {

// The members' names, made once: the table reads them at every update.
const DbDataIdentifier kValidSqStatus("ValidSqStatus");
const DbDataIdentifier kAppliedSequenceIndicator("AppliedSequenceIndicator");
// Read from the member's statistic record, unlike the two names above, which belong to its
// injection record.
const DbDataIdentifier kAcceptedSequenceIndicator("AcceptedSequenceIndicator");

template <class T>
const DbData<T>* MemberOf(DbObject* record, const DbDataIdentifier& member) {
    // A null record, a missing member and a member of another type all end as null, since
    // dynamic_cast passes null through.
    return record ? dynamic_cast<const DbData<T>*>(record->FindMember(member)) : nullptr;
}

template <class T>
T ValueOf(DbObject* record, const DbData<T>* data, T otherwise) {
    // The record is dereferenced only when `data` is set, so `data` must come from that same
    // record.
    return data ? ReadMember(*record, *data) : otherwise;
}

template <class T>
T ValueOf(DbObject* record, const DbDataIdentifier& member, T otherwise) {
    // Searches by name at each call; the overload above is for pointers found beforehand.
    return ValueOf(record, MemberOf<T>(record, member), otherwise);
}

template <class Records>
DbObject* Named(const Records& records, const char* element) {
    for (DbObject* record : records)
        if (record->GetIdentifier().GetName() == element) return record;
    return nullptr;
}

int PositionOf(ApfTestApplication& member) {
    DbAppParamBase* parameters = member.GetAppParam();
    const std::vector<std::int32_t> position = parameters ? parameters->GetPosition() : std::vector<std::int32_t>{};
    // A member without parameters or without a position counts as position 0, so such members
    // share one place in Renumber.
    return position.empty() ? 0 : position.front();
}

}  // namespace

DbObject* VcgSequenceTable::InjectionOf(ApfTestApplication& member) {
    return Named(member.GetInjectionObjects(), "VcatInjection");
}

DbObject* VcgSequenceTable::StatisticOf(ApfTestApplication& member) {
    return Named(member.GetStatisticObjects(), "VcatStatistic");
}

void VcgSequenceTable::Add(const std::string& name, ApfTestApplication& member) {
    // Keeps the number and validity of a member that is added again.
    if (Has(name)) return;
    MemberStruct record;
    // The values held, in one pass: the lowest free one is the lowest bit clear.
    std::uint64_t held = 0;
    // Values of 63 and above, kNoSequenceIndicator among them, are left out; a shift by 64 or more
    // would be undefined.
    for (const auto& [other, entry] : records_)
        if (entry.SequenceIndicator < kHighestSequenceIndicator) held |= std::uint64_t{1} << entry.SequenceIndicator;
    // With 0, 1 and 3 held the bits are 1011, and the count of low ones gives 2, the lowest free
    // value.
    const int lowest = std::countr_one(held);
    // When 0 to 62 are all held the count is 63, and the record keeps kNoSequenceIndicator.
    if (lowest < kHighestSequenceIndicator) record.SequenceIndicator = static_cast<std::uint32_t>(lowest);
    record.MemberTestApp = &member;
    record.Injection = InjectionOf(member);
    record.Valid = MemberOf<bool>(record.Injection, kValidSqStatus);
    record.Applied = MemberOf<std::uint32_t>(record.Injection, kAppliedSequenceIndicator);
    // The constructor's name decides the direction here: the transmit or the expected indicator.
    record.Own = MemberOf<std::uint32_t>(record.Injection, sequence_member_);
    records_.emplace(name, record);
}

bool VcgSequenceTable::IsSequenceIndicatorFree(std::int64_t value) const {
    if (records_.empty()) return true;
    if (value < 0 || value > kHighestSequenceIndicator) return false;
    // The record being changed is compared as well, so its own present value is not free.
    return std::none_of(records_.begin(), records_.end(),
                        [value](const auto& entry) { return entry.second.SequenceIndicator == value; });
}

std::uint32_t VcgSequenceTable::GetMemberSequenceIndicator(const std::string& name) const {
    const auto found = records_.find(name);
    return found != records_.end() && found->second.ValidSqStatus ? found->second.SequenceIndicator
                                                                  : kNoSequenceIndicator;
}

bool VcgSequenceTable::IsMemberSequenceIndicatorValid(const std::string& name) const {
    const auto found = records_.find(name);
    return found != records_.end() && found->second.ValidSqStatus;
}

bool VcgSequenceTable::Set(const std::string& name, std::uint32_t value) {
    const auto found = records_.find(name);
    if (found == records_.end() || value >= 256 || !IsSequenceIndicatorFree(value)) return false;
    found->second.SequenceIndicator = value;
    found->second.ValidSqStatus = true;
    return true;
}

void VcgSequenceTable::Renumber() {
    // Name order first, so that a stable sort keeps the first of one position.
    std::vector<std::pair<int, MemberStruct*>> ordered;
    for (auto& [name, record] : records_) ordered.emplace_back(PositionOf(*record.MemberTestApp), &record);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        // Members A and B at position 1 and C at position 2 give A 0 and C 1; B is passed over.
        if (i > 0 && ordered[i].first == ordered[i - 1].first) continue;
        ordered[i].second->SequenceIndicator = next++;
        ordered[i].second->ValidSqStatus = true;
    }
}

bool VcgSequenceTable::ValidOf(const MemberStruct& record) {
    return ValueOf(record.Injection, record.Valid, false);
}

std::uint32_t VcgSequenceTable::AppliedOf(const MemberStruct& record, std::uint32_t otherwise) {
    return ValueOf(record.Injection, record.Applied, otherwise);
}

std::uint32_t VcgSequenceTable::OwnOf(const MemberStruct& record) {
    return ValueOf(record.Injection, record.Own, kNoSequenceIndicator);
}

// Works in two passes: the first looks for duplicates and touches only validity flags, the second
// stores the numbers once all are known to differ.
bool VcgSequenceTable::Apply(const DbVcgAppParam& group) {
    const std::vector<std::string> names = group.GetMemberKeys();
    std::map<std::uint32_t, std::string> taken;
    bool unique = true;
    for (const std::string& name : names) {
        const auto record = records_.find(name);
        if (record == records_.end()) continue;
        // A member without the value reads as kNoSequenceIndicator, so two such members clash like
        // any equal pair.
        const std::uint32_t value = OwnOf(record->second);
        const bool first = taken.empty();
        // When the value is already taken, emplace inserts nothing and `holder` points at the
        // earlier member.
        const auto [holder, entered] = taken.emplace(value, name);
        if (first) continue;
        record->second.ValidSqStatus = entered;
        if (entered) continue;
        // With A 3, B 4 and C 3, C fails to enter and A is marked here through `holder`; B stays
        // valid and no number is stored.
        records_.at(holder->second).ValidSqStatus = false;
        unique = false;
    }
    if (!unique) return false;
    for (const auto& [value, name] : taken) {
        records_.at(name).SequenceIndicator = value;
        records_.at(name).ValidSqStatus = true;
    }
    return true;
}

void VcgSequenceTable::Synchronize(const DbVcgAppParam& group) {
    for (const std::string& name : group.GetMemberKeys()) {
        const auto record = records_.find(name);
        if (record == records_.end()) continue;
        DbObject* statistic = StatisticOf(*record->second.MemberTestApp);
        // Without a statistic the record keeps its number. Duplicates are not looked for.
        record->second.SequenceIndicator =
            ValueOf<std::uint32_t>(statistic, kAcceptedSequenceIndicator, record->second.SequenceIndicator);
        record->second.ValidSqStatus = true;
    }
}

bool VcgSequenceTable::CopyApplied() {
    bool changed = false;
    for (auto& [name, record] : records_) {
        if (!ValidOf(record)) continue;
        // The fallback is the record's own number, so a missing applied value never counts as a
        // change.
        const std::uint32_t applied = AppliedOf(record, record.SequenceIndicator);
        changed |= applied != record.SequenceIndicator;
        record.SequenceIndicator = applied;
    }
    return changed;
}

bool VcgSequenceTable::AnyUnapplied() const {
    return std::any_of(records_.begin(), records_.end(), [](const auto& entry) {
        const MemberStruct& record = entry.second;
        // A member without an injection record counts as unapplied.
        return !record.Injection || !ValidOf(record) || OwnOf(record) != AppliedOf(record, kNoSequenceIndicator);
    });
}

std::set<std::string> VcgSequenceTable::Invalid() const {
    std::set<std::string> names;
    for (const auto& [name, record] : records_)
        if (!record.ValidSqStatus) names.insert(name);
    return names;
}
