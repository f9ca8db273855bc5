#pragma once
// A node with children: the rules that say which node types may be added,
// where, and with which module functionalities; adding, removing, listing
// the children that may be added; saving and restoring the children.
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "instruments/transport/test_model/tm_component.h"

class TmComposite : public TmComponent {
public:
    using TmComponent::TmComponent;
    // The concrete class has deleted the children (DeleteChildren).
    ~TmComposite() override;

    void GetAvailableChildren(std::list<TmChildLayerAvailability>& out, int dir) override;
    void GetActiveChildren(std::list<TmComponent*>& out, int dir) override;
    int AddChild(TmLayerInfo info, TmComponent** created) override;
    int RemoveChild(TmLayerInfo info) override;
    void CompleteTree() override;
    void SaveContent(DbStream& stream, int dir, bool second) override;
    void WriteDescriptionContent(DbStream& stream, int dir, bool second) override;
    void RestoreContent(DbStream& stream, int dir, bool second) override;

    virtual void DeleteChildren();
    virtual bool OrderChildForSave(TmComponent*, std::map<int, TmComponent*>&) { return false; }
    virtual bool IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType);
    virtual void EvaluatePosition(bool checkTaken, TmChildLayerAvailability& availability, const TmPosition& position,
                                  int ruleFlag, const std::list<TmComponent*>& active);
    virtual void ComputeAvailablePositions(bool checkTaken, const TmChildAllowed& rule,
                                           TmChildLayerAvailability& availability,
                                           const std::list<TmComponent*>& active);
    // Null when this node cannot make a child of that type.
    virtual TmComponent* CreateChild(TmLayerInfo& info) = 0;
    virtual bool CanModifyChildren() { return true; }

    void AddChildRule(TmChildAllowed* rule) { rules_.emplace_back(rule); }
    const std::vector<std::unique_ptr<TmChildAllowed>>& GetChildRules() const { return rules_; }
    void RemoveAllChildren();

protected:
    // Deletes the child and tells the test, whatever the test state.
    void Remove(TmComponent* child);

private:
    // Fills what the rule offers; false when it offers nothing.
    bool IsOffered(const TmChildAllowed& rule, const std::list<TmComponent*>& active,
                   TmChildLayerAvailability& availability);
    // `only`: the one free position of interest, when not all of them.
    std::optional<TmChildLayerAvailability> OfferFor(int nodeType, const TmPosition* only = nullptr);
    const TmChildAllowed* FindRule(int nodeType) const;
    TmComponent* FindActiveChild(const TmLayerInfo& info, int dir);
    void PostChange(std::int32_t kind, const TmLayerInfo& info);

    std::list<TmComponent*> children_;
    std::vector<std::unique_ptr<TmChildAllowed>> rules_;
};
