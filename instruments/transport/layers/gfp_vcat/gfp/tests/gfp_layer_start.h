#pragma once
// A GFP layer started as the server starts it and placed in a test: its
// objects, COM objects and controllers made, its placement owned and
// reserved, joined and mounted at a path; and stopped in the reverse order.
#include <string>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/framework/application/apf_application.h"
#include "instruments/transport/framework/application/apf_test_application.h"
#include "instruments/transport/framework/application/db_app_param_base.h"

namespace gfp_testing {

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

}  // namespace gfp_testing
