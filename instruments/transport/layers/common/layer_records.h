#pragma once
// The records of one layer application, made from its description.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/layers/common/layer_part.h"

class DbManager;

class LayerRecords {
public:
    explicit LayerRecords(const LayerDescription& layer) : layer_(layer) {}
    LayerRecords(const LayerRecords&) = delete;
    LayerRecords& operator=(const LayerRecords&) = delete;
    ~LayerRecords();

    // Made under `owner`, each registered with the initial state, in the
    // description's create order; `placement` (the application's "AppParam")
    // is made after the layer's single records, before the first family's
    // (timeslots, frames, error performance), or last when there is none.
    void Create(const std::string& owner, DbManager& manager, const std::function<void()>& placement = [] {});
    // Unregistered and deleted in its destroy order.
    void Destroy();
    // Every record with its part's role, in the layer's role order.
    void ForEachByRole(const std::function<void(LayerRole, DbObject&)>& visit) const;

    bool Exists() const { return !records_.empty(); }
    // Instance 0 for a single part; the timeslot's index for a family.
    DbObject& At(std::size_t part, std::size_t instance = 0) const;
    const LayerDescription& Description() const { return layer_; }
    // Whether some part names a COM class.
    bool HasComObjects() const;
    // The first single part's record of that element name, or null.
    DbObject* Find(const std::string& name) const;

private:
    LayerDescription layer_;
    DbManager* manager_ = nullptr;
    std::vector<std::vector<std::unique_ptr<DbObject>>> records_;
};
