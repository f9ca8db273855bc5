#pragma once
// What the group hosts ("VcgRx", "VcgTx") do when the test tree places a
// member: set the signal label of the member's high-order path from the
// group's payload. A host that does not implement this sets none; the test
// tree then skips the call.
class ApfTestApplication;
class TestCaseHandler;

class VcgGroupHost {
public:
    virtual void SetMemberSignalLabel(ApfTestApplication& path, TestCaseHandler* handler) = 0;

protected:
    ~VcgGroupHost() = default;
};
