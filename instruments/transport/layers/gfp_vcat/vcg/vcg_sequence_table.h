#pragma once
// The sequence indicators (SQ) of a group's members as the group keeps
// them, one record per member keyed by the member's DataPath, the same
// for both directions: a transmitter's SQ is its member's
// "SequenceIndicator", a receiver's its "ExpectedSequenceIndicator". The
// table lives only here and never reaches the module. Every call runs
// under the database key.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_data_identifier.h"

class ApfTestApplication;
class DbObject;
class DbVcgAppParam;

class VcgSequenceTable {
public:
    // The SQ of a record that found no free value when it was added.
    static constexpr std::uint32_t kNoSequenceIndicator = 0xFFFFFFFF;
    // The highest SQ a member may carry; a new record takes one below it.
    static constexpr std::int64_t kHighestSequenceIndicator = 63;

    struct MemberStruct {
        virtual ~MemberStruct() = default;
        std::uint32_t SequenceIndicator = kNoSequenceIndicator;
        bool ValidSqStatus = true;
        ApfTestApplication* MemberTestApp = nullptr;
        // The member's "VcatInjection" and the members of it the table
        // reads at every update, found once when the record is made: an
        // application's records and their members are fixed when it is
        // built. Null where the member has none of that type.
        DbObject* Injection = nullptr;
        const DbData<bool>* Valid = nullptr;
        const DbData<std::uint32_t>* Applied = nullptr;
        const DbData<std::uint32_t>* Own = nullptr;
    };

    // `sequence_member`: the member's own SQ member in its "VcatInjection".
    explicit VcgSequenceTable(const char* sequence_member) : sequence_member_(sequence_member) {}

    // A new record takes the lowest free SQ of 0 to 62; a present one stays.
    void Add(const std::string& name, ApfTestApplication& member);
    void Remove(const std::string& name) { records_.erase(name); }
    void Clear() { records_.clear(); }
    bool Empty() const { return records_.empty(); }
    bool Has(const std::string& name) const { return records_.count(name) != 0; }
    const std::map<std::string, MemberStruct>& Records() const { return records_; }
    // The records as a call found them, put back when it is rolled back.
    void Restore(const std::map<std::string, MemberStruct>& records) { records_ = records; }

    // Any value of an empty table; else 0 to 63 and held by no record.
    bool IsSequenceIndicatorFree(std::int64_t value) const;
    // The record's SQ when it exists and is valid, else kNoSequenceIndicator.
    std::uint32_t GetMemberSequenceIndicator(const std::string& name) const;
    bool IsMemberSequenceIndicatorValid(const std::string& name) const;
    // A free value into the named record, made valid; false for a value
    // refused or a name without a record.
    bool Set(const std::string& name, std::uint32_t value);
    // 0, 1, 2... by the members' PositionLevel1; of members sharing one,
    // the first in name order takes part and the others keep their records.
    void Renumber();
    // The members' own SQs, taken when all differ. Of two holders of one
    // value both records are marked invalid and nothing else changes; false
    // then. A listed member without a record is passed over.
    bool Apply(const DbVcgAppParam& group);
    // The SQ each member's receiver accepts, taken whatever it is.
    void Synchronize(const DbVcgAppParam& group);
    // Each record whose member holds a valid SQ takes the member's applied
    // one; true when one changed.
    bool CopyApplied();
    // Whether some member's SQ is not yet applied, or not valid.
    bool AnyUnapplied() const;
    std::set<std::string> Invalid() const;

    // A member's "VcatInjection" and "VcatStatistic", or null.
    static DbObject* InjectionOf(ApfTestApplication& member);
    static DbObject* StatisticOf(ApfTestApplication& member);

private:
    // The cached reads, the fallback's when the member has none.
    static bool ValidOf(const MemberStruct& record);
    static std::uint32_t AppliedOf(const MemberStruct& record, std::uint32_t otherwise);
    static std::uint32_t OwnOf(const MemberStruct& record);

    const DbDataIdentifier sequence_member_;
    std::map<std::string, MemberStruct> records_;
};
