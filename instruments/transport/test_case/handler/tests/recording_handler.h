#pragma once
// Test stand-ins around a test application: an application with a database
// over a recording platform, and a test case handler that records the log
// events and watches each attached object with type 4, as the server's
// power restoration does.
#include <vector>

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/framework/application/apf_application.h"
#include "instruments/transport/framework/application/tests/sent_messages.h"
#include "instruments/transport/framework/observer.h"
#include "instruments/transport/framework/subject.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "instruments/transport/test_case/log_event_container.h"

namespace app_testing {

class DatabaseApplication : public ApfApplication {
public:
    DatabaseApplication() { SetDbManager(&manager); }
    ~DatabaseApplication() override {
        SetDbManager(nullptr);
        manager.Stop();
    }
    SentMessages platform;
    DbManager manager{&platform};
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
