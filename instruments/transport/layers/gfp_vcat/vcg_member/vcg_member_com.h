#pragma once
// What both directions' member injection classes share: the member's SQ,
// read and written in the group's table while the test tree is being built
// (and, for a write, before the member first joined a test) and in its own
// record otherwise, and the member's name, its position on the line.
#include <string>

#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_com.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/db_vcg_member_sequence.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/vcg_member_interfaces.h"

namespace quor::transport {

// The text that names a member path at STS-1 position `n` of a path of
// `mapping` (13 VC-4, 15 VC-3, 25 STS-1, 26 STS-3c); none for another.
std::optional<std::string> VcgMemberName(std::uint32_t mapping, int n);

// Where a member's SQ is read and written.
enum class VcgSequenceSource { Own, Group, GroupBeforeJoin };
VcgSequenceSource VcgSequenceSourceOf(const DbVcgMemberSequence& member);

template <class T, CLSID Clsid, class Itf, class Db>
class ComVcgMemberSequence : public LayerCom<T, Clsid, Itf, Db, LayerComKind::Owner> {
protected:
    HRESULT ReadSequence(LONG* value) {
        return this->Frame(Itf::iid, [&] {
            Db* member = this->Require(value);
            DbObjectKey key(member);
            *value = VcgSequenceSourceOf(*member) == VcgSequenceSource::Group
                         ? static_cast<LONG>(Group(*member).GetMemberSequenceIndicator(DataPath(*member)))
                         : static_cast<LONG>(member->GetSequenceIndicator());
        });
    }
    // A value the group refuses before the first join is a warning, in the
    // test tree "Invalid value"; the member's own is range-checked.
    HRESULT WriteSequence(LONG value) {
        return this->Change(Itf::iid, [&](RecordChange& change) -> HRESULT {
            Db* member = this->template RequireDbObjectAs<Db>();
            DbObjectKey key(member);
            const VcgSequenceSource source = VcgSequenceSourceOf(*member);
            if (member->GetGroup()) KeepVcgGroup(change, *member->GetGroup());
            if (source == VcgSequenceSource::Own) {
                member->SetSequenceIndicator(static_cast<std::uint32_t>(value));
                return S_OK;
            }
            if (value >= 0 && Group(*member).SetMemberSequenceIndicator(DataPath(*member), static_cast<std::uint32_t>(value)))
                return S_OK;
            if (source == VcgSequenceSource::GroupBeforeJoin) return this->ReportWarning(Itf::iid, 0x503);
            throw ExceptionOutOfRangeError("Invalid value", "ComVcgMemberInjection", __LINE__);
        });
    }
    // A path of another mapping has no name: a null BSTR then.
    HRESULT ReadName(BSTR* name) {
        return this->Frame(Itf::iid, [&]() -> HRESULT {
            Db* member = this->template RequireDbObjectAs<Db>();
            DbAppParamBase* parameters = member->GetParameters();
            if (!parameters || !name) ComInstrumentErrorInfo::Throw(E_POINTER);
            *name = nullptr;
            std::optional<std::string> text;
            {
                DbObjectKey key(parameters);
                const std::vector<std::int32_t> position = parameters->GetPosition();
                text = VcgMemberName(parameters->GetMapping(), position.empty() ? 0 : position.front());
            }
            if (!text) return this->ReportWarning(Itf::iid, 0x503);
            WriteVcgText(*text, name);
            return S_OK;
        });
    }

private:
    static DbVcgGroupInjection& Group(const Db& member) {
        if (!member.GetGroup()) ComInstrumentErrorInfo::Throw(E_POINTER);
        return *member.GetGroup();
    }
    static std::string DataPath(const Db& member) {
        if (!member.GetParameters()) ComInstrumentErrorInfo::Throw(E_POINTER);
        return member.GetParameters()->GetDataPath();
    }
};

}  // namespace quor::transport
