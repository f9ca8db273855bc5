#pragma once
// quor-pirrow's "sections": the instrument object over a module peer of
// this process whose error performance module is on, with the factory's
// three section applications joined and mounted for an STM-16 line, shown
// through GetInterfaceInstance.
#include <functional>
#include <string>

#include "instruments/transport/server/com_pirrow.h"
#include "platform/com/ccombstr.h"

class EpmsModule;
class ModulePeer;

// What runs once the instrument over the peer is ready: 0, or 1.
using PeerWalk = std::function<int(quor::transport::ComPirrow&, ModulePeer&, EpmsModule&,
                                   const std::function<void(const std::string&)>&)>;
// The instrument object over a module peer of this process (settings
// `config`, error performance module on), initialised, `walk` run once it
// is ready, then released.
int RunOverModulePeer(const std::string& config, const std::function<void(const std::string&)>& print,
                      const PeerWalk& walk);

// `config` is the peer's settings file; prints each line through `print`;
// 0, or 1 at the first refused step.
int RunSectionsDemo(const std::string& config, const std::function<void(const std::string&)>& print);

// The object the instrument serves under `key`, as Itf, or null.
template <class Itf>
CComPtr<Itf> Instance(quor::transport::IPirrow& pirrow, const std::string& key) {
    CComPtr<IDispatch> found;
    CComBSTR text(quor::com::to_utf16(key).c_str());
    CComPtr<Itf> object;
    if (SUCCEEDED(pirrow.GetInterfaceInstance(text, &found.p)) && found)
        found->QueryInterface(Itf::iid, reinterpret_cast<void**>(&object.p));
    return object;
}
