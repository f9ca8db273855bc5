// quor-module --location C.L.U.S: the module at a chassis location over the
// platform transport.
//   inventory            the host's "ModuleInventory" once the module sent its own
//   firmware compare FILE | firmware download FILE | firmware auto
//                        the firmware update engine over the platform-transport socket;
//                        FILE is a path of the machine (C:\...) or one inside the machine root
//   console              the debug console on its configured address until Ctrl-C
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "instruments/transport/link/db_host_platform_specific.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/link/console/console_host.h"
#include "instruments/transport/link/console/console_menu_db_man.h"
#include "instruments/transport/link/console/console_server_task.h"
#include "instruments/transport/link/console/console_settings.h"
#include "instruments/transport/link/firmware/firmware_update_zq90.h"
#include "instruments/transport/link/firmware/native_path.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/qo_socket_dorvik.h"
#include "instruments/transport/link/tools/link_application.h"
#include "instruments/transport/link/tools/update_arrival.h"
#include "platform/win/machine_root.h"
#include "platform/win/program_help.h"
#include "platform/win/stop_signals.h"

namespace {

using module_tool::LinkApplication;

// Indexed by the numeric value of EOperationState, so the order here must follow the enumeration;
// an entry inserted or moved on one side alone would print wrong names.
const char* const kStates[] = {"OperationCompleted",          "OperationInProgress",
                               "OperationHardwareFailure",    "OperationCommunicationTimeout",
                               "OperationMissingFileFailure", "OperationFileCompareFailed",
                               "OperationAnalyzingRequest",   "OperationNoUpdate"};

const char* StateName(EOperationState state) {
    // The conversion to an unsigned type turns a negative value into a very large index, so one
    // comparison covers both ends of the range.
    const auto index = static_cast<std::size_t>(state);
    return index < std::size(kStates) ? kStates[index] : "unknown state";
}

// Takes exactly four numbers from 0 to 255. On failure some elements of location may already be
// set, so the caller must not use it then.
bool ParseLocation(const char* text, std::uint8_t (&location)[4]) {
    unsigned parts[4];
    char end = 0;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] > 255) return false;
        location[i] = static_cast<std::uint8_t>(parts[i]);
    }
    return true;
}

// The engine's notifications as one progress line: rewritten in place on a
// terminal, one line each otherwise.
class ProgressLine : public Observer {
public:
    ProgressLine() : terminal_(::isatty(STDOUT_FILENO) == 1) {}
    void Update(Subject*, Argument* argument) override {
        // A null argument or one of another kind gives null here and is ignored, so the observer
        // can be registered for every notification.
        const auto* progress = dynamic_cast<FwUpgradeProgressNotification*>(argument);
        if (!progress) return;
        std::lock_guard hold(lock_);
        // The fixed widths make each text cover the one before it after the carriage return: the
        // longest state name has 29 characters and the field 32, so no remains of a longer name
        // stay visible.
        std::printf(terminal_ ? "\r%-32s %3d %%" : "%s %d %%\n", StateName(progress->state), progress->progress);
        // The terminal form ends without a newline, so without the flush it could stay in the
        // buffer and the progress would not be seen.
        std::fflush(stdout);
        shown_ = true;
    }
    void End() {
        // Only the rewritten line leaves the cursor in mid-line; with no progress shown, or with
        // one line per notification, there is nothing to end.
        if (terminal_ && shown_) std::printf("\n");
    }

private:
    std::mutex lock_;
    const bool terminal_;
    bool shown_ = false;
};

// The engine reads FILE as a path of the machine: a Windows path, or a
// POSIX path inside the machine root; any other POSIX path means one on
// drive C: of the machine, which this says before anything starts.
bool ImageFileExists(const char* file) {
    const std::string native = firmware::NativePath(file);
    struct stat status{};
    // A directory or a device at the path is refused as well as a missing file.
    if (::stat(native.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return true;
    std::fprintf(stderr,
                 "quor-module: no image file at %s (%s); FILE is a path of the machine, such as "
                 "C:\\QUOR\\Products\\Transport\\TransportApp.bin, or a path inside the machine root %s\n",
                 native.c_str(), file, quor::win::machine_root().c_str());
    return false;
}

// argv starts after the word firmware. The arguments and the file are checked before the socket
// opens, so a mistyped command never reaches the module. Exit code 0 stands for a completed
// operation or for one that found nothing to update.
int Firmware(const std::uint8_t (&at)[4], int argc, char** argv, const quor::win::ProgramHelp& help) {
    const bool automatic = argc == 1 && std::strcmp(argv[0], "auto") == 0;
    const bool compare = argc == 2 && std::strcmp(argv[0], "compare") == 0;
    const bool download = argc == 2 && std::strcmp(argv[0], "download") == 0;
    if (!automatic && !compare && !download) return quor::win::usage_error(help);
    // The test of automatic comes first because auto has no argv[1] to look at.
    if (!automatic && !ImageFileExists(argv[1])) return 1;
    // Declared before the socket, which keeps a pointer to it, so that the pool is destroyed after
    // the socket.
    PacketBufferPool pool;
    CQoSocketDorvik socket(&pool, at[0], at[1], at[2], at[3]);
    if (!socket.Open()) {
        std::printf("the platform-transport socket to %u.%u.%u.%u did not open\n", at[0], at[1], at[2], at[3]);
        return 1;
    }
    std::printf("platform-transport socket to %u.%u.%u.%u open\n", at[0], at[1], at[2], at[3]);
    EOperationState state = OperationHardwareFailure;
    std::string refusal;
    {
        // The inner scope ends the engine before the socket it works over is closed; state and
        // refusal are declared outside because they are needed afterwards.
        FirmwareUpdateZq90 update(socket);
        ProgressLine line;
        update.Register(&line, 0xFF);
        if (compare) {
            // The comparison returns its final state directly. The other two operations are only
            // started by their call, and WaitForUpdateEnd then waits for them with a limit of 30
            // minutes.
            state = update.CompareFile(argv[1]);
        } else if (automatic ? update.StartAutonomousUpdate() : update.StartDownload(argv[1])) {
            state = WaitForUpdateEnd(update, std::chrono::minutes(30));
        } else {
            std::int32_t progress = 0;
            // No operation of this call is running, so the state reported is the one the engine
            // holds at this moment.
            state = update.GetOperationState(progress);
            std::printf("the update was refused (another runs, or no flash driver)\n");
        }
        line.End();
        // line is declared after update and so is destroyed before it; it has to leave the
        // engine's observers first, or the engine would keep a pointer to a dead object.
        update.Unregister(&line);
        // Taken as a string of its own, because the engine is gone when the text is printed.
        refusal = update.Refusal();
    }
    std::printf("%s\n", StateName(state));
    std::fflush(stdout);
    if (!refusal.empty()) std::fprintf(stderr, "quor-module: firmware image %s\n", refusal.c_str());
    socket.Close();
    return state == OperationCompleted || state == OperationNoUpdate ? 0 : 1;
}

// The instrument's session over the platform transport; null when it does not open.
bool OpenLink(QoPirrowConnection& connection, const std::uint8_t (&at)[4]) {
    // Transport and location are set before the layers are created and opened. The caller keeps
    // the connection, and on failure it has only to return.
    connection.SetTransport(QoConnection::kPlatformTransport, "127.0.0.1");
    connection.SetLocation(at[0], at[1], at[2], at[3]);
    connection.CreateLayers();
    const int opened = connection.Open();
    if (opened != 0) {
        std::printf("open over the platform transport: %d, no session\n", opened);
        return false;
    }
    std::printf("session %u open over the platform transport\n", connection.GetSession()->SessionId);
    return true;
}

// Unlike module_tool::PrintInventory, this places the SFP and memory devices under a heading for
// their hardware option. PrintList indents by two spaces, and the two more in the names "
// SfpDevice" and "  Device" bring those lines to four. The headings appear even when their lists
// are empty.
void PrintInventoryLists(DbManager& manager, DbModInv& inventory) {
    DbAccessKey key(&manager);
    module_tool::PrintList("ModuleDescription", inventory.GetModuleDescriptionList().GetValue());
    std::printf("  HardwareOption: \"SFP\" type 1\n");
    module_tool::PrintList("  SfpDevice", inventory.GetSfpDeviceList().GetValue());
    std::printf("  HardwareOption: \"NG Extended Memory\" type 0\n");
    module_tool::PrintList("  Device", inventory.GetDdrDeviceList().GetValue());
    module_tool::PrintList("SoftwarePackage", inventory.GetSoftwarePackageList().GetValue());
    module_tool::PrintList("BoardRevision", inventory.GetBoardRevisionList().GetValue());
}

// Objects are declared in the order of their dependence: connection, platform, manager,
// application. They are destroyed in reverse, so each goes before the one it refers to. The exit
// code is 0 only if an update arrived in time.
int Inventory(const std::uint8_t (&at)[4]) {
    QoPirrowConnection connection;
    if (!OpenLink(connection, at)) return 1;
    DbHostPlatformSpecific platform(&connection);
    DbManager manager(&platform);
    LinkApplication application(manager, connection);
    application.BuildSubApplications();
    UpdateArrival arrival;
    DbModInv& inventory = *application.Inventory().GetInventory();
    // Registered before the sub-applications start, since the start may bring the update; an
    // observer added later could miss it and wait the full five seconds for nothing.
    inventory.Register(&arrival, 0xFF);
    application.StartSubApplications();
    const bool arrived = arrival.Wait();
    if (arrived) {
        std::printf("ModuleInventory:\n");
        PrintInventoryLists(manager, inventory);
    } else {
        std::printf("ModuleInventory: no update from the module within 5 s\n");
    }
    // The observer is a local object and must leave the inventory before it is destroyed. This
    // comes before ReleaseSubApplications, while the inventory reference is still good.
    inventory.Unregister(&arrival);
    application.StopSubApplications();
    application.ReleaseSubApplications();
    manager.Stop();
    connection.Close(true);
    return arrived ? 0 : 1;
}

// The address and port tried, and the setting that changes them.
void SayWhyTheConsoleDoesNotListen(int error) {
    const ConsoleSettings settings = ReadConsoleSettings();
    const std::string key = std::string("HKLM\\") + QoPirrowConnection::kSettingsKey;
    if (error == EADDRINUSE)
        std::fprintf(stderr,
                     "the console could not listen on %s port %u: the port is in use by another program; set "
                     "another in ConsolePort under %s (quor-reg add '%s' ConsolePort 11024; 0 takes any free "
                     "port)\n",
                     settings.address.c_str(), static_cast<unsigned>(settings.port), key.c_str(), key.c_str());
    else if (error != 0)
        std::fprintf(stderr, "the console could not listen on %s port %u (%s); see ConsoleAddress and ConsolePort "
                     "under %s\n",
                     settings.address.c_str(), static_cast<unsigned>(settings.port), std::strerror(error),
                     key.c_str());
    else
        std::fprintf(stderr, "the console could not listen on %s: ConsoleAddress under %s is refused (the trace "
                     "and the event log say why)\n",
                     settings.address.c_str(), key.c_str());
}

int Console(const std::uint8_t (&at)[4]) {
    // Done before the connection and the console server can start threads: a new thread inherits
    // the signal mask, so Ctrl-C stays pending for the wait below instead of ending the process in
    // some other thread.
    const sigset_t signals = quor::win::block_stop_signals();
    QoPirrowConnection connection;
    if (!OpenLink(connection, at)) return 1;
    DbHostPlatformSpecific platform(&connection);
    DbManager manager(&platform);
    ConsoleHost console;
    // Declared after console and so destroyed before it, which is why the menu is removed from the
    // console explicitly at the end.
    ConsoleMenuDbMan db("db", "db            - DbManager commands", console);
    db.SetDbManager(&manager);
    console.AddMenu(&db);
    int result = 0;
    {
        // The server has its own scope so that it is stopped and destroyed before the menu it
        // serves is removed and the manager stops.
        ConsoleServerTask server(console);
        // Waits up to 5000 ms. A port of 0 means the server is not listening, so the port printed
        // is the one really bound, also where the setting is 0 for any free port.
        const std::uint16_t port = server.WaitListening(5000);
        if (port == 0) {
            SayWhyTheConsoleDoesNotListen(server.ListenError());
            result = 1;
        } else {
            std::printf("console listening on port %u; Ctrl-C ends it\n", port);
            // Output to a pipe or file is buffered in blocks; without the flush a program waiting
            // for this line would not get it until the console ends.
            std::fflush(stdout);
            quor::win::wait_for_stop_signal(signals);
        }
        server.Stop();
    }
    console.RemoveMenu(&db);
    manager.Stop();
    connection.Close(true);
    return result;
}

}  // namespace

// argv starts after the location. Only firmware takes further words, and gets them without its own
// name: for "firmware compare FILE" argc is 3 here and 2 in Firmware. The other two commands must
// stand alone.
int AtLocation(const char* location, int argc, char** argv, const quor::win::ProgramHelp& help) {
    std::uint8_t at[4] = {};
    if (!ParseLocation(location, at) || argc < 1) return quor::win::usage_error(help);
    if (std::strcmp(argv[0], "firmware") == 0) return Firmware(at, argc - 1, argv + 1, help);
    if (argc != 1) return quor::win::usage_error(help);
    if (std::strcmp(argv[0], "inventory") == 0) return Inventory(at);
    if (std::strcmp(argv[0], "console") == 0) return Console(at);
    return quor::win::usage_error(help);
}
