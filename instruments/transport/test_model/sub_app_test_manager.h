#pragma once
// The sub-application "TestManager": it owns the test tree, from its
// database phase to the end of it, and gives the handler the test node.
#include <memory>

#include "instruments/transport/application/apf_sub_application.h"
#include "instruments/transport/test_model/tm_test_services.h"

class TmComposite;
class TmRoot;
class TmTest;

class SubAppTestManager : public ApfSubApplication, public TmTestManagerServices {
public:
    explicit SubAppTestManager(const ApfIdentifier& identifier);
    ~SubAppTestManager() override;

    void CreateDbObjects() override;
    void CreateControllers() override;
    void Activate() override;
    void DestroyDbObjects() override;
    void DestroyControllers() override;

    TmRoot* GetRootNode() const { return root_.get(); }
    TmComposite* GetTestNodeComposite() const { return test_node_; }
    TmTestServices* GetTestNode() override;

private:
    TmTest* Test() const;

    std::unique_ptr<TmRoot> root_;
    TmComposite* test_node_ = nullptr;
};
