// The GFP layers' classes, made here once, and their types in the server's
// type library.
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_configuration.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_oh_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_statistic.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_configuration_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_f_adapter_configuration_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_f_adapter_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_f_adapter_statistic_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_configuration_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_oh_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_statistic_tx.h"

#include <utility>

using namespace quor::transport;

// Each class gets one line in this file and no other, since a second one elsewhere would make the
// class twice. The _HELPS form names the help table to use, here kLayerNoHelps; the plain form
// names none. Keep the form when moving or copying a line, as the two are not interchangeable.
// ComGfpReservedPliList has no line here and reaches the type library through AddReservedPliList
// below.
QUOR_LAYER_CLASS_HELPS(ComGfpChannelConfigurationRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComGfpChannelConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComGfpChannelInjection, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComGfpChannelOhInjection, kLayerNoHelps)
QUOR_LAYER_CLASS(ComGfpChannelStatisticRx)
QUOR_LAYER_CLASS(ComGfpChannelStatisticTx)
QUOR_LAYER_CLASS_HELPS(ComGfpConfigurationRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComGfpConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComGfpFAdapterConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComGfpFAdapterStatisticRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComGfpFAdapterStatisticTx, kLayerNoHelps)
QUOR_LAYER_CLASS(ComGfpInjection)
QUOR_LAYER_CLASS(ComGfpOhStatisticRx)
QUOR_LAYER_CLASS(ComGfpStatisticRx)
QUOR_LAYER_CLASS(ComGfpStatisticTx)

const quor::transport::PirrowTypeLibraryPart kGfpEnumerations{
    LayerEnums<EGfpCdfUpi, EGfpExi, EGfpErrorTypeTx, EGfpAlarmTypeTx, EGfpReservedPli, EGfpAlarmTypeRx,
               EGfpErrorTypeRx, EGfpCounterTypeRx, EGfpCounterTypeTx, EGfpChannelAlarmTypeRx, EGfpChannelErrorTypeRx,
               EGfpChannelCounterTypeRx, EGfpChannelCounterTypeTx, EGfpChannelErrorTypeTx, EGfpChannelCmfUpi,
               EGfpFAdapterCounterTypeRx, EGfpFAdapterCounterTypeTx>::Add};

namespace {

// Describes the reserved PLI list by hand, first the interface and then its class, because neither
// goes through the macros that serve the other interfaces and classes of this layer. It only
// appends to the library it is given, so entries already there stay as they are.
void AddReservedPliList(quor::com::TypeLibrary& library) {
    library.interfaces.push_back(quor::transport::DescribeDualInterface<IGfpReservedPliList>(
        "A collection of the currently available reserved PLI. The returned reserved PLI type are of type "
        "EGfpReservedPli. This collection uses a 1-based index."));
    // The library gives this class no help of its own.
    quor::com::CoclassDescription list =
        quor::transport::DescribeListClass<IGfpReservedPliList>(CLSID_ComGfpReservedPliList);
    list.help_string.clear();
    // The help text has to be cleared before this move: afterwards the library holds the
    // description, and a change to the local one would no longer reach it.
    library.coclasses.push_back(std::move(list));
}

// Nothing refers to this object by name. It exists for its constructor, which receives the
// function's address, so it must not be removed as unused.
const quor::transport::PirrowTypeLibraryPart kReservedPliList{&AddReservedPliList};

}  // namespace
