#pragma once
// A record of one member, sent as it is: the baseline of a layer put is the
// same number of its round trips to the module.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "bench/round_timing.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "outside/module_peer/module_peer.h"

namespace quor::bench {

class OneMember : public DbObject {
public:
    OneMember() : DbObject(DbObjectIdentifier("Bench", "OneMember"), false) { AddMember(value); }
    void SetDefaults() override {}
    DbData<std::uint32_t> value{DbDataIdentifier("Value")};
};

// `rounds` layer puts over the module peer, each after its `setup` (not
// timed) and beside as many of `bare`'s round trips as it sent; the medians
// go to the counters "put_p50_us", "round_trips_p50_us" and
// "x_round_trips", the sends of a put to "sends_p50". `setup` and `put` take the round and say whether the
// layer took the value.
template <class Setup, class Put>
void TimeAgainstRoundTrips(benchmark::State& state, ModulePeer& peer, OneMember& bare, int rounds, Setup setup,
                           Put put) {
    std::vector<double> puts, trips, sends;
    for (int i = 0; i < rounds && !state.error_occurred(); ++i) {
        if (!setup(i)) state.SkipWithError("the layer refused the setup");
        const std::size_t before = peer.Messages().size();
        puts.push_back(RoundMicros([&] {
            if (!put(i)) state.SkipWithError("the layer refused the put");
        }));
        const std::size_t sent = peer.Messages().size() - before;
        if (sent == 0) state.SkipWithError("the put sent nothing");
        sends.push_back(static_cast<double>(sent));
        trips.push_back(RoundMicros([&] {
            for (std::size_t trip = 0; trip < sent; ++trip) {
                bare.value.Set(bare.value.GetValue() + 1);
                if (!bare.Update()) state.SkipWithError("not acknowledged");
            }
        }));
    }
    if (state.error_occurred()) return;
    const double put_p50 = PercentilesOf(std::move(puts)).p50, trip_p50 = PercentilesOf(std::move(trips)).p50;
    state.counters["put_p50_us"] = put_p50;
    state.counters["round_trips_p50_us"] = trip_p50;
    state.counters["x_round_trips"] = put_p50 / trip_p50;
    state.counters["sends_p50"] = PercentilesOf(std::move(sends)).p50;
}

}  // namespace quor::bench
