// The host's side of the module link from the command line:
//   quor-module link ADDRESS
// probes the module, opens the instrument's session, starts the inventory
// sub-application, whose activation asks for the module's inventory by
// making "ModuleInventoryInternal" visible, sends 100 time
// synchronisation updates, and logs out. A refused probe exits 1, and so
// does a module lost on the way (an update unacknowledged within the link's
// bound, 3 transmissions over 15 s), without sending the rest.
//   quor-module --location C.L.U.S inventory | firmware ... | console
// reaches the module at that chassis location over the platform transport
// (module_location.cpp); quor-module image ... makes and signs firmware
// images (image_tool.cpp).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/link/db_host_platform_specific.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/database/db_time_sync.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host_for_zq90.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/tools/link_application.h"
#include "instruments/transport/link/tools/update_arrival.h"
#include "platform/win/program_help.h"

namespace {

using module_tool::LinkApplication;
using module_tool::PrintInventory;

const char* const kProbeTexts[] = {"answered: a host is there", "send timed out", "no answer within 1000 ms",
                                   "answered by another host", "ICMP refused", "no socket"};

// 100 updates of the time object, each acknowledged by the module's session
// layer and answered by its database. An update the module does not
// acknowledge within the link's bound (every transmission of it unanswered)
// means the module is lost: the rest are not sent. Whether all were sent.
bool Synchronise(QoConnection& connection, DbManager& manager) {
    DbTimeSync time;
    DbOwner owner;
    manager.Register(&time, true);
    time.RegisterOwner(&owner);
    std::vector<double> trips;
    int acknowledged = 0;
    const CSessionLayer& session = *connection.GetSessionLayer();
    const std::uint32_t retransmitted = session.m_retransmissions;
    for (int update = 0; update < 100; ++update) {
        const auto start = std::chrono::steady_clock::now();
        DbSendFailure why = DbSendFailure::None;
        acknowledged += time.Update(&why) ? 1 : 0;
        if (why == DbSendFailure::NotSent) {
            std::printf("time synchronisation: update %d was not acknowledged in %u transmissions over %u ms: "
                        "the module is lost; %d updates before it acknowledged and answered, the rest not sent\n",
                        update + 1, session.m_retryCount + 1, (session.m_retryCount + 1) * session.m_ackTimeout,
                        acknowledged);
            break;
        }
        trips.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    const bool all = trips.size() == 100;
    if (all) {
        std::sort(trips.begin(), trips.end());
        std::printf("time synchronisation: 100 updates, %d acknowledged and answered, %u retransmissions, "
                    "round trip p50 %.0f us, p99 %.0f us\n",
                    acknowledged, session.m_retransmissions - retransmitted, trips[49], trips[98]);
    }
    time.UnregisterOwner(&owner);
    manager.Unregister(&time);
    return all;
}

int Link(const char* address) {
    QoPirrowConnection connection;
    connection.SetTransport(QoConnection::kUdpTransport, address);
    connection.CreateLayers();
    const int probe = connection.ProbeModule();
    std::printf("probe of %s: %d (%s)\n", address, probe, kProbeTexts[probe]);
    if (probe == 4) std::printf("ICMP echo is not permitted for this user (net.ipv4.ping_group_range)\n");
    if (probe != 0) return 1;
    const int opened = connection.Open();
    if (opened != 0) {
        // A ping answers for the host only; the session request is the
        // module's own, so a host without a module ends here.
        std::printf("open: %d, no session: %s\n", opened,
                    opened == QoConnection::kRefused
                        ? "no module answered the session request (three transmissions over 15 s); start the "
                          "module there, or quor-module-peer beside this program"
                        : "the module did not answer");
        return 1;
    }
    const CSessionLayer* session = connection.GetSessionLayer();
    std::printf("session %u open; parameters: acknowledgement mode %u, retries %u, time-out %u ms\n",
                connection.GetSession()->SessionId, session->m_ackMode, session->m_retryCount, session->m_ackTimeout.load());
    DbHostPlatformSpecific platform(&connection);
    DbManager manager(&platform);
    LinkApplication application(manager, connection);
    application.BuildSubApplications();
    DbModInv& inventory = application.InternalInventory();
    UpdateArrival arrival;
    inventory.Register(&arrival, 0xFF);
    application.StartSubApplications();
    if (arrival.Wait()) {
        std::printf("ModuleInventoryInternal from the module:\n");
        PrintInventory(manager, inventory);
    } else {
        std::printf("ModuleInventoryInternal: no update from the module within 5 s\n");
    }
    inventory.Unregister(&arrival);
    const bool synchronised = Synchronise(connection, manager);
    application.StopSubApplications();
    application.ReleaseSubApplications();
    manager.Stop();
    // A lost module is not sent a logout.
    connection.Close(synchronised);
    std::printf(synchronised ? "logout sent; session closed\n" : "session given up without a logout\n");
    return synchronised ? 0 : 1;
}

}  // namespace

int ImageTool(int argc, char** argv, const quor::win::ProgramHelp& help);
int AtLocation(const char* location, int argc, char** argv, const quor::win::ProgramHelp& help);

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-module link ADDRESS\n"
    "       quor-module --location C.L.U.S inventory | firmware compare FILE | firmware download FILE |\n"
    "                   firmware auto | console\n"
    "       quor-module image key PRIVATE-FILE | image make FILE TYPE RELOCATION VERSION CODE-BYTES |\n"
    "                   image sign FILE PRIVATE-FILE",
    "The host's side of the module link: probes the module at ADDRESS, opens the\n"
    "instrument's session, asks for the module's inventory, sends 100 time\n"
    "synchronisation updates and logs out. A refused probe exits 1; so does a\n"
    "module that stops acknowledging: the link gives an update up after its\n"
    "three transmissions over 15 s, and the rest are not sent.\n"
    "\n"
    "With --location, the module at that chassis location over the platform\n"
    "transport: its inventory as the host completes it; a firmware image\n"
    "compared with the flash or written into it, or the automatic update of\n"
    "the product's firmware list, with its progress; or the debug console,\n"
    "served until Ctrl-C. FILE is a path of the machine (C:\\...) or a path\n"
    "inside the machine root; any other absolute path is read on drive C:.\n"
    "\n"
    "image key writes a new signing key (owner-only) and prints its public key;\n"
    "image make writes a firmware image; image sign writes FILE.sig.\n"
    "\n"
    "Example: quor-module link 127.0.0.1 (beside quor-module-peer)"};

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    if (argc >= 2 && std::strcmp(argv[1], "image") == 0) return ImageTool(argc - 2, argv + 2, kHelp);
    if (argc >= 4 && std::strcmp(argv[1], "--location") == 0) return AtLocation(argv[2], argc - 3, argv + 3, kHelp);
    if (argc != 3 || std::strcmp(argv[1], "link") != 0) return quor::win::usage_error(kHelp);
    return Link(argv[2]);
}
