#pragma once
// One transmitted GFP header field: a byte within its range that follows
// its configured value until the user writes it, and stays the user's
// then until it is reset to the configured value. The user-modified flag
// travels after the value: two bytes on the module link.
#include <cstdint>

#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/runtime/key_texts.h"

class DbDataGfpOhTx : public DbDataValidRangeVariableDefault<std::uint8_t> {
public:
    DbDataGfpOhTx(DbDataIdentifier identifier, std::uint8_t maximum)
        : DbDataValidRangeVariableDefault(std::move(identifier), 0, maximum, 0, true, true) {}

    DbStream& Serialize(DbStream& stream) const override;
    // The flag as read: any byte but 0 sets it.
    DbStream& Deserialize(DbStream& stream) override;
    DbStream& DeserializeAndDiscard(DbStream& stream) override;

private:
    struct Record {
        std::uint8_t value = 0;
        std::uint8_t user_modified = 0;
    };
    DbStream& Read(DbStream& stream, Record& record) const;
};
