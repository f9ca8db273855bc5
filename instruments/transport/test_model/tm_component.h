#pragma once
// Every node of the test tree: its layer information, the element name it
// is saved under and its data paths are built from, where it hangs, and the
// operations a node class overrides. A node's changes answer TmResult
// codes; the tree throws only for broken invariants.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/database/db_identifier.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/runtime/subject.h"
#include "instruments/transport/test_model/tm_child_allowed.h"
#include "instruments/transport/test_model/tm_child_layer_availability.h"
#include "instruments/transport/test_model/tm_layer_info.h"
#include "instruments/transport/test_model/tm_result.h"
#include "instruments/transport/test_model/tm_test_app_relation.h"

class Argument;
class DbAppParamBase;
class DbManager;
class DbStream;
class DbTestStructureContainer;
class SubAppModInvHost;
class TmRoot;
class TmTest;

class TmComponent : public Subject, public DbOwner {
public:
    TmComponent(TmComponent* parent, const TmLayerInfo& info, TmTest* test);
    ~TmComponent() override;

    virtual void GetAvailableChildren(std::list<TmChildLayerAvailability>& out, int dir);
    virtual void GetActiveChildren(std::list<TmComponent*>& out, int dir);
    virtual TmComponent* GetParent() { return parent_; }
    virtual int AddChild(TmLayerInfo info, TmComponent** created);
    virtual int RemoveChild(TmLayerInfo info);
    virtual int ModifyPosition(TmPosition) { return TmNotSupported; }
    virtual int SetTestMode(int) { return TmNotSupported; }
    virtual int GetTestMode() { return layer_info_.GetTestMode(); }
    virtual int GetAvailableTestModes(std::list<int>&) { return TmNotSupported; }
    virtual int Save(DbStream& stream, int dir, bool second);
    virtual int Restore(DbStream& stream, int dir, bool second);
    virtual int WriteDescription(DbStream& stream, int dir, bool second);
    virtual int SetMountState(int) { return TmNotSupported; }
    // Takes the event; only the test posts one.
    virtual int PostEvent(Argument* event);
    const TmLayerInfo& GetLayerInfo() const { return layer_info_; }
    TmLayerInfo& GetLayerInfo() { return layer_info_; }
    virtual void CompleteTree() {}
    virtual void MountTest() {}
    virtual void UnmountTest() {}
    virtual int SetTextHook(std::string) { return 1; }
    virtual void Mount() {}
    virtual void OnAdded() {}
    virtual TmTest* GetTest() { return test_; }
    virtual int GetChildTimeslot(int, const TmPosition&) { return -1; }
    // Resets the parameters, takes them as this node's and writes the
    // node's placement; sends them when `update`.
    virtual void ConfigureTestApplication(int mapping, int direction, const std::string& layerName,
                                          const std::string& dataPath, int standard, DbAppParamBase* param,
                                          bool update);
    virtual void SaveContent(DbStream& stream, int dir, bool second) = 0;
    virtual void WriteDescriptionContent(DbStream& stream, int dir, bool second) = 0;
    virtual void RestoreContent(DbStream& stream, int dir, bool second) = 0;
    virtual void BuildDataPaths();
    virtual void GetPositionLevels(std::vector<int>& out);
    virtual DbIdentifier& GetElementName(int dir, bool second);

    TmRoot* GetRoot() const { return root_; }
    DbManager* GetDbManager() const;
    // ExceptionRuntimeError outside a test.
    SubAppModInvHost* GetModInvApp();
    void RegisterDataPaths();
    void AddTestAppRelation(TmTestAppRelation* relation) { relations_.emplace_back(relation); }
    const std::vector<std::unique_ptr<TmTestAppRelation>>& GetTestAppRelations() const { return relations_; }
    // Adds the application's entry below its related parent's entry and
    // answers its number in the structure.
    std::uint16_t AddTestStructureEntry(DbTestStructureContainer* structure, const std::string& appName);
    // Each application's entry coupled to the next one's, the last to the
    // first; each is found again by its application, since an addition may
    // have moved the entries.
    void CoupleEntries(DbTestStructureContainer& structure, const std::vector<std::string>& appNames) const;

    // Held weakly by views: expires with the node.
    std::weak_ptr<void> GetLiveness() const { return liveness_; }

protected:
    // The root points to itself.
    void SetRoot(TmRoot* root) { root_ = root; }
    DbIdentifier& ElementName() { return element_name_; }
    // Frees what this node's construction reserved.
    void FreeFunctionalities();

private:
    using Content = void (TmComponent::*)(DbStream&, int, bool);
    // The element of that direction around what `content` writes.
    int Framed(DbStream& stream, int dir, bool second, Content content);
    void ReserveFunctionalities();

    TmRoot* root_ = nullptr;
    TmComponent* parent_;
    std::vector<std::unique_ptr<TmTestAppRelation>> relations_;
    TmLayerInfo layer_info_;
    DbIdentifier element_name_;
    TmTest* test_;
    std::vector<std::uint32_t> reserved_;
    std::shared_ptr<int> liveness_ = std::make_shared<int>(0);
};
