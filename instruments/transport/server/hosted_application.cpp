#include "instruments/transport/server/hosted_application.h"

#include <mutex>

#include "instruments/transport/server/host/application_zq90_host.h"

namespace quor::transport {
namespace {

HostedApplication MakeServerApplication() {
    auto application = std::make_unique<ApplicationZq90Host>();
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
