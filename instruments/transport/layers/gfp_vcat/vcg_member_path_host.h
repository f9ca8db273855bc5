#pragma once
// What the high-order path hosts (receive "SdhHpRx_n", foreground transmit
// "SdhHpFGTx_n") do for the member of a concatenation group that their path
// carries: set the path's signal label (expected on receive, transmitted on
// transmit) for the group's client, take the member, whose number and
// sequence indicator go into the path trace, and let it go again. A host
// that does not implement this carries no member; the test tree then skips
// the call.
class ApfTestApplication;
class TestCaseHandler;

class VcgMemberPathHost {
public:
    // The label for the group's client `child` (null without one); nothing
    // while the handler's test is loaded from a file.
    virtual void SetVcgMemberSignalLabel(ApfTestApplication* child, TestCaseHandler* handler) = 0;
    virtual void AttachVcgMember(ApfTestApplication& member) = 0;
    virtual void DetachVcgMember() = 0;

protected:
    ~VcgMemberPathHost() = default;
};
