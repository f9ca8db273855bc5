#pragma once
// The part of every database member that is not its value: its name and the
// state code that says what a client may do with it.
#include <cstdint>

#include "instruments/transport/database/db_change_flags.h"
#include "instruments/transport/database/db_data_identifier.h"

class DbStream;

// Values of EObjectState.
enum : std::uint32_t {
    ObjectStateUnsupported = 0,
    ObjectStateUnapplicable = 1,
    ObjectStateReadOnly = 2,
    ObjectStateEditable = 3,
    ObjectStatePending = 4,
};

class DbDataBase {
public:
    explicit DbDataBase(DbDataIdentifier identifier) : identifier_(std::move(identifier)) {}
    virtual ~DbDataBase() = default;

    virtual DbStream& Serialize(DbStream& stream) const = 0;
    // Replaces the value; the state code never comes from a stream.
    virtual DbStream& Deserialize(DbStream& stream) = 0;
    // Reads the member's record and drops it.
    virtual DbStream& DeserializeAndDiscard(DbStream& stream) = 0;

    DbChangeFlags SetState(std::uint32_t state) {
        if (state == state_) return {};
        state_ = state;
        return DbChangeFlags::PROPERTY_CHANGED;
    }
    std::uint32_t GetState() const { return state_; }
    const DbDataIdentifier& GetIdentifier() const { return identifier_; }

protected:
    DbDataBase(const DbDataBase&) = default;
    DbDataBase& operator=(const DbDataBase&) = default;

    // Throws ExceptionReadOnlyError "Cannot edit this attribute" unless EDITABLE.
    void ValidateEditable() const;

private:
    std::uint32_t state_ = ObjectStateUnsupported;
    DbDataIdentifier identifier_;
};
