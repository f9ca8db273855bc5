#pragma once
// The test node: it owns the test case handler and the user pattern
// application, keeps the test mode, takes one physical interface at a
// time, mounts and clears the tree through the handler's test structure,
// and saves and restores the configured test. It is what the handler
// knows of the tree.
#include <list>
#include <string>

#include "instruments/transport/database/db_object_identifier.h"
#include "instruments/transport/test_model/tm_composite.h"
#include "instruments/transport/test_model/tm_test_services.h"

class ApfSubApplication;
class TestCaseHandler;

class TmTest : public TmComposite, public TmTestServices {
public:
    TmTest(TmComponent* parent, const TmLayerInfo& info);
    ~TmTest() override;

    int RemoveChild(TmLayerInfo info) override;
    int SetTestMode(int mode) override;
    int GetAvailableTestModes(std::list<int>& out) override;
    int SetMountState(int request) override;
    int PostEvent(Argument* event) override;
    void CompleteTree() override;
    void MountTest() override;
    void UnmountTest() override;
    void Mount() override;
    void SaveContent(DbStream& stream, int dir, bool second) override;
    void WriteDescriptionContent(DbStream& stream, int dir, bool second) override;
    void RestoreContent(DbStream& stream, int dir, bool second) override;
    bool IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) override;
    TmComponent* CreateChild(TmLayerInfo& info) override;
    bool CanModifyChildren() override;

    TestCaseHandler* GetTestCaseHandler() const { return test_case_handler_; }
    ApfSubApplication* GetUserPattern() const { return user_pattern_; }
    const std::string& GetTestCaseHandlerName() const { return test_case_handler_name_; }
    // The handler's test state, refreshed from its owner.
    int GetTestState() const;
    bool IsDualReceiveSupported();
    // Every interface removed, the mode back to coupled, Mount 1.
    void ClearTree();
    // Every interface removed, nothing else written.
    void RemoveInterfaces();
    void SetMountable(bool mountable);
    void SetTestModeModifiable(bool modifiable);
    void SetRecoveredReference(int reference);
    void SetStandard(int standard);

    // What the handler asks, under the names it knows.
    int HandleTestRequest(int request) override { return SetMountState(request); }
    int GetNodeType() override { return GetTestMode(); }
    DbManager* GetDbManager() override { return TmComponent::GetDbManager(); }
    Subject& GetSubject() override { return *this; }
    using TmComponent::Restore;
    using TmComponent::Save;
    using TmComponent::WriteDescription;
    int Save(DbStream& stream, int level, int flag) override;
    int Restore(DbStream& stream, int level, int flag) override;
    int WriteDescription(DbStream& stream, int level, int flag) override;
    HRESULT CreateNodeConfiguration(const std::string* key, ITestTreeNodeConfiguration** view) override;
    HRESULT CreateDataPathList(const std::vector<TmDataPathType>& paths, ITestTreeNodeDataPathList** list) override;

private:
    bool StateIn(std::initializer_list<int> states) const;
    void SetMount(unsigned char mount);
    template <class Pass>
    void ForEachPass(Pass pass);
    void NotifyParameter();

    TestCaseHandler* test_case_handler_ = nullptr;
    ApfSubApplication* user_pattern_ = nullptr;
    std::string test_case_handler_name_ = "TestCaseHandler";
    // The handler's state record's key, made once: the handler and its
    // name stay for the node's life.
    DbObjectIdentifier state_key_;
};
