/*
 * Turns macro lists into the COM types of the GFP global layer. An enumeration's names stand in a
 * macro with the suffix _VALUES and an interface's methods in one with the suffix _METHODS; the
 * QUOR_LAYER_ENUM or QUOR_LAYER_INTERFACE line that follows is told only the type's name, so the
 * two names must agree. The six interfaces made this way get their tables in gfp_interfaces.cpp,
 * and their classes are made in gfp_classes.cpp. The reserved PLI list is the exception, written
 * out by hand and described by hand. The channel interfaces include this header and share its item
 * key rule.
 */
#pragma once
// The GFP global layer's interfaces, each one list of its methods in slot
// order (layer_interface.h), their enumerations and classes: the shared
// configuration of both directions, the transmitted header error and
// alarm injection, the statistics of both directions and the received
// header fields of one kind of frame.
#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_counter.h"
#include "instruments/transport/object_model/com_error.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/common/layer_types.h"
// EErrorGenerationMode, shared with the section layers.
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"
#include "platform/com/dispatch.h"

// The entries are names only. No UPI code is written beside them, so the place of an entry in this
// list must not be taken for the code carried in a frame's header. Add new names at the end, so
// that the order of the existing ones stays as clients know it.
#define EGfpCdfUpi_VALUES(V)                                                                                   \
    V(GfpCdfUpiFEthernet) V(GfpCdfUpiFPpp) V(GfpCdfUpiTFibreChannel) V(GfpCdfUpiTFicon) V(GfpCdfUpiTEscon)     \
    V(GfpCdfUpiTGigabitEthernet) V(GfpCdfUpiFMapos) V(GfpCdfUpiTDvbAsi) V(GfpCdfUpiFRpr) V(GfpCdfUpiFFcBbw)    \
    V(GfpCdfUpiTAsyncFibreChannel)
// This line has to come after the list, since the list must be defined by the time the macro is
// expanded. The type becomes part of the type library through the LayerEnums list in
// gfp_classes.cpp, which has to be extended by hand when an enumeration is added here.
QUOR_LAYER_ENUM(EGfpCdfUpi, "{D8D16E85-8FE3-4900-8BA1-7925D8450F2E}"_guid,
                "Client Data Frame User Payload Identifiers for the Generic Framing Procedure.")
#define EGfpExi_VALUES(V) V(GfpExiNull) V(GfpExiLinear)
QUOR_LAYER_ENUM(EGfpExi, "{56BBAAE9-84E2-4F88-8757-E347306EAE7E}"_guid,
                "Extension Header Identifiers for the Generic Framing Procedure.")
#define EGfpErrorTypeTx_VALUES(V) V(GfpErrorTypeTxCHecCorrectable) V(GfpErrorTypeTxCHecUncorrectable)
QUOR_LAYER_ENUM(EGfpErrorTypeTx, "{8D76CCC2-A8A1-4340-A370-82A2EDF8DC30}"_guid,
                "Generic Framing Procedure error types for the TX direction.")
#define EGfpAlarmTypeTx_VALUES(V) V(GfpAlarmTypeTxLfd)
QUOR_LAYER_ENUM(EGfpAlarmTypeTx, "{C050106D-949D-403E-B352-20FD630916BD}"_guid,
                "Generic Framing Procedure alarm types for the TX direction.")
#define EGfpReservedPli_VALUES(V) V(EGfpReservedPli1) V(EGfpReservedPli2) V(EGfpReservedPli3)
QUOR_LAYER_ENUM(EGfpReservedPli, "{1438F0F2-64FD-418C-B4FC-3CA432DFF430}"_guid, "Reserved PLI.")
#define EGfpAlarmTypeRx_VALUES(V) V(GfpAlarmTypeRxLfd)
QUOR_LAYER_ENUM(EGfpAlarmTypeRx, "{624E0652-8374-4929-BF87-64D1446B889C}"_guid,
                "Generic Framing Procedure alarm types for the RX direction.")
#define EGfpErrorTypeRx_VALUES(V)                                                                              \
    V(GfpErrorTypeRxCHecCorrectable) V(GfpErrorTypeRxCHecUncorrectable) V(GfpErrorTypeRxTHecUncorrectable)     \
    V(GfpErrorTypeRxEHecUncorrectable) V(GfpErrorTypeRxFcs)
QUOR_LAYER_ENUM(EGfpErrorTypeRx, "{0A274F3A-A077-414F-9C73-CB8B2BB5E8D3}"_guid,
                "Generic Framing Procedure error types for the RX direction.")
#define EGfpCounterTypeRx_VALUES(V)                                                                            \
    V(GfpCounterTypeRxTotalFrame) V(GfpCounterTypeRxTotalByte) V(GfpCounterTypeRxIdleFrame)                    \
    V(GfpCounterTypeRxReservedControlFrame) V(GfpCounterTypeRxInvalidFrame) V(GfpCounterTypeRxClientDataFrame) \
    V(GfpCounterTypeRxClientDataByte) V(GfpCounterTypeRxDataByte) V(GfpCounterTypeRxClientMgtFrame)            \
    V(GfpCounterTypeRxClientMgtByte) V(GfpCounterTypeRxReservedPtiFrame) V(GfpCounterTypeRxReservedPtiByte)    \
    V(GfpCounterTypeRxUpiMismatch) V(GfpCounterTypeRxExiMismatch) V(GfpCounterTypeRxCidMismatch)               \
    V(GfpCounterTypeRxDiscardedFrame)
QUOR_LAYER_ENUM(EGfpCounterTypeRx, "{EBCA287B-E123-4C91-9B44-9356CE0AA89B}"_guid,
                "Generic Framing Procedure counter type for the RX direction.")
#define EGfpCounterTypeTx_VALUES(V)                                                                            \
    V(GfpCounterTypeTxTotalFrame) V(GfpCounterTypeTxTotalByte) V(GfpCounterTypeTxIdleFrame)                    \
    V(GfpCounterTypeTxClientDataFrame) V(GfpCounterTypeTxClientDataByte) V(GfpCounterTypeTxDataByte)           \
    V(GfpCounterTypeTxClientMgtFrame) V(GfpCounterTypeTxClientMgtByte)
QUOR_LAYER_ENUM(EGfpCounterTypeTx, "{F065C69B-D6CB-47E2-9C32-D54854B3BE46}"_guid,
                "Generic Framing Procedure counter type for the TX direction.")

// The library declares a list of the reserved PLIs and its class, though
// no member hands one out and no class of the server serves it.
struct IGfpReservedPliList : ICollectionOf<LONG> {
    // This interface does not come from QUOR_LAYER_INTERFACE, so it states its own id and name.
    // DescribeDualInterface in gfp_classes.cpp is handed nothing but the type and the help text,
    // so both must be reachable from the type. As static members they take up no slot in the
    // interface's method table.
    static constexpr IID iid = "{01742A2A-5C7B-4673-ACB8-991AEC72090B}"_guid;
    // The name is plain text that the compiler does not compare with the struct's, so a rename has
    // to be made in both places.
    static constexpr std::string_view interface_name = "IGfpReservedPliList";

protected:
    // Protected, so that nobody can delete an object through this interface pointer; COM objects
    // end their life through Release. It is deliberately not virtual either, because a virtual
    // destructor would add to the method table, whose layout is fixed for COM callers.
    ~IGfpReservedPliList() = default;
};
// AddReservedPliList in gfp_classes.cpp writes this id into the type library with the class's
// description. No QUOR_LAYER_CLASS line names the class.
inline constexpr CLSID CLSID_ComGfpReservedPliList = "{DAEB2732-4870-4D80-94FA-BAB5493FBE43}"_guid;

// Being inline, each id is one object for the whole program however many files include this
// header, and being constexpr it can be used where a constant is required. Neither receive nor
// transmit is a default: the configuration and the statistics have a class for each direction.
inline constexpr CLSID CLSID_ComGfpConfigurationRx = "{3FA97059-35B1-4A33-9EAD-B7D5E389888A}"_guid;
inline constexpr CLSID CLSID_ComGfpConfigurationTx = "{32468B0C-FA42-4353-A577-20126C32EA90}"_guid;
// Injection acts on what is sent, so this class has no receive twin; its enumerations of errors
// and alarms are the Tx ones.
inline constexpr CLSID CLSID_ComGfpInjection = "{D23D6AE9-0322-4F42-8F3B-9B7BD5698969}"_guid;
inline constexpr CLSID CLSID_ComGfpStatisticRx = "{40885423-953B-4142-A3A9-EDDBD4944819}"_guid;
inline constexpr CLSID CLSID_ComGfpStatisticTx = "{A2E2D9B2-BF5F-41A4-8613-C7371BE6B4B4}"_guid;
// The header fields are offered for the receive direction only. Its interface has Get rows and
// nothing else, so a client can read the fields but not set them; the channel's overhead injection
// is the interface with writable header fields.
inline constexpr CLSID CLSID_ComGfpOhStatisticRx = "{6D4DC2D3-5587-4249-B388-367D9749BD1D}"_guid;

// The configuration both directions share.
#define QUOR_GFP_CONFIGURATION_METHODS(X)                                                                        \
    X(Available,                                                                                                 \
      (0x32, "Retrieves list of available client data frame user payload identifiers. The returned client data " \
             "frame user payload identifiers are of type EGfpCdfUpi."),                                          \
      GetAvailableCdfUpis, quor::transport::ComGfpCdfUpiList, "CdfUpi")                                          \
    X(Available,                                                                                                 \
      (0x33, "Retrieves list of available extension modes. The returned extension modes are of type EGfpExi."),  \
      GetAvailableExtensionModes, quor::transport::ComGfpExiList, "ExtensionMode")                               \
    X(Get, (0x34, "The Client Data Frame (CDF) User Payload Identifier (UPI)."), CdfUpi, EGfpCdfUpi, "CdfUpi")   \
    X(Put, (0x34, "The Client Data Frame (CDF) User Payload Identifier (UPI)."), CdfUpi, EGfpCdfUpi, "CdfUpi")   \
    X(Get, (0x35, "The extension header mode (EXI field)."), ExtensionMode, EGfpExi, "ExtensionMode")            \
    X(Put, (0x35, "The extension header mode (EXI field)."), ExtensionMode, EGfpExi, "ExtensionMode")
// Both directions expand the same rows, so CdfUpi is 0x34 and ExtensionMode 0x35 on either
// interface, and a caller can treat the two alike. The price is that no row can be changed for one
// direction alone in the shared list. A method for a single direction goes into that direction's
// macro, after the shared rows, so that the earlier slots stay in place.
#define IGfpConfigurationRx_METHODS(X) QUOR_GFP_CONFIGURATION_METHODS(X)
#define IGfpConfigurationTx_METHODS(X) QUOR_GFP_CONFIGURATION_METHODS(X)
// The Available, Get and Put rows of a property quote the same member. For the payload identifier,
// 0x32 lists the values available for "CdfUpi", while 0x34 reads or writes that member, depending
// on the kind of call. When the quoted name changes, all three rows have to change with it, or the
// list offered would no longer belong to the value being set.
QUOR_LAYER_INTERFACE(IGfpConfigurationRx, IBaseConfiguration, "{7FEFFEE0-7E01-4610-A3B8-1B803E412EC5}"_guid,
                     IGfpConfigurationRxEvents, "{961B047D-E18F-4178-92B7-C7E70DAE69F6}"_guid,
                     "Manages the configuration options for the Generic Framing Procedure for the RX direction.")
QUOR_LAYER_INTERFACE(IGfpConfigurationTx, IBaseConfiguration, "{99702ED1-F36A-46EE-BEED-343B874FA905}"_guid,
                     IGfpConfigurationTxEvents, "{89AF4143-12A8-42F3-B839-64066A333C4C}"_guid,
                     "Manages the configuration options for the Generic Framing Procedure for the TX direction.")

#define IGfpInjection_METHODS(X)                                                                                   \
    X(Method,                                                                                                      \
      (0x32, "Retrieves list of available injection alarm types. The returned alarm types are of type "            \
             "EGfpAlarmTypeTx."),                                                                                  \
      GetAvailableAlarmTypes, IAlarmTypeList**)                                                                    \
    X(Method,                                                                                                      \
      (0x33, "Retrieves list of available injection error types for an error generation mode. The returned error " \
             "types are of type EGfpErrorTypeTx.", "errorGenerationMode"),                                         \
      GetAvailableErrorTypes, EErrorGenerationMode, IErrorTypeList**)                                              \
    X(Method,                                                                                                      \
      (0x34, "Retrieves the injection error type for a generation mode.", "errorGenerationMode"),                  \
      GetErrorType, EErrorGenerationMode, EGfpErrorTypeTx*)                                                        \
    X(Method,                                                                                                      \
      (0x35, "Sets the injection error type for a generation mode.", "errorGenerationMode, errorType"),            \
      SetErrorType, EErrorGenerationMode, EGfpErrorTypeTx)                                                         \
    X(CustomGet, (0x36, "The injection alarm type."), AlarmType, EGfpAlarmTypeTx)                                  \
    X(CustomPut, (0x36, "The injection alarm type."), AlarmType, EGfpAlarmTypeTx)                                  \
    X(Get, (0x37, "The Reserved PLI type."), ReservedPliType, EGfpReservedPli, "SendReservedPliType")              \
    X(Put, (0x37, "The Reserved PLI type."), ReservedPliType, EGfpReservedPli, "SendReservedPliType")              \
    X(Method, (0x38, "Send a Reserved PLI frame."), SendReservedPli)
QUOR_LAYER_INTERFACE(IGfpInjection, IBaseInjection, "{949D17B7-464A-4515-A484-F63E9FEC5D05}"_guid,
                     IGfpInjectionEvents, "{B8296954-AD8C-4772-982B-DC29C77D839F}"_guid,
                     "Manages the injection functionalities for the Generic Framing Procedure.")

// The statistics' items: the client's type whole, E_INVALIDARG for a type
// of no member; or the one item of its kind, whatever the type.
inline constexpr LayerItemKeys kGfpItemKeys{0xFFFFFFFF, E_INVALIDARG};
// The first number acts as a mask on the client's type. A type of 3 stays 3 under 0xFFFFFFFF and
// has to match a member, but becomes 0 under this 0, so whatever the client passes finds the one
// item. That suits GetAlarm below, whose enumeration has a single name. If a second receive alarm
// were added, GetAlarm would have to move to kGfpItemKeys, since the new alarm could not be
// reached through this rule.
inline constexpr LayerItemKeys kGfpOnlyItem{0, E_INVALIDARG};

// What the library says of the counters and ratios, on both sides.
#define QUOR_GFP_COUNTER_HELP \
    "Retrieves an interface containing the properties of a counter (total count and last second count)."
// In the rows below, the id and its texts stand together in parentheses, so the commas between
// them do not split them into separate arguments of X. A row with help text therefore has as many
// arguments as one with a bare id.
#define QUOR_GFP_BANDWIDTH_HELP \
    "The percentage of the bandwidth usage (client frame including the client frame overhead)."
// This ratio leaves the client frame's overhead out, while the bandwidth usage counts it, so the
// two texts must not be exchanged between their rows.
#define QUOR_GFP_MAPPING_HELP "The percentage of the mapping efficiency (bandwidth usage of the payload only)."
// An Item row gives the method, the enumeration its argument comes from, the class of the object
// handed out and the key rule. GetError and GetCounter use the client's type whole and fail with
// E_INVALIDARG when no member has it; GetAlarm ignores the type. The two ratios follow at 0x1C and
// 0x1D. On the transmit interface, which has neither alarms nor errors, the same ratios are at
// 0x1A and 0x1B, so ids must not be carried over between directions.
#define IGfpStatisticRx_METHODS(X)                                                                                 \
    X(Item,                                                                                                        \
      (0x19, "Retrieves an interface containing the properties of an alarm (current state, history state and "     \
             "alarmed seconds).", "AlarmType"),                                                                    \
      GetAlarm, EGfpAlarmTypeRx, quor::transport::ComAlarm, kGfpOnlyItem)                                          \
    X(Item,                                                                                                        \
      (0x1A, "Retrieves an interface containing the properties of an error (current state, history state, "        \
             "errored seconds, count and rate).", "errorType"),                                                    \
      GetError, EGfpErrorTypeRx, quor::transport::ComError, kGfpItemKeys)                                          \
    X(Item, (0x1B, QUOR_GFP_COUNTER_HELP, "counterType"), GetCounter, EGfpCounterTypeRx,                         \
      quor::transport::ComCounter, kGfpItemKeys)                                                                   \
    X(Get, (0x1C, QUOR_GFP_BANDWIDTH_HELP), BandwidthUsage, DOUBLE, "BandwidthUsage")                            \
    X(Get, (0x1D, QUOR_GFP_MAPPING_HELP), MappingEfficiency, DOUBLE, "MappingEfficiency")
// This interface rests on IBaseObject and its ids start at 0x19, whereas those on
// IBaseConfiguration and IBaseInjection start at 0x32. Keep to the start of the base when adding
// an interface, and never renumber a row, since late-bound clients may hold the ids. A new
// interface must also be named in QUOR_GFP_GLOBAL_INTERFACES in gfp_interfaces.cpp, which gives it
// its table and makes it known to the process together with its base.
QUOR_LAYER_INTERFACE(IGfpStatisticRx, IBaseObject, "{058EAB1F-6012-467F-97A2-6EC53D00BAAA}"_guid,
                     IGfpStatisticRxEvents, "{2783DBCC-A992-44D8-BA27-638E73180D6D}"_guid,
                     "Provides the statistics for the Generic Framing Procedure for the RX direction.")

// The transmit members carry the texts of the receive members of their names.
#define IGfpStatisticTx_METHODS(X)                                                                \
    X(Item, (0x19, QUOR_GFP_COUNTER_HELP, "counterType"), GetCounter, EGfpCounterTypeTx,          \
      quor::transport::ComCounter, kGfpItemKeys)                                                  \
    X(Get, (0x1A, QUOR_GFP_BANDWIDTH_HELP), BandwidthUsage, DOUBLE, "BandwidthUsage")             \
    X(Get, (0x1B, QUOR_GFP_MAPPING_HELP), MappingEfficiency, DOUBLE, "MappingEfficiency")
QUOR_LAYER_INTERFACE(IGfpStatisticTx, IBaseObject, "{ADCC5406-24B8-462F-BCBD-827214A7BE1B}"_guid,
                     IGfpStatisticTxEvents, "{2C0C9FF2-C968-4BC3-81A6-0759DAF4B5DB}"_guid,
                     "Provides the statistics for the Generic Framing Procedure for the TX direction.")

#define IGfpOhStatisticRx_METHODS(X)                                                 \
    X(Get, (0x19, "The Payload Length Indicator (16 bits)."), Pli, LONG, "OhPli")    \
    X(Get, (0x1A, "The Core Header Error Check (16 bits). "), CHec, LONG, "OhCHec")  \
    X(Get, (0x1B, "The Payload Type Identifier (3 bits). "), Pti, LONG, "OhPti")     \
    X(Get, (0x1C, "The Payload FCS Identifier (1 bit). "), Pfi, LONG, "OhPfi")       \
    X(Get, (0x1D, "The Extension Header Identifier (4 bits). "), Exi, LONG, "OhExi") \
    X(Get, (0x1E, "The User Payload Identifier (8 bits). "), Upi, LONG, "OhUpi")     \
    X(Get, (0x1F, "The Type Header Error Check (16 bits). "), THec, LONG, "OhTHec")  \
    X(Get, (0x20, "The Channel ID (8 bits). "), Cid, LONG, "OhCid")                  \
    X(Get, (0x21, "The spare field (8 bits). "), Spare, LONG, "OhSpare")             \
    X(Get, (0x22, "The Extension Header Error Check (16 bits). "), EHec, LONG, "OhEHec")
QUOR_LAYER_INTERFACE(IGfpOhStatisticRx, IBaseObject, "{CEEC6142-51F3-4320-A07F-B8F50D7B2A2A}"_guid,
                     IGfpOhStatisticRxEvents, "{F1ACD6F1-8640-4B2A-AD5B-3045E038BB69}"_guid,
                     "Provides the overhead statistics for the Generic Framing Procedure for the RX direction.")
