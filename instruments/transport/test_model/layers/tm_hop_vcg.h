#pragma once
// The virtual concatenation group of a line: the group applications and
// the background transmitter, the group's payload while it has members,
// and the members' joining and leaving. It registers itself with its line
// and owns the background transmitter's entry.
#include <span>
#include <string>

#include "instruments/transport/test_model/layers/tm_layer_apps.h"
#include "instruments/transport/test_model/layers/tm_layer_row.h"
#include "instruments/transport/test_model/tm_composite.h"

class TmRsMs;

struct TmHopVcgRow {
    const char* class_name;
    std::span<const TmLayerKind> kinds;
    std::span<const TmLayerRule> rules;
    std::span<const TmLayerChild> children;
};

class TmHopVcg : public TmLayerNode<TmComposite> {
public:
    static std::span<const TmHopVcgRow> Rows();

    TmHopVcg(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmHopVcgRow& row);
    ~TmHopVcg() override;

    void CompleteTree() override;
    void Mount() override;
    bool IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) override;
    TmComponent* CreateChild(TmLayerInfo& info) override;
    virtual void ConfigureVcgApplication(int mapping, int direction, const std::string& layerName,
                                         const std::string& dataPath, int standard, DbAppParamBase* param);

    // A member's applications join or leave the group of that direction.
    void AddMemberRx(ApfTestApplication& member, ApfTestApplication& path) { AddMember(*rx_, member, path); }
    void AddMemberTx(ApfTestApplication& member, ApfTestApplication& path) { AddMember(*tx_, member, path); }
    void RemoveMemberRx(ApfTestApplication& member, ApfTestApplication& path) { RemoveMember(*rx_, member, path); }
    void RemoveMemberTx(ApfTestApplication& member, ApfTestApplication& path) { RemoveMember(*tx_, member, path); }
    bool HasMembers() const;

private:
    void ForApps(DbStream& stream, int dir, bool second, TmAppHook hook) override;
    void AddMember(TmLayerApps::Slot& group, ApfTestApplication& member, ApfTestApplication& path);
    void RemoveMember(TmLayerApps::Slot& group, ApfTestApplication& member, ApfTestApplication& path);

    const TmHopVcgRow& row_;
    TmLayerApps apps_{*this};
    TmLayerApps::Slot* rx_;
    TmLayerApps::Slot* tx_;
    TmLayerApps::Slot* bg_;
    TmRsMs* line_;
    bool traced_label_ = false;
    bool traced_attach_ = false;
};
