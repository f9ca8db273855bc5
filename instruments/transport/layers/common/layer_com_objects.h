#pragma once
// The COM objects of one layer application, one per record whose part
// names a class: made with the application's COM objects and entered in
// the interface manager under the mount path followed by the record's
// identifier text while mounted, part by part. Families counted by the
// line enter their first `count` objects; those entered are kept, so that
// unmount removes exactly those keys. Before the records go, every object
// is unbound from its record: a client still holding one is then answered
// E_POINTER.
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/transport/layers/common/layer_com_object.h"
#include "instruments/transport/layers/common/layer_records.h"

namespace quor::transport {
class ComInterfaceManager;
}

class LayerComObjects {
public:
    explicit LayerComObjects(const LayerRecords& records) : records_(records) {}
    LayerComObjects(const LayerComObjects&) = delete;
    LayerComObjects& operator=(const LayerComObjects&) = delete;
    ~LayerComObjects();

    // In table order; an object that cannot be made is traced and left out.
    void Create(quor::transport::ComInterfaceManager* interfaces);
    void Destroy();
    void Register(std::size_t part, const std::string& mountPath, std::uint32_t count);
    void Unregister(std::size_t part, const std::string& mountPath);

    // The object of a part's record; null where there is none.
    IDispatch* At(std::size_t part, std::size_t instance = 0) const;

private:
    struct Entry {
        std::size_t part;
        std::size_t instance;
        LayerComObject com;
        // The record's identifier text, which its keys end in: kept here so
        // that a mount does not reach into every record again.
        std::string suffix;
        // The key of the last mount, kept so that unmount need not build it.
        std::string key;
        bool entered = false;
    };
    const std::string& KeyUnder(const std::string& mountPath, const Entry& entry);

    const LayerRecords& records_;
    quor::transport::ComInterfaceManager* interfaces_ = nullptr;
    std::vector<Entry> objects_;
    // A key under another path than its entry's mount is built here.
    std::string key_;
};
