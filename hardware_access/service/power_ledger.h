#pragma once
// Who holds the power reserved under each module identifier through
// IReserveEnergy (four rail currents) and IReserveVPower (one power
// figure): the net amounts that each caller's successful reservations and
// releases left, so that only a holder releases and a client that ends
// can be given back what it still holds.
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
    // A holding whose amounts come to zero is gone.
    void Add(const quor::com::CallerIdentity& caller, Kind kind, USHORT module_id, const Amounts& amounts);
    void Subtract(const quor::com::CallerIdentity& caller, Kind kind, USHORT module_id, const Amounts& amounts);
    // What `caller` holds, which the ledger forgets.
    std::vector<Holding> TakeHeldBy(const quor::com::CallerIdentity& caller);

private:
    std::vector<Holding>::iterator Find(const quor::com::CallerIdentity& caller, Kind kind, USHORT module_id);

    std::vector<Holding> holdings_;
};
