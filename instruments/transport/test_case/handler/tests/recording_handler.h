#pragma once
// Test stand-ins around a test application: an application with a database
// over a recording platform or over the module link to the module peer, and a test case handler that records the log
// events and watches each attached object with type 4, as the server's
// power restoration does.
#include <vector>

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/tests/test_link.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/runtime/subject.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "instruments/transport/test_case/log_event_container.h"

namespace app_testing {

class DatabaseApplication : public ApfApplication {
public:
    explicit DatabaseApplication(bool over_peer = false) : platform(over_peer) { SetDbManager(&manager); }
    ~DatabaseApplication() override {
        SetDbManager(nullptr);
        manager.Stop();
    }
    TestLink platform;
    DbManager manager{platform.Platform()};
};

class RecordingHandler : public TestCaseHandler {
public:
    RecordingHandler() : TestCaseHandler(ApfIdentifier("TestCaseHandler", 103)) {}
    void LogEvent(LogEventContainer& event) override { events.push_back(event); }
    void AttachToPowerRestoration(Subject* subject) override { subject->Register(&watcher, 0x04); }
    void DetachFromPowerRestoration(Subject* subject) override { subject->Unregister(&watcher); }

    struct Watcher : Observer {
        void Update(Subject*, Argument*) override {}
    } watcher;
    std::vector<LogEventContainer> events;
};

}  // namespace app_testing
