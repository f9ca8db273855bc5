// The simulated module on a loopback address, port 1024, for the module link:
//   quor-module-peer [--address 127.0.0.1 | --address free] [--config data/ModulePeer.xml]
// It accepts the login word of the file, opens its session id, and answers
// a visibility of "ModInv§ModuleInventoryInternal" with the file's
// inventory. Its test case mounts, starts and stops the host's test, and
// its line is looped back: the errors and alarms the host injects into the
// regenerator and multiplex sections show in their statistics. It runs
// until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/peer_settings.h"
#include "outside/module_peer/section_loop_module.h"
#include "outside/module_peer/test_case_module.h"
#include "platform/win/program_help.h"

namespace {

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-module-peer [--address ADDRESS | --address free] --config FILE",
    "Simulates a module on ADDRESS (default 127.0.0.1), UDP port 1024, for the module\n"
    "link; with free, on an address of 127.0.0.0/8 whose port 1024 is free, which it\n"
    "names when it listens. It accepts the login word of FILE, opens its session id\n"
    "and answers the inventory request with the inventory of FILE. It mounts, starts\n"
    "and stops the host's test, and its line is looped back: a manual error or an\n"
    "alarm injected into the regenerator or multiplex section shows in that\n"
    "section's statistics. It runs until SIGINT or SIGTERM.\n"
    "\n"
    "Example: quor-module-peer --address 127.0.0.1 --config data/ModulePeer.xml"};

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    std::string address = "127.0.0.1";
    std::string config;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 < argc && std::strcmp(argv[i], "--address") == 0) address = argv[i + 1];
        else if (i + 1 < argc && std::strcmp(argv[i], "--config") == 0) config = argv[i + 1];
        else return quor::win::usage_error(kHelp);
    }
    if (config.empty()) return quor::win::usage_error(kHelp);
    // The peer's threads must not take the signals that end it.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    try {
        // The file is checked before the address is taken.
        const ModulePeerSettings settings = ReadModulePeerSettings(config);
        ModulePeer peer(address == "free" ? std::string() : address);
        ApplyModulePeerSettings(peer, settings);
        TestCaseModule test(peer);
        SectionLoopModule sections(peer);
        std::printf("quor-module-peer: the module listens on %s:%u\n", peer.Address().c_str(), ModulePeer::kPort);
        std::fflush(stdout);
        int signal = 0;
        sigwait(&ending, &signal);
        std::printf("quor-module-peer: %zu datagrams of the host, %zu database answers; stopped\n",
                    peer.DatagramCount(), peer.AnswersSent());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quor-module-peer: %s\n", failure.what());
        return 1;
    }
    return 0;
}
