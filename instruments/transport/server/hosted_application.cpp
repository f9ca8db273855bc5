#include "instruments/transport/server/hosted_application.h"

#include <mutex>

#include "instruments/transport/link/qo_pirrow_connection.h"

namespace quor::transport {
namespace {

// Until the module's host application is built in, the server's own
// application has the connection and nothing else: its initialisation fails.
class ConnectionOnlyApplication : public ApfApplication, public Subject {
public:
    ConnectionOnlyApplication() { SetConnection(&connection_); }

private:
    QoPirrowConnection connection_;
};

HostedApplication MakeServerApplication() {
    auto application = std::make_unique<ConnectionOnlyApplication>();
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
