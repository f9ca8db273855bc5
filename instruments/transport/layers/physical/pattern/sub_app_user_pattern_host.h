#pragma once
// The user patterns of the test ("UserPtrn_1", 101): their record, saved
// and reported with the test; its COM object under the fixed key
// "/Pirrow/Test[@id='1']/UserPattern" from CreateComObjects to
// DestroyComObjects; and, once the test node has given it the test case
// handler, the processor that clears them when the test tree is cleared.
#include <memory>

#include "instruments/transport/application/apf_sub_application.h"
#include "instruments/transport/layers/common/layer_com_object.h"

class DbUserPatternConfiguration;
class ProcessorUserPatternConfiguration;
class TestCaseHandler;

class SubAppUserPatternHost final : public ApfSubApplication {
public:
    static constexpr const char* kKey = "/Pirrow/Test[@id='1']/UserPattern";

    explicit SubAppUserPatternHost(const ApfIdentifier& identifier = ApfIdentifier("UserPtrn_1", 101));
    ~SubAppUserPatternHost() override;

    void CreateDbObjects() override;
    void DestroyDbObjects() override;
    // The processor, only once a test case handler is known.
    void CreateControllers() override;
    void DestroyControllers() override;
    void CreateComObjects() override;
    // The key removed when it is still this object's; the object unbound,
    // so that a client still holding it is answered E_POINTER.
    void DestroyComObjects() override;

    void SetTestCaseHandler(TestCaseHandler* handler) { test_case_handler_ = handler; }
    TestCaseHandler* GetTestCaseHandler() const { return test_case_handler_; }
    DbUserPatternConfiguration* GetConfiguration() const { return configuration_.get(); }

private:
    TestCaseHandler* test_case_handler_ = nullptr;
    std::unique_ptr<DbUserPatternConfiguration> configuration_;
    std::unique_ptr<ProcessorUserPatternConfiguration> processor_;
    LayerComObject com_;
};
