#pragma once
// What the layer demonstrations of quor-pirrow share: the instrument
// object of this process initialised over a module peer, the objects it
// serves by key, and the factory's applications by name.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/framework/application/apf_sub_app_factory.h"
#include "instruments/transport/layers/common/layer_records.h"
#include "instruments/transport/server/com_pirrow.h"
#include "platform/com/ccombstr.h"

class ApfTestApplication;
class DbOwner;
class ModulePeer;
struct ITestConfiguration;
struct ITestTreeNodeConfiguration;

namespace pirrow_demo {

using Print = std::function<void(const std::string&)>;

// Initialises an instrument over `peer`, waits (60 s at the most) until it
// is ready, runs `walk` and releases it; 1 at a refused step.
int RunInstrument(ModulePeer& peer, const Print& print,
                  const std::function<int(quor::transport::ComPirrow&)>& walk);

// Waits, 10 s at the most, until `node` offers a child of `type`. The
// instrument is ready before the module's inventory has come, and the
// connectors are offered only once it has.
bool WaitForOffer(ITestTreeNodeConfiguration& node, int type);

// Places an STM-16 line on the first optical connector, an AU-4 on it and a
// pattern as its payload (a payload makes the test mountable), below the
// first test, printing each step's result. The test configuration, or null
// at a refused step.
CComPtr<ITestConfiguration> PlaceStm16WithPattern(quor::transport::IPirrow& pirrow, const Print& print);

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

std::string Hex(unsigned value);

// Until `done` holds, 5 s at the most: the tree mounts and the module's
// updates are applied by the database's tasks.
template <class Done>
bool WaitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// "{a, b, ...}" of a value list, in hexadecimal or decimal.
template <class List>
std::string Listed(List* list, bool hex = false) {
    std::string text;
    LONG count = 0;
    if (list) list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        LONG value = 0;
        list->get_Item(i, &value);
        text += (i > 1 ? ", " : "") + (hex ? Hex(static_cast<unsigned>(value)) : std::to_string(value));
    }
    return "{" + text + "}";
}

// The line of PlaceStm16WithPattern, mounted; false at a refused step.
bool PlaceLine(quor::transport::ComPirrow& instrument, const Print& print);

// The updates of `key` the module has received so far.
int Received(ModulePeer& peer, const std::string& key);

// The placement a path node writes for a PDH layer of an SDH line: its
// Mapping, reserved and coupled.
void Place(ApfTestApplication& layer, DbOwner& owner, std::uint8_t mapping);

}  // namespace pirrow_demo
