// quor-scpi [--remote HOST[:PORT] [--secret FILE]]
// quor-scpi --commands
//
// The client program of the SCPI access object: each line of standard
// input is one program message to the running executive, and each response
// is one line of standard output.
//   - Without --remote the access object is made in this process and binds
//     the executive that runs in another process of the installation (the
//     platform application's, through the shared running object table).
//   - With --remote it is made by the remote access of HOST (the surrogate
//     there), proving the shared secret of FILE (by default the file the
//     remote-access settings of this machine name). The file must be this
//     user's and readable by nobody else.
//   - With --commands it sends nothing: it prints the command set that the
//     command-tree files installed in the machine root give the executive,
//     with the header suffix of each instrument of the platform.
// Exit status: 0 when every message went through, 1 when one failed or the
// access could not be made, 2 for a bad command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "outside/vesk/platform_stand_in.h"
#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "platform/com/remote_access.h"
#include "platform/com/tls_link.h"
#include "platform/win/damaged_files.h"
#include "platform/win/machine_root.h"
#include "platform/win/program_help.h"
#include "remote/client/app/command_listing.h"
#include "remote/client/scpi_session.h"
#include "remote/parser/tokens_table.h"

namespace {

using GorsattLib::IKvSCPIAccess;
using quor::remote::client::ReportFailure;

constexpr char kProgram[] = "quor-scpi";

struct Options {
    std::string remote;
    std::string secret_file;
    bool commands = false;
};

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-scpi [--remote HOST[:PORT] [--secret FILE]] | --commands",
    "Sends each line of standard input as one program message to the running executive\n"
    "and prints each response as one line (start it with ./run.sh --serve).\n"
    "  --remote HOST[:PORT]   the executive of another machine, through its remote access\n"
    "  --secret FILE          the shared secret of that machine (default: this machine's)\n"
    "  --commands             print the command set of the installed command-tree files:\n"
    "                         headers, forms, parameters, and the suffix of each instrument\n"
    "Exits 0 when every message went through, 1 when one failed.\n"
    "\n"
    "Example: printf '*IDN?\\n' | quor-scpi"};

bool ParseOptions(int argc, char** argv, Options* options) {
    if (argc == 2 && std::strcmp(argv[1], "--commands") == 0) {
        options->commands = true;
        return true;
    }
    for (int i = 1; i < argc; ++i) {
        std::string* target = std::strcmp(argv[i], "--remote") == 0   ? &options->remote
                              : std::strcmp(argv[i], "--secret") == 0 ? &options->secret_file
                                                                       : nullptr;
        if (!target || i + 1 == argc || !target->empty()) return false;
        *target = argv[++i];
    }
    return !options->remote.empty() || options->secret_file.empty();
}

HRESULT LocalAccess(CComPtr<IKvSCPIAccess>& access) {
    quor::com::share_running_object_table();
    return access.CoCreateInstance(GorsattLib::CLSID_KvSCPIAccess, nullptr, CLSCTX_INPROC_SERVER);
}

// A fault of the local secret file is told here (`told`): nothing of the
// remote host is to be said after it.
HRESULT RemoteAccess(const Options& options, CComPtr<IKvSCPIAccess>& access, bool* told) {
    std::filesystem::path file = options.secret_file;
    if (file.empty()) {
        const auto mapped = quor::win::map_path(quor::com::remote_access_settings().secret_file);
        if (!mapped) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
        file = *mapped;
    }
    std::string secret;
    if (const HRESULT read = quor::com::read_secret_file(file, &secret); FAILED(read)) {
        // Without --secret the file is this machine root's own, which a client
        // of another machine seldom has: the option is named.
        const char* remedy = options.secret_file.empty()
                                 ? " (no --secret was given: --secret FILE names a copy of the remote machine's "
                                   "secret file)"
                                 : "";
        std::fprintf(stderr, "%s: the secret file %s cannot be used: %s%s\n", kProgram, file.c_str(),
                     quor::com::secret_file_fault(file, read).c_str(), remedy);
        *told = true;
        return read;
    }
    const HRESULT made = quor::com::create_remote_instance(options.remote, secret, GorsattLib::CLSID_KvSCPIAccess,
                                                           IKvSCPIAccess::iid, reinterpret_cast<void**>(&access.p));
    std::fill(secret.begin(), secret.end(), '\0');
    return made;
}

// What failed, with the likely reason.
std::string MakingFailed(const Options& options, HRESULT made) {
    if (options.remote.empty()) return "making the SCPI access (is the platform serving over COM?)";
    if (made == RPC_E_SERVER_TOO_BUSY_HR)
        return "making the SCPI access at the remote host (it is busy with other connections; try again)";
    if (made == quor::com::rpc::kTlsUnavailable && !quor::com::rpc::tls_unavailable().empty())
        return "making the SCPI access at the remote host (this machine cannot speak TLS: " +
               quor::com::rpc::tls_unavailable() + ")";
    return "making the SCPI access at the remote host (is remote access on there, with the same secret?)";
}

// The platform's mono-module instruments, as the executive makes its
// server entries of them.
std::vector<quor::remote::client::ListedInstrument> PlatformInstruments() {
    std::vector<quor::remote::client::ListedInstrument> instruments;
    for (const auto& module : quor::outside::vesk::CurrentChassis().modules) {
        if (!module.instrument || !module.instrument->mono) continue;
        instruments.push_back({module.logical_number, quor::com::to_utf8(module.user_given_name),
                               quor::com::to_utf8(module.instrument->class_id)});
    }
    return instruments;
}

int PrintCommands() {
    const std::string directory = quor::remote::CTokensTable::TokenDirectory();
    if (directory.empty()) {
        std::fprintf(stderr,
                     "%s: no command-tree directory is named in the machine root %s: run ./run.sh once there, "
                     "or quor-install-cmdtrees\n",
                     kProgram, quor::win::machine_root().c_str());
        return 1;
    }
    std::string listing, fault;
    if (FAILED(quor::remote::client::ListCommands(directory, PlatformInstruments(), listing, fault))) {
        std::fprintf(stderr, "%s: %s\n", kProgram, fault.c_str());
        return 1;
    }
    std::fputs(listing.c_str(), stdout);
    return 0;
}

int Run(const Options& options) {
    if (options.commands) return PrintCommands();
    CComPtr<IKvSCPIAccess> access;
    bool told = false;
    const HRESULT made = options.remote.empty() ? LocalAccess(access) : RemoteAccess(options, access, &told);
    if (told) return 1;
    if (made == GorsattLib::KV_E_NO_COM_ACCESS && !options.remote.empty()) {
        // Remote access answered and took the secret: what is missing is the executive there.
        std::fprintf(stderr,
                     "%s: no executive serves over COM at %s: start ./run.sh --serve there first (0x%08X)\n",
                     kProgram, options.remote.c_str(), static_cast<unsigned>(made));
        return 1;
    }
    if (made == REGDB_E_CLASSNOTREG && options.remote.empty()) {
        std::fprintf(stderr,
                     "%s: the machine root %s is not set up: the SCPI access is not registered there. Set it up "
                     "and serve with ./run.sh --serve, in another shell with the same QUOR_ROOT (0x%08X)\n",
                     kProgram, quor::win::machine_root().c_str(), static_cast<unsigned>(made));
        return 1;
    }
    if (made == GorsattLib::KV_E_NO_COM_ACCESS && options.remote.empty()) {
        // The access object's own text points at a configuration utility;
        // here it is the run script that serves.
        std::fprintf(stderr,
                     "%s: no executive serves over COM in the machine root %s: start ./run.sh --serve "
                     "there first, in another shell with the same QUOR_ROOT (0x%08X)\n",
                     kProgram, quor::win::machine_root().c_str(), static_cast<unsigned>(made));
        return 1;
    }
    if (FAILED(made)) return ReportFailure(kProgram, MakingFailed(options, made).c_str(), made);
    const auto at = options.remote.empty() ? quor::remote::client::ExecutiveAt::kThisMachine
                                           : quor::remote::client::ExecutiveAt::kAnotherMachine;
    return quor::remote::client::ServeProgramMessages(*access, std::cin, std::cout, kProgram, at) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    quor::win::report_damage_on_standard_error(kProgram);
    Options options;
    if (!ParseOptions(argc, argv, &options)) return quor::win::usage_error(kHelp);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int status = Run(options);
    CoUninitialize();
    return status;
}
