#pragma once
// What the layer demonstrations of quor-pirrow share: the instrument
// object of this process initialised over a module peer, the objects it
// serves by key, and the factory's applications by name.
#include <functional>
#include <string>
#include <vector>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/framework/application/apf_sub_app_factory.h"
#include "instruments/transport/layers/common/layer_records.h"
#include "instruments/transport/server/com_pirrow.h"
#include "platform/com/ccombstr.h"

class ModulePeer;

namespace pirrow_demo {

using Print = std::function<void(const std::string&)>;

// Initialises an instrument over `peer`, waits (60 s at the most) until it
// is ready, runs `walk` and releases it; 1 at a refused step.
int RunInstrument(ModulePeer& peer, const Print& print,
                  const std::function<int(quor::transport::ComPirrow&)>& walk);

// "0x" and the value in hexadecimal, at least `digits` of them.
std::string Hex(unsigned value, int digits = 1);

// Until `done` holds, 5 s at the most: the tree mounts and the module's
// updates are applied by the database's tasks.
bool WaitFor(const std::function<bool()>& done);

template <class Itf>
CComPtr<Itf> Instance(quor::transport::IPirrow& pirrow, const std::string& key) {
    CComPtr<IDispatch> found;
    CComBSTR text(quor::com::to_utf16(key).c_str());
    CComPtr<Itf> object;
    if (SUCCEEDED(pirrow.GetInterfaceInstance(text, &found.p)) && found)
        found->QueryInterface(Itf::iid, reinterpret_cast<void**>(&object.p));
    return object;
}

// The keys of the layer's records (its composite's too) that the instrument serves.
template <class Host>
int KeyCount(quor::transport::IPirrow& pirrow, const std::string& path, const Host& host) {
    std::vector<const DbObject*> records;
    host.Records().ForEachByRole([&](LayerRole, DbObject& record) { records.push_back(&record); });
    if (LayerComposite* composite = host.GetComposite())
        for (const DbBaseStatistic* record : composite->GetDbObjects()) records.push_back(record);
    int count = 0;
    for (const DbObject* record : records)
        if (Instance<IDispatch>(pirrow, path + record->GetIdentifier().GetText())) ++count;
    return count;
}

template <class Layer>
Layer* Find(ApfSubAppFactory& factory, const char* name, std::uint32_t number) {
    return dynamic_cast<Layer*>(factory.Find(ApfIdentifier(name, number)));
}

}  // namespace pirrow_demo
