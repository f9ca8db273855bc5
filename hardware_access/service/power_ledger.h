#pragma once
// Who holds the power reserved under each module identifier through
// IReserveEnergy (four rail currents) and IReserveVPower (one power
// figure): what each caller's successful reservations and releases left,
// so that a holder releases at most what it holds and a client that ends
// is given back exactly what it still holds. The power manager books the
// magnitude of each amount, and so does the ledger: no balance is below zero.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/com/call_context.h"
#include "platform/win/wintypes.h"

class CPowerLedger {
public:
    enum class Kind { Currents, VPower };
    // Rail currents in the order 3.3 V, 5 V, +12 V, -12 V; a power figure in the first.
    using Amounts = std::array<std::int64_t, 4>;
    struct Holding {
        quor::com::CallerIdentity holder;
        Kind kind = Kind::Currents;
        USHORT module_id = 0;
        Amounts amounts{};
    };

    bool HeldBy(const quor::com::CallerIdentity& caller, Kind kind, USHORT module_id) const;
    bool HeldByAnother(const quor::com::CallerIdentity& caller, Kind kind, USHORT module_id) const;
    // Whether `caller` holds at least `amounts` (their magnitudes) on every rail.
    bool Covers(const quor::com::CallerIdentity& caller, Kind kind, USHORT module_id, const Amounts& amounts) const;
    void Add(const quor::com::CallerIdentity& caller, Kind kind, USHORT module_id, const Amounts& amounts);
    // Takes what `amounts` asks, at most what the caller holds on each rail;
    // a holding that comes to zero is gone.
    void Subtract(const quor::com::CallerIdentity& caller, Kind kind, USHORT module_id, const Amounts& amounts);
    // What `caller` holds, which the ledger forgets.
    std::vector<Holding> TakeHeldBy(const quor::com::CallerIdentity& caller);

private:
    std::vector<Holding>::iterator Find(const quor::com::CallerIdentity& caller, Kind kind, USHORT module_id);
    std::vector<Holding>::const_iterator Find(const quor::com::CallerIdentity& caller, Kind kind,
                                              USHORT module_id) const;

    std::vector<Holding> holdings_;
};
