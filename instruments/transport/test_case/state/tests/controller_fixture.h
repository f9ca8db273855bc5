#pragma once
// A test with its handler, owned on this side, for the controllers to be
// attached to, and one layer application's parameters; the database over
// the recording platform or over the module link to the module peer.
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"
#include "platform/win/debug_output.h"

class ControllerTest : public ::testing::Test {
protected:
    explicit ControllerTest(bool over_peer = false) : application(over_peer) {
        quor::win::clear_trace();
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        handler.GetTchAppParam()->RegisterOwner(&owner);
        handler.GetInjection()->RegisterOwner(&owner);
        Own(parameters);
        parameters.SetReserved(true);
    }
    ~ControllerTest() override {
        application.manager.Unregister(&parameters);
        handler.DestroyDbObjects();
    }
    // Registered and owned for as long as it lives.
    class Owned {
    public:
        Owned(ControllerTest& test, DbObject& object) : manager_(test.application.manager), object_(object) {
            manager_.Register(&object_, false);
            object_.RegisterOwner(&test.owner);
        }
        ~Owned() { manager_.Unregister(&object_); }

    private:
        DbManager& manager_;
        DbObject& object_;
    };
    // Registered, with the initial state, for as long as it lives.
    class Registered {
    public:
        Registered(ControllerTest& test, DbObject& object) : manager_(test.application.manager), object_(object) {
            manager_.Register(&object_, true);
        }
        ~Registered() { manager_.Unregister(&object_); }

    private:
        DbManager& manager_;
        DbObject& object_;
    };
    void Own(DbObject& object) {
        application.manager.Register(&object, false);
        object.RegisterOwner(&owner);
    }
    DbTchAppParam& TestParameters() { return *handler.GetTchAppParam(); }
    DbTestInject& TestInjection() { return *handler.GetInjection(); }

    app_testing::DatabaseApplication application;
    DbOwner owner;
    app_testing::RecordingHandler handler;
    DbAppParamBase parameters{DbObjectIdentifier("SmplTx", "AppParam")};
};


// How many of the messages sent since the last call went to `key` (hex).
inline int SentTo(app_testing::TestLink& platform, const std::string& key) {
    int count = 0;
    for (const std::string& message : platform.Take()) count += message.rfind("C8 " + key, 0) == 0;
    return count;
}
