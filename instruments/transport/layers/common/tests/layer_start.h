#pragma once
// A layer started as the server starts it and placed in a test: its
// objects, COM objects and controllers made, its placement owned and
// reserved, joined and mounted at a path; and stopped in the reverse order.
// `LayerTestRig`: a database application and its test for a program
// without the test framework (a bench, a fuzzer).
#include <string>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"

namespace layer_testing {

// Made and owned, not yet in a test.
inline void MakeLayer(ApfTestApplication& layer, ApfApplication& application, DbOwner& owner) {
    layer.SetMainApp(&application);
    layer.CreateDbObjects();
    layer.CreateComObjects();
    layer.CreateControllers();
    layer.GetAppParam()->RegisterOwner(&owner);
    layer.GetAppParam()->SetReserved(true);
}

inline void StartLayer(ApfTestApplication& layer, ApfApplication& application, DbOwner& owner,
                       TestCaseHandler* handler, const std::string& path) {
    MakeLayer(layer, application, owner);
    layer.JoinTestStructure(handler);
    layer.Mount(path, 0);
}

inline void StopLayer(ApfTestApplication& layer) {
    layer.LeaveTestStructure();
    layer.DestroyControllers();
    layer.DestroyComObjects();
    layer.DestroyDbObjects();
}

// A database application with its interface manager and its test, the
// test's own records owned by this side as the test case handler's are.
struct LayerTestRig {
    explicit LayerTestRig(bool over_peer) : application(over_peer) {
        application.SetInterfaceManager(&interfaces);
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        handler.GetTchAppParam()->RegisterOwner(&owner);
        handler.GetInjection()->RegisterOwner(&owner);
    }
    ~LayerTestRig() { handler.DestroyDbObjects(); }
    LayerTestRig(const LayerTestRig&) = delete;
    LayerTestRig& operator=(const LayerTestRig&) = delete;

    app_testing::DatabaseApplication application;
    quor::transport::ComInterfaceManager interfaces;
    DbOwner owner;
    app_testing::RecordingHandler handler;
};

}  // namespace layer_testing
