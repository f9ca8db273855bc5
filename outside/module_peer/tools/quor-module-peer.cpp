// The simulated module on a loopback address, port 1024, for the module link:
//   quor-module-peer [--address 127.0.0.1] [--config data/ModulePeer.xml]
// It accepts the login word of the file, opens its session id, and answers
// a visibility of "ModInv§ModuleInventoryInternal" with the file's
// inventory. It runs until SIGINT or SIGTERM.
#include <pugixml.hpp>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "outside/module_peer/module_peer.h"

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    std::string config;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--address") == 0) address = argv[i + 1];
        else if (std::strcmp(argv[i], "--config") == 0) config = argv[i + 1];
    }
    pugi::xml_document document;
    if (config.empty() || !document.load_file(config.c_str())) {
        std::fprintf(stderr, "usage: %s [--address A] --config ModulePeer.xml (the file did not load)\n", argv[0]);
        return 2;
    }
    const pugi::xml_node settings = document.child("ModulePeer");
    // The peer's threads must not take the signals that end it.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    try {
        ModulePeer peer(address);
        peer.SetLoginWord(settings.child_value("LoginWord"));
        peer.SetOpenReply(3, static_cast<std::uint8_t>(std::atoi(settings.child_value("SessionId"))));
        peer.SetBody("ModInv\xA7ModuleInventoryInternal", ModulePeer::FromHex(settings.child_value("Inventory")));
        std::printf("quor-module-peer: the module listens on %s:%u\n", peer.Address().c_str(), ModulePeer::kPort);
        std::fflush(stdout);
        int signal = 0;
        sigwait(&ending, &signal);
        std::printf("quor-module-peer: %zu datagrams of the host, %zu database answers; stopped\n",
                    peer.Datagrams().size(), peer.AnswersSent());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quor-module-peer: %s\n", failure.what());
        return 1;
    }
    return 0;
}
