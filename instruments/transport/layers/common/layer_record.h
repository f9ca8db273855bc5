#pragma once
// The one generic base of the described records: a record base class of
// the database (DbObject, DbBaseStatistic, DbBaseInjection...) with the
// members of its table. A layer's record is a thin type over it that keeps
// its own name and adds its own operations.
#include <span>
#include <type_traits>
#include <utility>

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/layers/common/layer_members.h"

template <class Base>
class LayerRecord : public Base {
public:
    template <class... Args>
    explicit LayerRecord(std::span<const LayerMember> rows, Args&&... args)
        : Base(std::forward<Args>(args)...), members_(rows, *this) {}

    template <class Data>
    Data& Get(LayerHandle<Data> handle) const {
        return members_.Get(handle);
    }
    const LayerMembers& Members() const { return members_; }

    // The described members, then what the base resets.
    void SetDefaults() override {
        members_.Reset();
        if constexpr (!std::is_same_v<Base, DbObject>) Base::SetDefaults();
    }

protected:
    // The described members alone.
    void ResetDescribed() { members_.Reset(); }

private:
    LayerMembers members_;
};

// A described record over `Base` whose constructor takes `Flags` after
// the identifier, for a record row (QUOR_LAYER_RECORD).
template <class Base, bool... Flags>
class LayerRecordWith : public LayerRecord<Base> {
public:
    LayerRecordWith(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
        : LayerRecord<Base>(rows, identifier, Flags...) {}
};

// In a described record's class: the member of the row `Name` (of the
// class `Data`) as `Name()`, `GetName()` (current from the owner) and
// `SetName(value)` (validated, stored and sent).
#define QUOR_LAYER_MEMBER(Data, Name)                                                  \
    Data& Name() const { return this->Get(LayerMemberOf<Data>(kMembers, #Name)); }     \
    auto Get##Name() { return ReadMember(*this, Name()); }                              \
    void Set##Name(typename LayerDataTraits<Data>::Value value) { WriteMember(*this, Name(), value); }

// A record that is its table alone: `Name` over the kit's record class
// `Base` (LayerStatistic, LayerInjection, LayerOwnDefaults...), whose
// constructor takes the rows and the identifier, with the rows `rows`;
// then what the class declares besides (QUOR_LAYER_MEMBER rows).
#define QUOR_LAYER_RECORD(Name, Base, rows, ...)                                              \
    class Name : public Base {                                                                \
    public:                                                                                   \
        static constexpr std::span<const LayerMember> kMembers = rows;                        \
        explicit Name(const DbObjectIdentifier& identifier) : Base(kMembers, identifier) {}   \
        __VA_ARGS__                                                                           \
    };                                                                                        \
    static_assert(CheckLayerMembers(Name::kMembers));
