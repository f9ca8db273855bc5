#pragma once
// What the layer demonstrations of quor-pirrow share: the instrument
// object of this process initialised over a module peer, the objects it
// serves by key, and the factory's applications by name.
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/layers/common/layer_records.h"
#include "instruments/transport/server/com_pirrow.h"
#include "platform/com/ccombstr.h"

class ApfTestApplication;
class DbOwner;
class DbObject;
class ModulePeer;
struct ITestConfiguration;
struct ITestTreeNodeConfiguration;

namespace pirrow_demo {

using Print = std::function<void(const std::string&)>;

// Initialises an instrument over `peer`, waits (60 s at the most) until it
// is ready, runs `walk` and releases it; 1 at a refused step.
int RunInstrument(ModulePeer& peer, const Print& print,
                  const std::function<int(quor::transport::ComPirrow&)>& walk);
// The same over a module peer of this process with the settings file
// `config`; a failure to start it is printed, and 1.
int RunOverPeer(const std::string& config, const Print& print,
                const std::function<int(quor::transport::ComPirrow&, ModulePeer&)>& walk);

// Waits, 10 s at the most, until `node` offers a child of `type`. The
// instrument is ready before the module's inventory has come, and the
// connectors are offered only once it has.
bool WaitForOffer(ITestTreeNodeConfiguration& node, int type);

// "0x" and the value in hexadecimal, at least `digits` of them.
std::string Hex(unsigned value, int digits = 1);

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

// The updates of `key` the module has received so far.
int Received(ModulePeer& peer, const std::string& key);

// The placement a path node writes for a PDH layer of an SDH line: its
// Mapping, reserved and coupled.
void Place(ApfTestApplication& layer, DbOwner& owner, std::uint8_t mapping);

// The module's report of `record`: kept as the peer's body for its key
// and sent to the instrument.
void Report(ModulePeer& peer, DbObject& record);

// A node the tree is given: its type, its second one-based index (its
// first is 1) and what it is called.
struct TreeStep {
    int type;
    int second;
    const char* what;
};
// The nodes of an optical STM-16 line with an AU-4, below the test.
inline constexpr TreeStep kAu4Line[] = {{6, 0, "optical at 1"}, {7, 0, "STM-16 at 1"}, {16, 1, "AU-4 at (1, 1)"}};
// Each of `below` added below the one before, the first of them below
// the AU-4 of `kAu4Line` when `in_au4` (else below the test), then the
// test mounted; false at a refused step.
bool PlaceInTree(quor::transport::IPirrow& pirrow, const Print& print, bool in_au4, std::span<const TreeStep> below);

// An STM-16 line on the optical connector with an AU-4 whose payload is a
// pattern, below the test, mounted; false at a refused step.
bool PlaceLine(quor::transport::IPirrow& pirrow, const Print& print);

}  // namespace pirrow_demo
