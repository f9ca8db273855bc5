#pragma once
// The transport module's application in demo mode, with all its units, in
// a fresh machine root: the tree as "TestManager" built it, and what the
// tests read of the handler's records.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"
#include "instruments/transport/link/tests/link_fixture.h"
#include "instruments/transport/server/host/application_zq90_host.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_model/com_test_tree_interface_manager.h"
#include "instruments/transport/test_model/sub_app_test_manager.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_test.h"

namespace tree_testing {

class TmTreeTest : public ::testing::Test {
protected:
    TmTreeTest() {
        host = std::make_unique<ApplicationZq90Host>();
        host->SetVelmWrapper(&client);
        host->SetDemoMode(true);
        host->Initialize();
        manager = dynamic_cast<SubAppTestManager*>(Find("TestManager"));
        handler = dynamic_cast<TestCaseHandlerHost*>(Find("TestCaseHandler"));
        inventory = dynamic_cast<SubAppModInvHost*>(Find("ModInv"));
        held_.emplace(&Db());
    }
    ~TmTreeTest() override {
        held_.reset();
        host->Shutdown();
    }
    // The test's thread drives the nodes as a client's call does, under the
    // database key, which it holds for the test's length; a test whose other
    // threads reach the tree lets it go and takes it per call.
    void LetKeyGo() { held_.reset(); }

    ApfSubApplication* Find(const std::string& name) const {
        return host->GetSubAppFactory()->Find(ApfIdentifier(name, 0xFF, 0));
    }
    ApfTestApplication& App(const std::string& name) const { return dynamic_cast<ApfTestApplication&>(*Find(name)); }
    TmRoot& Root() const { return *manager->GetRootNode(); }
    TmTest& Test() const { return dynamic_cast<TmTest&>(*manager->GetTestNodeComposite()); }
    DbManager& Db() const { return *host->GetDbManager(); }
    int State() const { return handler->GetTestState()->GetTestState(); }
    // Sets the handler's state as its processor would have.
    void SetState(unsigned char state) const {
        handler->GetTestState()->TestState().Set(state);
    }

    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& entry : Root().GetInterfaceManager()->GetEntries()) keys.push_back(entry.first);
        return keys;
    }
    // Mounts or unmounts the test under the database key, as the tree's
    // clients do: the message task reaches the same records.
    int SetMountState(int state) const {
        DbAccessKey key(&Db());
        return Test().SetMountState(state);
    }
    // An interface of that type under the test, in both directions.
    TmComponent* AddInterface(int type, int* result = nullptr) const {
        DbAccessKey key(&Db());
        TmComponent* made = nullptr;
        const int answer = Test().AddChild(TmLayerInfo(type), &made);
        if (result) *result = answer;
        return made;
    }
    const DbTestStructureContainer& Structure() const {
        return handler->GetStructure()->GetTestStructureValue();
    }
    std::uint8_t Number(const std::string& app) const { return Root().GetAppNumber(app); }
    // The structure's entry of that application, if any.
    const DbTestStructureContainer::TestStructElement* Entry(const std::string& app) const {
        for (const auto& element : Structure().GetElements())
            if (element.AppId == Number(app)) return &element;
        return nullptr;
    }
    // A member's value by its name.
    template <class T>
    static T MemberOf(const DbObject& object, const char* name) {
        const auto* member = dynamic_cast<const DbData<T>*>(object.FindMember(DbDataIdentifier(name)));
        EXPECT_NE(member, nullptr) << name;
        return member ? member->GetValue() : T{};
    }

    link_testing::TemporaryRoot machine_root;
    VelmWrapperStub client;
    std::unique_ptr<ApplicationZq90Host> host;
    SubAppTestManager* manager = nullptr;
    TestCaseHandlerHost* handler = nullptr;
    SubAppModInvHost* inventory = nullptr;

private:
    std::optional<DbAccessKey> held_;
};

}  // namespace tree_testing
