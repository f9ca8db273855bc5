#pragma once
// A GFP statistics record with counters: the described members, and one
// counter per name keyed by its index (the kit's tables have no counter
// rows). Counters and percentages go back to 0 with the defaults and with
// every new measurement.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "instruments/transport/database/counter_container.h"
#include "instruments/transport/layers/common/layer_statistic.h"

class GfpCountedStatistic : public LayerStatistic {
public:
    GfpCountedStatistic(std::span<const LayerMember> rows, std::span<const char* const> counters,
                        const DbObjectIdentifier& identifier);
    ~GfpCountedStatistic() override;

    void SetDefaults() override;
    void ResetToAbsent() override;
    // The counter of `key`, or null: nothing is asked of the owner.
    DbData<CounterContainer>* FindCounter(long key) const;
    std::size_t CounterCount() const { return counters_.size(); }

private:
    void ResetCounters();

    std::vector<std::unique_ptr<DbData<CounterContainer>>> counters_;
};
