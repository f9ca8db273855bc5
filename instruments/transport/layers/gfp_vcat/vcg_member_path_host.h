#pragma once
// What the high-order path hosts (receive "SdhHpRx_n", foreground transmit
// "SdhHpFGTx_n") do for the member of a concatenation group that their path
// carries: take the member, whose number and sequence indicator go into the
// path trace, and let it go again. A host that does not implement this
// carries no member; the test tree then skips the call.
class ApfTestApplication;

class VcgMemberPathHost {
public:
    virtual void AttachVcgMember(ApfTestApplication& member) = 0;
    virtual void DetachVcgMember() = 0;

protected:
    ~VcgMemberPathHost() = default;
};
