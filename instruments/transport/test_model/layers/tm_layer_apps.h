#pragma once
// What every layer family does with its test applications: finds them by
// name, writes a node's placement into their parameters, enters them into
// the test structure below their related parents, mounts them at the
// node's paths, couples their entries, and on release undoes exactly what
// was done: the entries it made, the parameters it owns, the mounts it
// made. Besides, the rule, attribute and child tables of the rows applied
// to a node.
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "instruments/transport/test_model/layers/tm_layer_row.h"
#include "instruments/transport/test_model/tm_composite.h"
#include "instruments/transport/test_model/tm_leaf.h"

class ApfSubApplication;
class ApfTestApplication;
class DbAppParamBase;
class DbObject;
class DbIdentifier;
class DbStream;
class DbTestLeafBranchStructure;
class DbTestStructure;
class DbTestStructureContainer;
class TmComponent;
class TmComposite;
class TmLayerInfo;
class TmPosition;

class TmLayerApps {
public:
    struct Slot {
        std::string name;
        int dir;  // TmRx or TmTx
        ApfTestApplication* app = nullptr;
        bool entered = false;
        bool mounted = false;
        std::vector<DbObject*> claimed;  // injection records this node took
    };

    explicit TmLayerApps(TmComponent& node) : node_(node) {}
    TmLayerApps(const TmLayerApps&) = delete;
    TmLayerApps& operator=(const TmLayerApps&) = delete;

    // ExceptionRuntimeError "Could not find application" when the factory
    // lacks it.
    Slot& Add(const std::string& name, int dir);
    static ApfTestApplication* Find(TmComponent& node, const std::string& name, bool required = true);

    // Placement written (direction number 2 receive, 1 transmit); sent when
    // `update`.
    void Configure(Slot& slot, int mapping, const std::string& layerName, const std::string& path, int standard,
                   bool update = true);
    // The entry below its related parent; a second call finds the first.
    void Enter(Slot& slot);
    void MountAt(Slot& slot, const std::string& path);
    // Configure, Enter and MountAt.
    void Place(Slot& slot, int mapping, const std::string& layerName, const std::string& path, int standard);
    // Each entered slot's entry coupled to the next one's, the last to the first.
    void Couple(std::initializer_list<const Slot*> ring);
    // The test structure sent.
    void Send();
    // The entries this node made removed and the structure sent; then each
    // parameter object it owns reset and disowned, each mount undone.
    void ReleaseAll();
    // The first half of ReleaseAll.
    void RemoveEntries();
    // The second half.
    void ReleaseParameters();
    // Only the parameters and the mount of one slot.
    void Release(Slot& slot);

    DbTestStructure& Structure() const;
    DbTestStructureContainer& Entries() const;
    DbTestLeafBranchStructure& Leaves() const;
    // Save, Restore or Report of the slot's application.
    static void Run(const Slot& slot, void (ApfSubApplication::*hook)(DbStream&), DbStream& stream);

private:
    TmComponent& node_;
    std::deque<Slot> slots_;
};

using TmAppHook = void (ApfSubApplication::*)(DbStream&);

class ApfSubApplication;

// A layer node's save, description and restore: its applications of that
// pass first (ForApps), then, for a node with children, the children's.
template <class Base>
class TmLayerNode : public Base {
public:
    using Base::Base;
    void SaveContent(DbStream& stream, int dir, bool second) override { Pass(stream, dir, second, Save()); }
    void WriteDescriptionContent(DbStream& stream, int dir, bool second) override {
        Pass(stream, dir, second, Report());
    }
    void RestoreContent(DbStream& stream, int dir, bool second) override { Pass(stream, dir, second, Read()); }

protected:
    virtual void ForApps(DbStream& stream, int dir, bool second, TmAppHook hook) = 0;

private:
    enum class Kind { Save, Report, Restore };
    static constexpr Kind Save() { return Kind::Save; }
    static constexpr Kind Report() { return Kind::Report; }
    static constexpr Kind Read() { return Kind::Restore; }
    void Pass(DbStream& stream, int dir, bool second, Kind kind);
};

extern template class TmLayerNode<TmComposite>;
extern template class TmLayerNode<TmLeaf>;

// The row's rules appended to the node's.
void TmAddLayerRules(TmComposite& node, std::span<const TmLayerRule> rules);
// The first rule of that type, or null.
const TmLayerRule* TmFindLayerRule(std::span<const TmLayerRule> rules, int nodeType);
// The attributes of the row that match the parent's and the own type.
void TmAddLayerAttributes(DbIdentifier& element, std::span<const TmLayerAttributes> table, int parentType,
                          const TmPosition& position);
// The child of the row's table through the interfaces' maker table, with
// its relations; `prepare` runs before its Mount. Null when the row makes
// no child of that type.
TmComponent* TmMakeLayerChild(TmComposite& parent, TmLayerInfo& info, std::span<const TmLayerChild> children,
                              const std::function<void(TmComponent&)>& prepare = {});
// The node's first path of that direction; ExceptionUnexpectedFailure
// when it has none.
const std::string& TmPathOf(const TmComponent& node, int dir, int n = 1);
