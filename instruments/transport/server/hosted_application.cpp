#include "instruments/transport/server/hosted_application.h"

#include <mutex>

#include "instruments/transport/server/host/application_zq90_host.h"
#include "instruments/transport/server/host/debug_console_zq90.h"

namespace quor::transport {
namespace {

HostedApplication MakeServerApplication() {
    ApplicationZq90HostMakers makers;
    makers.debug_console = [] { return std::make_unique<DebugConsoleZq90>(); };
    auto application = std::make_unique<ApplicationZq90Host>(std::move(makers));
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
    ApplicationMaker maker;
    {
        std::lock_guard guard(maker_lock);
        maker = Maker();
    }
    return maker ? maker() : MakeServerApplication();
}

}  // namespace quor::transport
