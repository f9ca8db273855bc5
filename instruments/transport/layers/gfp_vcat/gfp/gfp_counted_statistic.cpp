/*
 * Builds one counter per name, in the order given, and adds each to the record as a member; its
 * position is the key FindCounter takes. Both resets clear the counters before the base class does
 * its part.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_counted_statistic.h"

GfpCountedStatistic::GfpCountedStatistic(std::span<const LayerMember> rows, std::span<const char* const> counters,
                                         const DbObjectIdentifier& identifier)
    : LayerStatistic(rows, identifier) {
    counters_.reserve(counters.size());
    for (const char* name : counters) {
        // Each counter has its own allocation, so its address holds even if the vector moves its
        // elements.
        counters_.push_back(std::make_unique<DbData<CounterContainer>>(DbDataIdentifier(name)));
        AddMember(*counters_.back());
    }
}

GfpCountedStatistic::~GfpCountedStatistic() = default;

void GfpCountedStatistic::SetDefaults() {
    ResetCounters();
    LayerStatistic::SetDefaults();
}

void GfpCountedStatistic::ResetToAbsent() {
    ResetCounters();
    ResetDescribed();
    LayerStatistic::ResetToAbsent();
}

DbData<CounterContainer>* GfpCountedStatistic::FindCounter(long key) const {
    // With five counters, keys 0 to 4 find one; 5 and -1 give null.
    if (key < 0 || static_cast<std::size_t>(key) >= counters_.size()) return nullptr;
    return counters_[static_cast<std::size_t>(key)].get();
}

void GfpCountedStatistic::ResetCounters() {
    for (const auto& counter : counters_) counter->GetModifiableValue().Reset();
}
