#pragma once
// The user pattern of the test ("UserPtrn_1"): it knows the test case
// handler that runs the test, which the test node gives it.
#include "instruments/transport/framework/application/apf_sub_application.h"

class TestCaseHandler;

class SubAppUserPatternHost : public ApfSubApplication {
public:
    explicit SubAppUserPatternHost(const ApfIdentifier& identifier) : ApfSubApplication(identifier) {}

    void SetTestCaseHandler(TestCaseHandler* handler) { test_case_handler_ = handler; }
    TestCaseHandler* GetTestCaseHandler() const { return test_case_handler_; }

private:
    TestCaseHandler* test_case_handler_ = nullptr;
};
