/*
 * Runs the instrument against a module peer in the same process and checks that the transmitter's
 * laser cut-off follows the announced transceivers. RunOpticalDemo sets up the peer and the line,
 * then ShowLaserCutoff polls the database through WaitFor before and after a new inventory is
 * announced. Polling is needed because an announcement reaches the database only some time later.
 * ShowLaserCutoff relies on the line being in the tree already.
 */
#include "instruments/transport/server/tools/pirrow_optical_demo.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/layers/physical/optical/test_app_opc_tx_host.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/server/com_pirrow.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/peer_inventory.h"
#include "outside/module_peer/peer_settings.h"
#include "platform/com/ccombstr.h"

namespace {

using pirrow_demo::Print;


// The state of the transmitter's laser cut-off, or none without the transmitter.
struct Cutoff {
    // False when the transmitter or its cut-off processor is not found; `cut` then carries no
    // reading.
    bool known;
    bool cut;
};
Cutoff Read(quor::transport::ComPirrow& instrument) {
    ApfApplication* application = instrument.GetApplication();
    auto* tx = pirrow_demo::Find<TestAppOpcTxHost>(*application->GetSubAppFactory(), "OptConTx", 16);
    if (!tx || !tx->GetLaserCutoffProcessor()) return {false, false};
    // The key lives for this one reading, so WaitFor sleeps without holding the database.
    DbAccessKey key(application->GetDbManager());
    return {true, tx->GetLaserCutoff().GetLaserCutoffStatus()};
}

// Until the cut-off reads `cut`, 5 s at the most: the module's update is
// applied by the database's tasks.
Cutoff WaitFor(quor::transport::ComPirrow& instrument, bool cut) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Cutoff now = Read(instrument);
    // An unknown state does not end the wait, even when `cut` is false. At the time limit the last
    // reading is returned as it is, so the caller has to check both fields.
    while (!(now.known && now.cut == cut) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = Read(instrument);
    }
    return now;
}

// The speed of the first SFP in quotes, or a bare none for an empty list. Decoding works on a
// copy, so the caller's inventory stays as it was.
std::string FirstSpeed(const std::vector<std::uint8_t>& inventory) {
    DbModInv decoded(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false);
    std::vector<std::uint8_t> body(inventory);
    DbBinaryStream stream(body.data(), static_cast<std::uint32_t>(body.size()));
    decoded.Deserialize(stream);
    const auto& sfps = decoded.GetSfpDeviceList().GetValue().GetList();
    return sfps.empty() ? "none" : "\"" + sfps.front().Text(SfpDeviceFields::Speed) + "\"";
}

void Show(const Cutoff& cutoff, const std::string& speed, const Print& print) {
    print(std::string("LaserCutoffStatus ") + (!cutoff.known ? "unknown" : cutoff.cut ? "true" : "false") +
          " with the SFP " + speed);
}

}  // namespace

int ShowLaserCutoff(quor::transport::ComPirrow& instrument, ModulePeer& peer, const std::vector<std::uint8_t>& inventory,
                    const Print& print) {
    // The first state has to be read before the announcement below, which replaces the inventory
    // it depends on.
    const Cutoff first = WaitFor(instrument, false);
    Show(first, FirstSpeed(inventory), print);
    AnnounceInventory(peer, InventoryWithSfpSpeeds(inventory, {"STM-4"}));
    const Cutoff second = WaitFor(instrument, true);
    Show(second, "\"STM-4\" alone", print);
    return first.known && !first.cut && second.known && second.cut ? 0 : 1;
}

int RunOpticalDemo(const std::string& config, const Print& print) {
    try {
        // The settings are kept, not only applied, because ShowLaserCutoff needs their inventory
        // to name the first speed.
        const ModulePeerSettings settings = ReadModulePeerSettings(config);
        ModulePeer peer;
        ApplyModulePeerSettings(peer, settings);
        print("The module peer listens on " + peer.Address());
        return pirrow_demo::RunInstrument(peer, print, [&](quor::transport::ComPirrow& instrument) {
            auto& pirrow = static_cast<quor::transport::IPirrow&>(instrument);
            if (!pirrow_demo::PlaceLine(pirrow, print)) return 1;
            return ShowLaserCutoff(instrument, peer, settings.inventory, print);
        });
    } catch (const std::exception& failure) {
        print(std::string("The demonstration failed: ") + failure.what());
        return 1;
    }
}
