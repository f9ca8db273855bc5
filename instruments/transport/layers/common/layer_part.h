#pragma once
// A layer's records as one constexpr table: each part names its record,
// the list it joins, how it is made and whether it is a family: one
// record per value of one attribute. Records are made, registered and
// destroyed in table order; the role lists are filled in the layer's own
// order when it gives one.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "instruments/transport/layers/common/layer_com_object.h"
#include "instruments/transport/layers/common/layer_relation.h"

class DbAppParamBase;
class DbBaseStatistic;
class DbManager;
class DbObject;
class DbObjectIdentifier;
class DbSdtTriggers;
class LayerControl;
class LayerRecords;
class TestCaseHandler;
namespace quor::transport {
class ComInterfaceManager;
}

// `Unlisted`: a record the layer keeps for itself, in none of the lists.
enum class LayerRole : std::uint8_t { Configuration, CoupledConfiguration, Injection, Statistic, Unlisted };

// The records a family may hold at most.
inline constexpr int kLayerFamilySize = 48;

// A family of records keyed by one attribute: its values are either named
// (`values`) or the decimal numbers 1 to `count`. Either all of them take
// part, or (`active`) only the first ones the application counts at each
// operation (the timeslots its line carries). A second attribute
// (`inner_attribute`) keys one record per pair of values, its own values
// changing fastest: a standard's near end, then its far end.
struct LayerFamily {
    const char* attribute = nullptr;
    std::span<const char* const> values = {};
    std::uint16_t count = 0;
    bool active = false;
    const char* inner_attribute = nullptr;
    std::span<const char* const> inner_values = {};

    constexpr bool IsFamily() const { return attribute != nullptr; }
    constexpr std::size_t Inner() const { return inner_attribute ? inner_values.size() : 1; }
    constexpr std::size_t Size() const { return !IsFamily() ? 1 : (values.empty() ? count : values.size()) * Inner(); }
};
// One record per STS-1 timeslot, "timeslot" = 1 to 48, those of the line taking part.
inline constexpr LayerFamily kTimeslots{.attribute = "timeslot", .count = kLayerFamilySize, .active = true};
// The attribute's value of a family's record, and the second attribute's.
std::string LayerFamilyValue(const LayerFamily& family, std::size_t instance);
std::string LayerFamilyInnerValue(const LayerFamily& family, std::size_t instance);

// What a controller is made over: the layer's records, its parameters,
// for a receiver its service-disruption triggers, and 1 for the second
// receiver of a dual pair.
struct LayerContext {
    const LayerRecords& records;
    DbAppParamBase& parameters;
    DbSdtTriggers* triggers;
    std::uint32_t second_receiver = 0;
};
// The controller of one record of a part (`instance`: the timeslot's index).
using MakeLayerControl = std::unique_ptr<LayerControl> (*)(const LayerContext&, std::size_t part,
                                                           std::size_t instance);

// What a composite part is given for its controllers and COM objects: the
// interface manager (null before the COM objects), the layer's parameters,
// its "Configuration" record or null, and 1 for the second receiver of a
// dual pair.
struct LayerComContext {
    quor::transport::ComInterfaceManager* interfaces;
    DbAppParamBase& parameters;
    DbObject* configuration;
    std::uint32_t second_receiver;
};

// A part another component makes and owns for the layer: its statistics
// follow the layer's own, and each hook runs after the layer's.
class LayerComposite {
public:
    virtual ~LayerComposite() = default;
    virtual const std::vector<DbBaseStatistic*>& GetDbObjects() const = 0;
    virtual void CreateComObjects(const LayerComContext&) {}
    virtual void DestroyComObjects() {}
    virtual void CreateControllers(const LayerComContext&) {}
    virtual void DestroyControllers() {}
    virtual void Attach(TestCaseHandler*) {}
    virtual void Detach() {}
    // Resets the records and enters the COM objects under the mount path.
    virtual void Register(const std::string&) {}
    virtual void Unregister(const std::string&) {}
};
using MakeLayerComposite = std::unique_ptr<LayerComposite> (*)(const std::string& owner, DbManager& manager);

struct LayerPart {
    const char* name;
    LayerRole role;
    std::unique_ptr<DbObject> (*make)(const DbObjectIdentifier&);
    LayerFamily family = {};
    MakeLayerControl make_control = nullptr;
    // The record's COM object (MakeLayerComOf<Class>), or none.
    MakeLayerCom make_com = nullptr;
};

// A step of an operation's order: a part's index, the base application's
// own step, or the composite part's (required of a layer with a composite
// in each order that takes it, left out at will by a layer without one).
inline constexpr std::uint8_t kLayerBaseStep = 0xF0;
inline constexpr std::uint8_t kLayerCompositeStep = 0xF1;
// The order of each operation; an empty one is table order, with the base
// application's step first at join and last elsewhere, and the composite
// part's after the parts (before them at leave). `reset` holds parts only:
// a mount resets the controllers in its order, then enters (registers) the
// COM objects in `enter`'s; an unmount removes (unregisters) them in
// `remove`'s. `create` and `destroy` hold parts only: the records are made
// and registered with the database, and unregistered and deleted, in
// their orders. `controllers` holds the parts and the composite's step
// (no base step): the controllers are made in its order, and deleted in
// it too.
struct LayerOrders {
    std::span<const std::uint8_t> join = {};
    std::span<const std::uint8_t> leave = {};
    std::span<const std::uint8_t> reset = {};
    std::span<const std::uint8_t> enter = {};
    std::span<const std::uint8_t> remove = {};
    std::span<const std::uint8_t> create = {};
    std::span<const std::uint8_t> controllers = {};
    std::span<const std::uint8_t> destroy = {};
};

struct LayerDescription {
    std::span<const LayerPart> parts;
    // Part indices in the order their records join the role lists; empty
    // for table order.
    std::span<const std::uint8_t> role_order = {};
    MakeLayerComposite composite = nullptr;
    LayerOrders orders = {};
    // What the layer does when it is related to other applications.
    std::span<const LayerRelation> relations = {};
};

// Whether a part's record takes part when the application counts `count`.
inline bool LayerInUse(const LayerPart& part, std::size_t instance, std::uint32_t count) {
    return !part.family.active || instance < count;
}

template <class Record>
std::unique_ptr<DbObject> MakeLayerRecord(const DbObjectIdentifier& identifier) {
    return std::make_unique<Record>(identifier);
}

namespace layer_detail {
// Whether an order may hold a step besides the parts', and whether it must.
enum class Step : std::uint8_t { Refused, Optional, Required };
// Empty, or each part once, each step it must hold once and each step it
// may hold at most once.
consteval bool CheckOrder(std::span<const std::uint8_t> order, std::size_t parts, Step base, Step composite) {
    if (order.empty()) return true;
    std::size_t listed = 0;
    bool has_base = false, has_composite = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (order[i] == order[j]) return false;
        if (order[i] == kLayerBaseStep) has_base = true;
        else if (order[i] == kLayerCompositeStep) has_composite = true;
        else if (order[i] < parts) ++listed;
        else return false;
    }
    const auto fits = [](Step step, bool held) {
        return step == Step::Required ? held : step == Step::Optional || !held;
    };
    return listed == parts && fits(base, has_base) && fits(composite, has_composite);
}
// Whether a description names a composite. Under GCC's null sanitizers a
// function's address compared with null is no constant expression; only a
// pointer that is not null makes it so, and then the answer is yes.
consteval bool HasComposite(MakeLayerComposite make) {
    return __builtin_constant_p(make == nullptr) ? make != nullptr : true;
}
}  // namespace layer_detail

// Each order names each part once; a family holds between 1 and
// kLayerFamilySize records; each relation names its hook.
consteval bool CheckLayerParts(const LayerDescription& layer) {
    for (const LayerPart& part : layer.parts)
        if (part.family.IsFamily() && (part.family.Size() == 0 || part.family.Size() > kLayerFamilySize)) return false;
    for (const LayerRelation& relation : layer.relations)
        if (!relation.hook) return false;
    const std::size_t parts = layer.parts.size();
    const LayerOrders& o = layer.orders;
    using layer_detail::CheckOrder;
    using layer_detail::Step;
    // Only a layer with a composite part must place its step; a layer
    // without one may name the step, which then does nothing.
    const Step composite = layer_detail::HasComposite(layer.composite) ? Step::Required : Step::Optional;
    for (const auto order : {layer.role_order, o.reset, o.create, o.destroy})
        if (!CheckOrder(order, parts, Step::Refused, Step::Refused)) return false;
    for (const auto order : {o.join, o.leave, o.enter, o.remove})
        if (!CheckOrder(order, parts, Step::Required, composite)) return false;
    return CheckOrder(o.controllers, parts, Step::Refused, composite);
}
