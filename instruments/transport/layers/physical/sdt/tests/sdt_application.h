#pragma once
// A module application with a database (over the recording platform or
// the module peer), an interface manager and a factory that owns the
// sub-applications a test or a benchmark adds.
#include <string>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/runtime/apf_identifier_list.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"

namespace sdt_testing {

class Factory : public ApfSubAppFactory {
public:
    using ApfSubAppFactory::ApfSubAppFactory;
    void CreateSubApplications() override {}
};

class Application : public app_testing::DatabaseApplication {
public:
    explicit Application(bool over_peer) : DatabaseApplication(over_peer) {
        sub_app_factory_ = &factory;
        identifier_list_ = &identifiers;
        SetInterfaceManager(&interfaces);
    }
    ApfIdentifierList identifiers;
    Factory factory{this, &identifiers};
    quor::transport::ComInterfaceManager interfaces;
};

// A receive layer placed on an STM-16 line (Mapping 2, Standard 3),
// reserved, its configurations owned, joined to the test and mounted, so
// that its statistics offer their triggers.
inline void MountLayer(ApfTestApplication& layer, TestCaseHandler& handler, DbOwner& owner, const std::string& path) {
    layer.GetAppParam()->RegisterOwner(&owner);
    layer.GetAppParam()->SetReserved(true);
    layer.GetAppParam()->SetMapping(2);
    layer.GetAppParam()->SetStandard(3);
    for (DbObject* record : layer.GetConfigurationObjects())
        if (!record->GetOwner()) record->RegisterOwner(&owner);
    layer.JoinTestStructure(&handler);
    layer.Mount(path, 0);
}

}  // namespace sdt_testing
