#pragma once
// The received path overhead bytes.
#include <array>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/path_types.h"

class DbBasePathOhStatisticRx : public DbBaseStatistic {
public:
    explicit DbBasePathOhStatisticRx(const DbObjectIdentifier& identifier);
    // Every byte 0, then the base's reset and invalidation.
    void SetDefaults() override;

    DbData<unsigned char>& OhByte(EPathOhByte byte) { return bytes_[byte]; }

protected:
    bool MembersAtDefaults() const override;

private:
    std::array<DbData<unsigned char>, kPathOhBytes> bytes_;
};
