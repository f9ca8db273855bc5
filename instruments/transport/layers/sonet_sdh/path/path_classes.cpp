// The path layers' classes, made here once, and their types in the
// server's type library: the base interfaces, which no class names as its
// own, and the path enumerations.
#include <cstdio>

#include "instruments/transport/layers/sonet_sdh/path/com_high_order_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/path/com_high_order_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/path/com_hop_injection.h"
#include "instruments/transport/layers/sonet_sdh/path/com_hop_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/path/com_hop_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_injection.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_statistic_rx.h"

using namespace quor::transport;

QUOR_LAYER_CLASS(ComTu3InjectionRx)
QUOR_LAYER_CLASS(ComTu3StatisticRx)
QUOR_LAYER_CLASS(ComTu3OhStatisticRx)
QUOR_LAYER_CLASS(ComTu3Injection)
QUOR_LAYER_CLASS(ComTu3OhInjection)
QUOR_LAYER_CLASS_NO_HELP(ComHopInjectionRx)
QUOR_LAYER_CLASS_NO_HELP(ComHopStatisticRx)
QUOR_LAYER_CLASS_NO_HELP(ComHighOrderOhStatisticRx)
QUOR_LAYER_CLASS_HELP(ComHopInjection)
QUOR_LAYER_CLASS_HELP(ComHighOrderOhInjection)

std::string PathSignalLabelName(std::uint8_t code) {
    // The prefix takes 19 characters, a byte at most two hex digits and the terminator one, so 22
    // of the 32 are used at most. There is no zero padding: code 6 ends in _6, code 22 in _16.
    char name[32];
    std::snprintf(name, sizeof name, "PathSignalLabelSdh_%X", code);
    return name;
}

namespace {

template <class I>
void AddBaseInterface(quor::com::TypeLibrary& library) {
    library.interfaces.push_back(DescribeDualInterface<I>(I::help_string));
}

void AddPathTypes(quor::com::TypeLibrary& library) {
    // An interface made by QUOR_LAYER_DERIVED_INTERFACE has an empty method table of its own, so
    // the shared methods are described through their base interfaces here.
    AddBaseInterface<IBasePathInjectionRx>(library);
    AddBaseInterface<IBasePathStatisticRx>(library);
    AddBaseInterface<IBasePathOhStatisticRx>(library);
    AddBaseInterface<IBasePathInjection>(library);
    AddBaseInterface<IBasePathOhInjection>(library);
    LayerEnums<EPathErrorType, EPathAlarmType, EPathOhByte>::Add(library);
    // Built in a loop rather than through LayerEnums: each entry of kPathSignalLabelCodes becomes
    // one value, its name derived from the code, so the library follows that list.
    quor::com::EnumDescription labels{.name = "EPathSignalLabelSdh"};
    for (std::uint8_t code : kPathSignalLabelCodes) labels.values.push_back({PathSignalLabelName(code), code});
    library.enumerations.push_back(std::move(labels));
}

}  // namespace

// AddPathTypes sits in the unnamed namespace and can't be named from another source file; this
// object carries its address.
const PirrowTypeLibraryPart kPathTypes{&AddPathTypes};
