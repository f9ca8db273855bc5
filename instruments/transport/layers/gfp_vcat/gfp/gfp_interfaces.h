#pragma once
// The GFP global layer's interfaces, each one list of its methods in slot
// order (layer_interface.h), their enumerations and classes: the shared
// configuration of both directions, the transmitted header error and
// alarm injection, the statistics of both directions and the received
// header fields of one kind of frame.
#include "instruments/transport/framework/com/com_alarm.h"
#include "instruments/transport/framework/com/com_collection_interfaces.h"
#include "instruments/transport/framework/com/com_collections.h"
#include "instruments/transport/framework/com/com_counter.h"
#include "instruments/transport/framework/com/com_error.h"
#include "instruments/transport/framework/com/com_item_interfaces.h"
#include "instruments/transport/framework/com/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/common/layer_types.h"
// EErrorGenerationMode, shared with the section layers.
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"
#include "platform/com/dispatch.h"

#define EGfpCdfUpi_VALUES(V)                                                                                   \
    V(GfpCdfUpiFEthernet) V(GfpCdfUpiFPpp) V(GfpCdfUpiTFibreChannel) V(GfpCdfUpiTFicon) V(GfpCdfUpiTEscon)     \
    V(GfpCdfUpiTGigabitEthernet) V(GfpCdfUpiFMapos) V(GfpCdfUpiTDvbAsi) V(GfpCdfUpiFRpr) V(GfpCdfUpiFFcBbw)    \
    V(GfpCdfUpiTAsyncFibreChannel)
QUOR_LAYER_ENUM(EGfpCdfUpi)
#define EGfpExi_VALUES(V) V(GfpExiNull) V(GfpExiLinear)
QUOR_LAYER_ENUM(EGfpExi)
#define EGfpErrorTypeTx_VALUES(V) V(GfpErrorTypeTxCHecCorrectable) V(GfpErrorTypeTxCHecUncorrectable)
QUOR_LAYER_ENUM(EGfpErrorTypeTx)
#define EGfpAlarmTypeTx_VALUES(V) V(GfpAlarmTypeTxLfd)
QUOR_LAYER_ENUM(EGfpAlarmTypeTx)
#define EGfpReservedPli_VALUES(V) V(EGfpReservedPli1) V(EGfpReservedPli2) V(EGfpReservedPli3)
QUOR_LAYER_ENUM(EGfpReservedPli)
#define EGfpAlarmTypeRx_VALUES(V) V(GfpAlarmTypeRxLfd)
QUOR_LAYER_ENUM(EGfpAlarmTypeRx)
#define EGfpErrorTypeRx_VALUES(V)                                                                              \
    V(GfpErrorTypeRxCHecCorrectable) V(GfpErrorTypeRxCHecUncorrectable) V(GfpErrorTypeRxTHecUncorrectable)     \
    V(GfpErrorTypeRxEHecUncorrectable) V(GfpErrorTypeRxFcs)
QUOR_LAYER_ENUM(EGfpErrorTypeRx)
#define EGfpCounterTypeRx_VALUES(V)                                                                            \
    V(GfpCounterTypeRxTotalFrame) V(GfpCounterTypeRxTotalByte) V(GfpCounterTypeRxIdleFrame)                    \
    V(GfpCounterTypeRxReservedControlFrame) V(GfpCounterTypeRxInvalidFrame) V(GfpCounterTypeRxClientDataFrame) \
    V(GfpCounterTypeRxClientDataByte) V(GfpCounterTypeRxDataByte) V(GfpCounterTypeRxClientMgtFrame)            \
    V(GfpCounterTypeRxClientMgtByte) V(GfpCounterTypeRxReservedPtiFrame) V(GfpCounterTypeRxReservedPtiByte)    \
    V(GfpCounterTypeRxUpiMismatch) V(GfpCounterTypeRxExiMismatch) V(GfpCounterTypeRxCidMismatch)               \
    V(GfpCounterTypeRxDiscardedFrame)
QUOR_LAYER_ENUM(EGfpCounterTypeRx)
#define EGfpCounterTypeTx_VALUES(V)                                                                            \
    V(GfpCounterTypeTxTotalFrame) V(GfpCounterTypeTxTotalByte) V(GfpCounterTypeTxIdleFrame)                    \
    V(GfpCounterTypeTxClientDataFrame) V(GfpCounterTypeTxClientDataByte) V(GfpCounterTypeTxDataByte)           \
    V(GfpCounterTypeTxClientMgtFrame) V(GfpCounterTypeTxClientMgtByte)
QUOR_LAYER_ENUM(EGfpCounterTypeTx)

inline constexpr CLSID CLSID_ComGfpConfigurationRx = "{3FA97059-35B1-4A33-9EAD-B7D5E389888A}"_guid;
inline constexpr CLSID CLSID_ComGfpConfigurationTx = "{32468B0C-FA42-4353-A577-20126C32EA90}"_guid;
inline constexpr CLSID CLSID_ComGfpInjection = "{D23D6AE9-0322-4F42-8F3B-9B7BD5698969}"_guid;
inline constexpr CLSID CLSID_ComGfpStatisticRx = "{40885423-953B-4142-A3A9-EDDBD4944819}"_guid;
inline constexpr CLSID CLSID_ComGfpStatisticTx = "{A2E2D9B2-BF5F-41A4-8613-C7371BE6B4B4}"_guid;
inline constexpr CLSID CLSID_ComGfpOhStatisticRx = "{6D4DC2D3-5587-4249-B388-367D9749BD1D}"_guid;

// The configuration both directions share.
#define QUOR_GFP_CONFIGURATION_METHODS(X)                                                                      \
    X(Available, 0x32, GetAvailableCdfUpis, quor::transport::ComGfpCdfUpiList, "CdfUpi")                       \
    X(Available, 0x33, GetAvailableExtensionModes, quor::transport::ComGfpExiList, "ExtensionMode")            \
    X(Get, 0x34, CdfUpi, EGfpCdfUpi, "CdfUpi")                                                                 \
    X(Put, 0x34, CdfUpi, EGfpCdfUpi, "CdfUpi")                                                                 \
    X(Get, 0x35, ExtensionMode, EGfpExi, "ExtensionMode")                                                      \
    X(Put, 0x35, ExtensionMode, EGfpExi, "ExtensionMode")
#define IGfpConfigurationRx_METHODS(X) QUOR_GFP_CONFIGURATION_METHODS(X)
#define IGfpConfigurationTx_METHODS(X) QUOR_GFP_CONFIGURATION_METHODS(X)
QUOR_LAYER_INTERFACE(IGfpConfigurationRx, IBaseConfiguration, "{7FEFFEE0-7E01-4610-A3B8-1B803E412EC5}"_guid,
                     IGfpConfigurationRxEvents, "{961B047D-E18F-4178-92B7-C7E70DAE69F6}"_guid,
                     "Manages the configuration options for the Generic Framing Procedure for the RX direction.")
QUOR_LAYER_INTERFACE(IGfpConfigurationTx, IBaseConfiguration, "{99702ED1-F36A-46EE-BEED-343B874FA905}"_guid,
                     IGfpConfigurationTxEvents, "{89AF4143-12A8-42F3-B839-64066A333C4C}"_guid,
                     "Manages the configuration options for the Generic Framing Procedure for the TX direction.")

#define IGfpInjection_METHODS(X)                                                                               \
    X(Method, 0x32, GetAvailableAlarmTypes, IAlarmTypeList**)                                                  \
    X(Method, 0x33, GetAvailableErrorTypes, EErrorGenerationMode, IErrorTypeList**)                            \
    X(Method, 0x34, GetErrorType, EErrorGenerationMode, EGfpErrorTypeTx*)                                      \
    X(Method, 0x35, SetErrorType, EErrorGenerationMode, EGfpErrorTypeTx)                                       \
    X(CustomGet, 0x36, AlarmType, EGfpAlarmTypeTx)                                                             \
    X(CustomPut, 0x36, AlarmType, EGfpAlarmTypeTx)                                                             \
    X(Get, 0x37, ReservedPliType, EGfpReservedPli, "SendReservedPliType")                                      \
    X(Put, 0x37, ReservedPliType, EGfpReservedPli, "SendReservedPliType")                                      \
    X(Method, 0x38, SendReservedPli)
QUOR_LAYER_INTERFACE(IGfpInjection, IBaseInjection, "{949D17B7-464A-4515-A484-F63E9FEC5D05}"_guid,
                     IGfpInjectionEvents, "{B8296954-AD8C-4772-982B-DC29C77D839F}"_guid,
                     "Manages the injection functionalities for the Generic Framing Procedure.")

// The statistics' items: the client's type whole, E_INVALIDARG for a type
// of no member; or the one item of its kind, whatever the type.
inline constexpr LayerItemKeys kGfpItemKeys{0xFFFFFFFF, E_INVALIDARG};
inline constexpr LayerItemKeys kGfpOnlyItem{0, E_INVALIDARG};

#define IGfpStatisticRx_METHODS(X)                                                                             \
    X(Item, 0x19, GetAlarm, EGfpAlarmTypeRx, quor::transport::ComAlarm, kGfpOnlyItem)                          \
    X(Item, 0x1A, GetError, EGfpErrorTypeRx, quor::transport::ComError, kGfpItemKeys)                          \
    X(Item, 0x1B, GetCounter, EGfpCounterTypeRx, quor::transport::ComCounter, kGfpItemKeys)                    \
    X(Get, 0x1C, BandwidthUsage, DOUBLE, "BandwidthUsage")                                                     \
    X(Get, 0x1D, MappingEfficiency, DOUBLE, "MappingEfficiency")
QUOR_LAYER_INTERFACE(IGfpStatisticRx, IBaseObject, "{058EAB1F-6012-467F-97A2-6EC53D00BAAA}"_guid,
                     IGfpStatisticRxEvents, "{2783DBCC-A992-44D8-BA27-638E73180D6D}"_guid,
                     "Provides the statistics for the Generic Framing Procedure for the RX direction.")

#define IGfpStatisticTx_METHODS(X)                                                                             \
    X(Item, 0x19, GetCounter, EGfpCounterTypeTx, quor::transport::ComCounter, kGfpItemKeys)                    \
    X(Get, 0x1A, BandwidthUsage, DOUBLE, "BandwidthUsage")                                                     \
    X(Get, 0x1B, MappingEfficiency, DOUBLE, "MappingEfficiency")
QUOR_LAYER_INTERFACE(IGfpStatisticTx, IBaseObject, "{ADCC5406-24B8-462F-BCBD-827214A7BE1B}"_guid,
                     IGfpStatisticTxEvents, "{2C0C9FF2-C968-4BC3-81A6-0759DAF4B5DB}"_guid,
                     "Provides the statistics for the Generic Framing Procedure for the TX direction.")

#define IGfpOhStatisticRx_METHODS(X)                                                                           \
    X(Get, 0x19, Pli, LONG, "OhPli") X(Get, 0x1A, CHec, LONG, "OhCHec") X(Get, 0x1B, Pti, LONG, "OhPti")        \
    X(Get, 0x1C, Pfi, LONG, "OhPfi") X(Get, 0x1D, Exi, LONG, "OhExi") X(Get, 0x1E, Upi, LONG, "OhUpi")          \
    X(Get, 0x1F, THec, LONG, "OhTHec") X(Get, 0x20, Cid, LONG, "OhCid") X(Get, 0x21, Spare, LONG, "OhSpare")    \
    X(Get, 0x22, EHec, LONG, "OhEHec")
QUOR_LAYER_INTERFACE(IGfpOhStatisticRx, IBaseObject, "{CEEC6142-51F3-4320-A07F-B8F50D7B2A2A}"_guid,
                     IGfpOhStatisticRxEvents, "{F1ACD6F1-8640-4B2A-AD5B-3045E038BB69}"_guid,
                     "Provides the overhead statistics for the Generic Framing Procedure for the RX direction.")
