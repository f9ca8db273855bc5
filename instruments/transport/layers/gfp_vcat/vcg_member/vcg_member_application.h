#pragma once
// What both directions' member applications are beside their description:
// the group application of their direction, whose injection record their
// own "VcatInjection" knows; the test's state given to that record at each
// join; and an unmount when they leave the test.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/apf_layer_application.h"

class VcgMemberApplication : public ApfLayerApplication<ApfTestApplication> {
public:
    VcgMemberApplication(const ApfIdentifier& identifier, const LayerDescription& layer, ApfSubApplication* group,
                         std::size_t injection_part);

    void CreateComObjects() override;
    void JoinTestStructure(TestCaseHandler* handler) override;
    void LeaveTestStructure() override;

    ApfSubApplication* GetGroup() const { return group_; }

private:
    ApfSubApplication* group_;
    const std::size_t injection_part_;
};
