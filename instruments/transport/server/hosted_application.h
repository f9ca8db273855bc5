#pragma once
// The module application that an instrument object runs, and the subject on
// which it reports the progress of its start (firmware update, power-up
// restoration). The object makes its application when it is constructed,
// through the process's maker; tests put a maker of their own.
#include <functional>
#include <memory>

#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/runtime/subject.h"

namespace quor::transport {

struct HostedApplication {
    std::unique_ptr<ApfApplication> application;
    Subject* subject = nullptr;  // belongs to the application
};

using ApplicationMaker = std::function<HostedApplication()>;

// An empty maker puts back the server's own, the module's host application.
void SetApplicationMaker(ApplicationMaker maker);
HostedApplication MakeHostedApplication();

}  // namespace quor::transport
