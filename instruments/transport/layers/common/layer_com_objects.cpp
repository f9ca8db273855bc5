#include "instruments/transport/layers/common/layer_com_objects.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/runtime/trace.h"

LayerComObjects::~LayerComObjects() { Destroy(); }

void LayerComObjects::Create(quor::transport::ComInterfaceManager* interfaces) {
    interfaces_ = interfaces;
    const auto parts = records_.Description().parts;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (!parts[part].make_com) continue;
        for (std::size_t instance = 0; instance < parts[part].family.Size(); ++instance) {
            DbObject& record = records_.At(part, instance);
            LayerComObject com = parts[part].make_com(record);
            if (!com.object) {
                TraceError("LayerComObjects::Create -> no COM object for %s",
                           record.GetIdentifier().GetFullName().c_str());
                continue;
            }
            objects_.push_back({part, instance, std::move(com), record.GetIdentifier().GetText(), {}});
        }
    }
}

void LayerComObjects::Destroy() {
    for (Entry& entry : objects_)
        if (entry.com.unbind) entry.com.unbind();
    objects_.clear();
}

// A refused entry (a key already present) keeps the first one; a second
// mount widens the set unmount removes.
void LayerComObjects::Register(std::size_t part, const std::string& mountPath, std::uint32_t count) {
    if (!interfaces_) return;
    for (Entry& entry : objects_) {
        if (entry.part != part || !LayerInUse(records_.Description().parts[part], entry.instance, count)) continue;
        interfaces_->AddInterface(entry.key.assign(mountPath).append(entry.suffix), entry.com.object);
        entry.entered = true;
    }
}

void LayerComObjects::Unregister(std::size_t part, const std::string& mountPath) {
    if (!interfaces_) return;
    for (Entry& entry : objects_) {
        if (entry.part != part || !entry.entered) continue;
        interfaces_->RemoveInterface(KeyUnder(mountPath, entry));
        entry.entered = false;
    }
}

// The key the entry was entered under is the one asked for unless the path
// differs from that mount's: its tail is the suffix, so a match of length
// and head says so.
const std::string& LayerComObjects::KeyUnder(const std::string& mountPath, const Entry& entry) {
    if (entry.key.size() == mountPath.size() + entry.suffix.size() && entry.key.starts_with(mountPath))
        return entry.key;
    return key_.assign(mountPath).append(entry.suffix);
}

IDispatch* LayerComObjects::At(std::size_t part, std::size_t instance) const {
    for (const Entry& entry : objects_)
        if (entry.part == part && entry.instance == instance) return entry.com.object;
    return nullptr;
}
