#pragma once
// What the physical interfaces share, driven by their row of the member
// table: the element per direction, the connector applications found by
// name, the child rules; mounting, per-direction save, description and
// restore; the children made with their relations, recovered reference
// and standard; and the destructor that undoes the mount.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "instruments/transport/test_model/tm_composite.h"

class ApfTestApplication;

// One child rule: the node type, the receive and transmit functionalities
// of its layer and the background type given with it.
struct TmConnectorRule {
    int node_type;
    std::uint32_t rx_functionality;
    std::uint32_t tx_functionality;
    int second_node_type;
};

// How one child type hangs below the connector: the child's applications
// below the connector's receiver, transmitter and second receiver (null:
// none), whether the section applications sit on each other below them,
// the handler's RecoveredReference (-1: not set) and its Standard.
struct TmConnectorChild {
    int node_type;
    const char* rx_child;
    const char* tx_child;
    const char* rx2_child;
    bool sections;
    int recovered_reference;
    int standard;
};

struct TmConnectorRow {
    int node_type;
    const char* rx_app;
    const char* tx_app;
    const char* rx2_app;  // null: no second receiver
    int standard;         // written into the connector applications
    int sdt_layer;        // the service disruption layer of the leaf-branch maps
    int dual_rx_child;    // the only child type in dual receive (-1: no restriction)
    std::span<const TmConnectorRule> rules;
    std::span<const TmConnectorChild> children;
};

class TmConnector : public TmComposite {
public:
    TmConnector(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmConnectorRow& row);
    ~TmConnector() override;

    void BuildDataPaths() override;
    DbIdentifier& GetElementName(int dir, bool second) override;
    void SaveContent(DbStream& stream, int dir, bool second) override;
    void WriteDescriptionContent(DbStream& stream, int dir, bool second) override;
    void RestoreContent(DbStream& stream, int dir, bool second) override;
    void Mount() override;
    bool IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) override;
    TmComponent* CreateChild(TmLayerInfo& info) override;
    bool CanModifyChildren() override;

    const TmConnectorRow& GetRow() const { return row_; }

private:
    // One connector application with its element and the path it is mounted at.
    struct Slot {
        const char* name;
        int direction;
        bool second;
        DbIdentifier element;
        ApfTestApplication* app = nullptr;
        bool mounted = false;
    };

    Slot* SlotFor(int dir, bool second);
    const std::string& PathOf(const Slot& slot) const;
    void MountSlot(Slot& slot);
    void Release(Slot& slot);
    void Couple();
    void GiveRelations(TmComponent& child, const TmConnectorChild& how) const;
    template <class Hook>
    void ForDirection(DbStream& stream, int dir, bool second, Hook hook);

    const TmConnectorRow& row_;
    std::vector<Slot> slots_;  // receiver, transmitter, second receiver
};
