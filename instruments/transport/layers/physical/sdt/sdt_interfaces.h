/*
 * Declares what clients see of the disruption receivers: settings, results and the measurement
 * switch, each as a macro list of methods followed by the declaration of its interface. Each entry
 * carries its DISPID and help text, the method's name and its type, so an interface is changed by
 * editing its list. The position in the list fixes the vtable slot and the number fixes the
 * late-bound call, so moving an entry breaks one kind of client and renumbering it the other. The
 * closing object makes the three interfaces known for marshalling.
 */
#pragma once
// The service disruption receivers' interfaces, each its list of methods
// in vtable order (which is not their DISPIDs' order), and their classes'
// identities.
#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/physical/sdt/sdt_types.h"
#include "platform/com/dispatch.h"

// A class identity names what is created, while the GUIDs given with the interfaces below name
// what is asked of it. COM clients store these values, so a changed one makes the class impossible
// to find for programs already built.
inline constexpr CLSID CLSID_ComSdtConfigurationRx = "{BD1563BC-78C9-4E75-8590-030D4DABFF19}"_guid;
// Being inline, each constant is one object across the sources that include this header.
inline constexpr CLSID CLSID_ComSdtStatisticRx = "{126BA724-23C5-40EE-AB15-D948A6D9BB16}"_guid;
inline constexpr CLSID CLSID_ComSdtInjectionRx = "{7DB44F01-5B6F-4A72-B763-7D86CBA5F001}"_guid;

// clang-format off
#define ISdtConfigurationRx_METHODS(X)                                                                               \
    X(CustomGet, (0x38, "The Active Data Path Used For SDT Measurement.", "pActiveDataPath"), ActiveDataPath, BSTR)  \
    X(CustomPut, (0x36, "The Test Period. (usec)"), TestPeriod, LONG)                                                \
    X(CustomGet, (0x36, "The Test Period. (usec)", "pPeriod"), TestPeriod, LONG)                                     \
    X(CustomPut, (0x37, "The No Defect Time. (usec)"), NoDefectTime, LONG)                                           \
    X(CustomGet, (0x37, "The No Defect Time. (usec)", "pTime"), NoDefectTime, LONG)                                  \
    X(Method, (0x32, "Retrieves the list of available layers.", "ppLayerList"), GetAvailableLayers, ISdtLayerList**) \
    X(CustomGet, (0x33, "The layer in which the trigger is selected.", "pLayer"), Layer, ESdtLayer)                  \
    X(CustomPut, (0x33, "The layer in which the trigger is selected."), Layer, ESdtLayer)                            \
    X(Method,                                                                                                        \
      (0x34, "Retrieves the list of available triggers.", "ppTriggerList"),                                          \
      GetAvailableTriggers, ISdtTriggerList**)                                                                       \
    X(CustomGet, (0x35, "The trigger for service disruption time measurement.", "pTrigger"), Trigger, ESdtTrigger)   \
    X(CustomPut, (0x35, "The trigger for service disruption time measurement."), Trigger, ESdtTrigger)
// The list is not passed as an argument, so the interface name and the list's name must stay
// paired. A property's get and put share one DISPID, as Automation expects: TestPeriod uses 0x36
// for both. The put comes before the get for the two times and after it for the layer and the
// trigger, and making that uniform would move vtable slots.
QUOR_LAYER_INTERFACE(ISdtConfigurationRx, IBaseObject, "{135F355D-926C-4301-B0C0-554F467784CA}"_guid,
                     ISdtConfigurationRxEvents, "{E93C8530-7B08-43DB-9276-DF53D664D64F}"_guid,
                     "Manages the configuration functions for Service Disruption Time.")

// The alarm of the type whole; any type but 0 is refused, the caller's
// pointer null.
inline constexpr LayerItemKeys kSdtAlarmKeys{0xFFFFFFFF, MakeFamilyHResult(0x40C),
                                             "Unable to get SDT Alarm, reference not found"};

// The entries are results to be read, so there is no put among them. TotalCount (0x1F) stands
// before TotalTime (0x1E), and sorting them by number would swap their vtable slots. GetAlarm is
// an Item entry: it names the alarm class and the keys above, which decide the type accepted and
// the error for the others.
#define ISdtStatisticRx_METHODS(X)                                                                                \
    X(Item,                                                                                                       \
      (0x19, "Retrieves an interface containing the properties of an alarm (current state, history state and "    \
             "alarmed seconds).", "AlarmType, ppAlarm"),                                                          \
      GetAlarm, ESdtAlarmType, quor::transport::ComAlarm, kSdtAlarmKeys)                                          \
    X(CustomGet, (0x1A, "The Shortest Service Disruption Time. (usec) ", "pShortestTime"), ShortestTime, VARIANT) \
    X(CustomGet, (0x1B, "The Longest Service Disruption Time. (usec)", "pLongestTime"), LongestTime, VARIANT)     \
    X(CustomGet, (0x1C, "The Last Service Disruption Time. (usec)", "pLastTime"), LastTime, VARIANT)              \
    X(CustomGet, (0x1D, "The Average Service Disruption Time. (usec)", "pAverageTime"), AverageTime, VARIANT)     \
    X(CustomGet, (0x1F, "The Total Count of Service Disruption. (usec)", "pTotalCount"), TotalCount, VARIANT)     \
    X(CustomGet, (0x1E, "The Total Disruption Time. (usec)", "pTotalTime"), TotalTime, VARIANT)
// DISPIDs need to be unique only within one interface: 0x19 is GetAlarm here and MeasurementStatus
// in the injection interface. The second GUID belongs to the events interface, which clients
// connect to separately.
QUOR_LAYER_INTERFACE(ISdtStatisticRx, IBaseObject, "{A62686BC-24B4-460E-9928-531DD566CBAB}"_guid,
                     ISdtStatisticRxEvents, "{311D3749-787E-41B0-B3FE-7826EE202C45}"_guid,
                     "Provides the statistics for Service Disruption Time in the RX direction.")

#define ISdtInjectionRx_METHODS(X)                                                                                 \
    X(Get,                                                                                                         \
      (0x19, "The SDT Measurement Status (true: test is started, false: test is stopped).", "pMeasurementStatus"), \
      MeasurementStatus, VARIANT_BOOL, "MeasurementStatus")                                                        \
    X(CustomPut,                                                                                                   \
      (0x19, "The SDT Measurement Status (true: test is started, false: test is stopped)."),                       \
      MeasurementStatus, VARIANT_BOOL)
QUOR_LAYER_INTERFACE(ISdtInjectionRx, IBaseObject, "{9E9B5EB1-B056-462E-84D1-CA8A2551255D}"_guid,
                     ISdtinjectionRxEvents, "{F67CB29C-CE94-4E3C-A6F2-1D260083A32F}"_guid,
                     "Manages the injection functions for Service Disruption Time.")
// clang-format on

// Known to the process, so that each is carried across processes and its
// type information names the base it derives from.
inline const LayerMarshalledInterfaces<ISdtConfigurationRx, ISdtStatisticRx, ISdtInjectionRx> kSdtInterfaces;
