/*
 * Describes to COM clients what the layer offers, with one set of types per direction. A list
 * macro of methods is written first and the QUOR_LAYER_INTERFACE line of the same name follows it,
 * giving the interface, its identifier and its events' interface. The configurations of both
 * directions expand one shared list, so a change there reaches both; the statistics have a list
 * each because their alarm types differ. The interfaces and their events' interfaces are then
 * gathered in a single marshalling object at the end, where a new interface has to be added as
 * well.
 */
#pragma once
// The external Ethernet layer's interfaces, each one list of its methods in
// slot order (layer_interface.h), their enumerations and classes: the
// configuration of either direction (signal interface and rate) and the
// statistics of either direction (link loss).
#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/common/layer_types.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// The single enumerator is 0, which is also the one value in the valid set {0} that the
// controllers give SignalInterface. A second name here would still be refused by the put, as 1 is,
// until that set in the host's header holds its value too.
#define EExternalEthernetSignalInterface_VALUES(V) V(ExternalEthernetSignalIfElectrical)
// The values list has to be defined above the line that expands it.
QUOR_LAYER_ENUM(EExternalEthernetSignalInterface, GUID{}, "")
#define EExternalEthernetSignalRate_VALUES(V) V(ExternalEthernetSignalRateGigabitEthernet)
QUOR_LAYER_ENUM(EExternalEthernetSignalRate, GUID{}, "")
#define EExternalEthernetAlarmTypeRx_VALUES(V) V(ExternalEthernetAlarmTypeRxLinkLoss)
QUOR_LAYER_ENUM(EExternalEthernetAlarmTypeRx, GUID{}, "")
#define EExternalEthernetAlarmTypeTx_VALUES(V) V(ExternalEthernetAlarmTypeTxLinkLoss)
QUOR_LAYER_ENUM(EExternalEthernetAlarmTypeTx, GUID{}, "")

inline constexpr CLSID CLSID_ComExternalEthernetConfigurationRx = "{F4D0B01A-B24A-404A-89D2-E717DBD79E47}"_guid;
// Clients keep these identifiers, so a changed digit makes the class unknown to a client built
// with the old one.
inline constexpr CLSID CLSID_ComExternalEthernetStatisticRx = "{C5985E32-4C2F-4051-BE8E-19979715683E}"_guid;
inline constexpr CLSID CLSID_ComExternalEthernetConfigurationTx = "{BC0DAB44-7A7E-47BF-AD01-CFD6AE1C2A38}"_guid;
inline constexpr CLSID CLSID_ComExternalEthernetStatisticTx = "{C1637FD7-1010-4D1E-9065-55EBAC6CFCFC}"_guid;

// Both directions' configurations: one list.
#define QUOR_EXTERNAL_ETHERNET_CONFIGURATION_METHODS(X)                                                        \
    X(Available, 0x32, GetAvailableSignalInterfaces, quor::transport::ComExternalEthernetSignalInterfaceList,  \
      "SignalInterface")                                                                                       \
    X(Available, 0x33, GetAvailableSignalRates, quor::transport::ComExternalEthernetSignalRateList, "SignalRate") \
    X(Get, 0x34, SignalInterface, EExternalEthernetSignalInterface, "SignalInterface")                         \
    X(Put, 0x34, SignalInterface, EExternalEthernetSignalInterface, "SignalInterface")                         \
    X(Get, 0x35, SignalRate, EExternalEthernetSignalRate, "SignalRate")                                        \
    X(Put, 0x35, SignalRate, EExternalEthernetSignalRate, "SignalRate")

// The order of the rows is the order of the slots, so moving or inserting one changes the layout
// for clients of both directions. Get and Put of a property share a dispatch number (0x34, 0x35),
// as a COM property does. The quoted name is the record's member and must match the name in the
// host's valid sets.
#define IExternalEthernetConfigurationRx_METHODS(X) QUOR_EXTERNAL_ETHERNET_CONFIGURATION_METHODS(X)
// The first identifier is the interface's own and the second its events'. The events' interface is
// described but has no connection point: a client asking for it gets CONNECT_E_NOCONNECTION and
// must connect to IBaseObjectEvents.
QUOR_LAYER_INTERFACE(IExternalEthernetConfigurationRx, IBaseConfiguration,
                     "{28FB7950-6928-48EE-A280-FFB8112790F9}"_guid, IExternalEthernetConfigurationRxEvents,
                     "{E140674E-A3D4-4C21-808B-F007ADF7BF10}"_guid,
                     "")
#define IExternalEthernetConfigurationTx_METHODS(X) QUOR_EXTERNAL_ETHERNET_CONFIGURATION_METHODS(X)
QUOR_LAYER_INTERFACE(IExternalEthernetConfigurationTx, IBaseConfiguration,
                     "{98BD084A-9F35-40C5-A14F-04B917A24285}"_guid, IExternalEthernetConfigurationTxEvents,
                     "{B736A52F-DCB0-45EF-B23F-29D4F27ACA0B}"_guid,
                     "")

// The alarm's type is not looked at: link loss is the one alarm.
#define IExternalEthernetStatisticRx_METHODS(X) \
    X(Method, (0x19, "", "AlarmType"), GetAlarm, EExternalEthernetAlarmTypeRx, IAlarm**)
QUOR_LAYER_INTERFACE(IExternalEthernetStatisticRx, IBaseObject, "{663E16CD-FCFB-43CC-A80A-ABD31ACE8D29}"_guid,
                     IExternalEthernetStatisticRxEvents, "{E3E8F01E-35D7-4188-93EB-381946ED39D6}"_guid,
                     "")
#define IExternalEthernetStatisticTx_METHODS(X) \
    X(Method, (0x19, "", "AlarmType, ppAlarm"), GetAlarm, EExternalEthernetAlarmTypeTx, IAlarm**)
QUOR_LAYER_INTERFACE(IExternalEthernetStatisticTx, IBaseObject, "{21387A71-7A10-4A1D-A9F7-ED1EC4E6E8B0}"_guid,
                     IExternalEthernetStatisticTxEvents, "{E2E0D96E-3507-4859-947E-1420A31E6D09}"_guid,
                     "")

inline const quor::com::MarshalledInterfaces<
    IExternalEthernetConfigurationRx, IExternalEthernetConfigurationRxEvents, IExternalEthernetConfigurationTx,
    IExternalEthernetConfigurationTxEvents, IExternalEthernetStatisticRx, IExternalEthernetStatisticRxEvents,
    IExternalEthernetStatisticTx, IExternalEthernetStatisticTxEvents>
    kExternalEthernetInterfaces;
