/*
 * Builds the application for an instrument object from the process's maker, or from the server's
 * own host application when that maker is empty. SetApplicationMaker and MakeHostedApplication
 * share one maker slot under one lock.
 */
#include "instruments/transport/server/hosted_application.h"

#include <mutex>

#include "instruments/transport/server/host/application_zq90_host.h"
#include "instruments/transport/server/host/debug_console_zq90.h"
#include "instruments/transport/link/firmware/firmware_update_zq90.h"
#include "instruments/transport/link/qo_socket_dorvik.h"

namespace quor::transport {
namespace {

HostedApplication MakeServerApplication() {
    ApplicationZq90HostMakers makers;
    makers.debug_console = [] { return std::make_unique<DebugConsoleZq90>(); };
    // The check runs only over the platform transport, whose socket layer this is.
    makers.firmware_update = [](CLinkCallback& socket) -> std::unique_ptr<FirmwareUpdate> {
        auto* platform = dynamic_cast<CQoSocketDorvik*>(&socket);
        if (!platform) return nullptr;
        return std::make_unique<FirmwareUpdateZq90>(*platform);
    };
    auto application = std::make_unique<ApplicationZq90Host>(std::move(makers));
    // Taken before the move: the braces are evaluated left to right, so application is already
    // null when the second member is set.
    Subject* subject = application.get();
    return {std::move(application), subject};
}

std::mutex maker_lock;
ApplicationMaker& Maker() {
    static ApplicationMaker maker;
    return maker;
}

}  // namespace

void SetApplicationMaker(ApplicationMaker maker) {
    std::lock_guard guard(maker_lock);
    Maker() = std::move(maker);
}

HostedApplication MakeHostedApplication() {
    // The maker runs from a copy after the lock is left, so a maker that itself calls
    // SetApplicationMaker does not deadlock.
    ApplicationMaker maker;
    {
        std::lock_guard guard(maker_lock);
        maker = Maker();
    }
    return maker ? maker() : MakeServerApplication();
}

}  // namespace quor::transport
