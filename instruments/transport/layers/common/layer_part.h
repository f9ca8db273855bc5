#pragma once
// A layer's records as one constexpr table: each part names its record,
// the list it joins, how it is made and whether it is a family of one
// record per timeslot. Records are made, registered and destroyed in
// table order; the role lists are filled in the layer's own order when it
// gives one.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "instruments/transport/layers/common/layer_com_object.h"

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

enum class LayerRole : std::uint8_t { Configuration, CoupledConfiguration, Injection, Statistic };

// The records of a family, with the attribute "timeslot" = 1 to 48.
inline constexpr int kLayerFamilySize = 48;

// What a controller is made over: the layer's records, its parameters and,
// for a receiver, its service-disruption triggers.
struct LayerContext {
    const LayerRecords& records;
    DbAppParamBase& parameters;
    DbSdtTriggers* triggers;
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

// A part another component makes and owns for the layer (the error
// performance records with their controllers and COM objects): its
// statistics follow the layer's own, and each hook runs after the layer's.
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
    bool family = false;
    MakeLayerControl make_control = nullptr;
    // The record's COM object (MakeLayerComOf<Class>), or none.
    MakeLayerCom make_com = nullptr;
};

struct LayerDescription {
    std::span<const LayerPart> parts;
    // Part indices in the order their records join the role lists; empty
    // for table order.
    std::span<const std::uint8_t> role_order = {};
    MakeLayerComposite composite = nullptr;
};

template <class Record>
std::unique_ptr<DbObject> MakeLayerRecord(const DbObjectIdentifier& identifier) {
    return std::make_unique<Record>(identifier);
}

// Each part's index names a part, and each part is listed once.
consteval bool CheckLayerParts(const LayerDescription& layer) {
    if (layer.role_order.empty()) return true;
    if (layer.role_order.size() != layer.parts.size()) return false;
    for (std::size_t i = 0; i < layer.role_order.size(); ++i) {
        if (layer.role_order[i] >= layer.parts.size()) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (layer.role_order[i] == layer.role_order[j]) return false;
    }
    return true;
}
