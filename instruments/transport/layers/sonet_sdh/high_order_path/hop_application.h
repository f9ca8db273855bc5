#pragma once
// What the high-order path hosts share beside their descriptions: the
// signal label set through the controller of part `LabelPart`, and the
// member of a concatenation group that the path carries, whose number and
// sequence indicator the path traces follow through the controller of the
// "Injection" part.
#include <cstdint>

#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member_path_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/hop_labels.h"

// The member's injection record "VcatInjection" and its group's number (0
// for a member without its parameters); null when it has none.
DbObject* VcgMemberInjection(ApfTestApplication& member);
int VcgNumberOf(ApfTestApplication& member);
// Whether `handler` is loading the test from a file (test state 8).
bool IsTestLoadingFromFile(TestCaseHandler* handler);

template <class Base, class Labels, std::uint8_t LabelPart, class TraceControl>
class HopApplication : public ApfLayerApplication<Base>, public VcgMemberPathHost {
public:
    static constexpr std::uint8_t kTracePart = 0;

    HopApplication(const ApfIdentifier& identifier, const LayerDescription& layer)
        : ApfLayerApplication<Base>(identifier, layer) {}

    // The first member stays the trace source until it is detached.
    void AttachVcgMember(ApfTestApplication& member) override {
        DbAccessKey key(&this->GetDbManager());
        Traces().AttachTraceSource(VcgMemberInjection(member), VcgNumberOf(member));
    }
    // Nothing once the controllers are gone: the tree lets its members go
    // after the hosts' controllers are destroyed.
    void DetachVcgMember() override {
        DbAccessKey key(&this->GetDbManager());
        if (this->Controls().At(kTracePart)) Traces().DetachTraceSource();
    }
    // By the group's payload; nothing while `handler` loads the test.
    void SetVcgMemberSignalLabel(ApfTestApplication* payload, TestCaseHandler* handler) {
        DbAccessKey key(&this->GetDbManager());
        if (!IsTestLoadingFromFile(handler)) SetPathSignalLabel(HopMemberLabel(payload));
    }
    void SetPathSignalLabel(std::uint8_t label) {
        this->template GetController<Labels>(LabelPart).SetPathSignalLabel(label);
    }
    std::uint8_t GetStandard() const { return this->GetAppParam()->GetStandard(); }

protected:
    auto& Traces() const { return this->template GetController<TraceControl>(kTracePart); }
};
