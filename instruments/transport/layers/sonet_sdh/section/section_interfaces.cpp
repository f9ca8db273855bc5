// The dispatch tables of section_interfaces.h, and the section layers'
// types in the server's type library: their enumerations, numbered 0, 1,
// 2... in the order of their names, and each class with its default
// interface (and that interface's help), IBaseObjectEvents its default
// source and its own event interface.
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

#include <initializer_list>
#include <string>

#include "instruments/transport/framework/com/pirrow_type_library.h"

using namespace quor::com;
using quor::transport::DescribeInterface;

template <>
const DispatchTable& quor::com::dispatch_table<IRegeneratorSectionInjection>() {
    using I = IRegeneratorSectionInjection;
    static const DispatchTable table{
        method(0x32, "GetAvailableAlarmTypes", &I::GetAvailableAlarmTypes),
        method(0x33, "GetAvailableErrorTypes", &I::GetAvailableErrorTypes),
        method(0x34, "GetErrorType", &I::GetErrorType),
        method(0x35, "SetErrorType", &I::SetErrorType),
        prop_get(0x36, "AlarmType", &I::get_AlarmType),
        prop_put(0x36, "AlarmType", &I::put_AlarmType),
        prop_get(0x37, "TraceFormat", &I::get_TraceFormat),
        prop_put(0x37, "TraceFormat", &I::put_TraceFormat),
        method(0x3B, "GetAvailableTraceFormats", &I::GetAvailableTraceFormats),
        method(0x38, "GetTrace", &I::GetTrace),
        method(0x39, "SetTrace", &I::SetTrace),
        prop_get(0x3A, "TraceStatus", &I::get_TraceStatus),
        prop_put(0x3A, "TraceStatus", &I::put_TraceStatus),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IRegeneratorSectionOhInjection>() {
    using I = IRegeneratorSectionOhInjection;
    static const DispatchTable table{
        method(0x19, "GetOhByte", &I::GetOhByte),
        method(0x1A, "SetOhByte", &I::SetOhByte),
        method(0x1B, "RestoreDefaultOhBytes", &I::RestoreDefaultOhBytes),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IRegeneratorSectionInjectionEvents>() {
    static const DispatchTable table{};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IRegeneratorSectionOhInjectionEvents>() {
    static const DispatchTable table{};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IMultiplexSectionInjection>() {
    using I = IMultiplexSectionInjection;
    static const DispatchTable table{
        method(0x32, "GetAvailableAlarmTypes", &I::GetAvailableAlarmTypes),
        method(0x33, "GetAvailableErrorTypes", &I::GetAvailableErrorTypes),
        method(0x34, "GetErrorType", &I::GetErrorType),
        method(0x35, "SetErrorType", &I::SetErrorType),
        prop_get(0x36, "AlarmType", &I::get_AlarmType),
        prop_put(0x36, "AlarmType", &I::put_AlarmType),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IMultiplexSectionInjectionEvents>() {
    static const DispatchTable table{};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IMultiplexSectionOhInjection>() {
    using I = IMultiplexSectionOhInjection;
    static const DispatchTable table{
        prop_get(0x2B, "SynchStatusMessage", &I::get_SynchStatusMessage),
        prop_put(0x2B, "SynchStatusMessage", &I::put_SynchStatusMessage),
        prop_get(0x2C, "SsBits", &I::get_SsBits),
        prop_put(0x2C, "SsBits", &I::put_SsBits),
        prop_get(0x2D, "ApsSwitchingMode", &I::get_ApsSwitchingMode),
        prop_get(0x2E, "ApsLinearRequest", &I::get_ApsLinearRequest),
        prop_get(0x2F, "ApsRingRequest", &I::get_ApsRingRequest),
        prop_get(0x30, "ApsChannel", &I::get_ApsChannel),
        prop_get(0x31, "ApsDestinationNodeId", &I::get_ApsDestinationNodeId),
        prop_get(0x32, "ApsProtectedChannel", &I::get_ApsProtectedChannel),
        prop_get(0x33, "ApsSourceNodeId", &I::get_ApsSourceNodeId),
        prop_get(0x34, "ApsArchitecture", &I::get_ApsArchitecture),
        prop_get(0x35, "ApsBridgeRequest", &I::get_ApsBridgeRequest),
        prop_get(0x36, "ApsLinearOperationMode", &I::get_ApsLinearOperationMode),
        prop_get(0x37, "ApsRingOperationMode", &I::get_ApsRingOperationMode),
        method(0x19, "GetOhByte", &I::GetOhByte),
        method(0x1A, "SetOhByte", &I::SetOhByte),
        method(0x1B, "GetAvailableSynchStatusMessages", &I::GetAvailableSynchStatusMessages),
        method(0x1C, "GetAvailableSsBits", &I::GetAvailableSsBits),
        method(0x1D, "GetAvailableApsSwitchingModes", &I::GetAvailableApsSwitchingModes),
        method(0x1E, "GetAvailableApsLinearRequests", &I::GetAvailableApsLinearRequests),
        method(0x1F, "GetAvailableApsRingRequests", &I::GetAvailableApsRingRequests),
        method(0x20, "GetAvailableApsChannels", &I::GetAvailableApsChannels),
        method(0x21, "GetAvailableApsDestinationNodeIds", &I::GetAvailableApsDestinationNodeIds),
        method(0x22, "GetAvailableApsProtectedChannels", &I::GetAvailableApsProtectedChannels),
        method(0x23, "GetAvailableApsSourceNodeIds", &I::GetAvailableApsSourceNodeIds),
        method(0x24, "GetAvailableApsArchitectures", &I::GetAvailableApsArchitectures),
        method(0x25, "GetAvailableApsBridgeRequests", &I::GetAvailableApsBridgeRequests),
        method(0x26, "GetAvailableApsLinearOperationModes", &I::GetAvailableApsLinearOperationModes),
        method(0x27, "GetAvailableApsRingOperationModes", &I::GetAvailableApsRingOperationModes),
        method(0x28, "SetLinearAps", &I::SetLinearAps),
        method(0x29, "SetRingAps", &I::SetRingAps),
        method(0x2A, "RestoreDefaultOhBytes", &I::RestoreDefaultOhBytes),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IMultiplexSectionStatisticRx>() {
    using I = IMultiplexSectionStatisticRx;
    static const DispatchTable table{
        method(0x19, "GetAlarm", &I::GetAlarm),
        method(0x1A, "GetError", &I::GetError),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IMultiplexSectionOhInjectionRx>() {
    using I = IMultiplexSectionOhInjectionRx;
    static const DispatchTable table{
        method(0x19, "GetAvailableApsSwitchingModes", &I::GetAvailableApsSwitchingModes),
        prop_get(0x1A, "ApsSwitchingMode", &I::get_ApsSwitchingMode),
        prop_put(0x1A, "ApsSwitchingMode", &I::put_ApsSwitchingMode),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IMultiplexSectionOhStatisticRx>() {
    using I = IMultiplexSectionOhStatisticRx;
    static const DispatchTable table{
        method(0x19, "GetOhByte", &I::GetOhByte),
        prop_get(0x1A, "SynchStatusMessage", &I::get_SynchStatusMessage),
        prop_get(0x1B, "SsBits", &I::get_SsBits),
        prop_get(0x1C, "ApsLinearRequest", &I::get_ApsLinearRequest),
        prop_get(0x1D, "ApsRingRequest", &I::get_ApsRingRequest),
        prop_get(0x1E, "ApsChannel", &I::get_ApsChannel),
        prop_get(0x1F, "ApsDestinationNodeId", &I::get_ApsDestinationNodeId),
        prop_get(0x20, "ApsProtectedChannel", &I::get_ApsProtectedChannel),
        prop_get(0x21, "ApsSourceNodeId", &I::get_ApsSourceNodeId),
        prop_get(0x22, "ApsArchitecture", &I::get_ApsArchitecture),
        prop_get(0x23, "ApsBridgeRequest", &I::get_ApsBridgeRequest),
        prop_get(0x24, "ApsLinearOperationMode", &I::get_ApsLinearOperationMode),
        prop_get(0x25, "ApsRingOperationMode", &I::get_ApsRingOperationMode),
    };
    return table;
}

namespace {

struct Enumeration {
    const char* name;
    std::initializer_list<const char*> values;
};

const Enumeration kEnumerations[] = {
    {"ERegeneratorSectionErrorType", {"RegSectionErrorTypeB1"}},
    {"ERegeneratorSectionAlarmType", {"RegSectionAlarmTypeLof", "RegSectionAlarmTypeSef", "RegSectionAlarmTypeTim"}},
    {"ERegeneratorSectionOhByte",
     {"RegSectionOhByteA1", "RegSectionOhByteA2", "RegSectionOhByteJ0Z0", "RegSectionOhByteB1", "RegSectionOhByteE1",
      "RegSectionOhByteF1", "RegSectionOhByteD1", "RegSectionOhByteD2", "RegSectionOhByteD3"}},
    {"ETraceFormat", {"TraceFormat16Byte", "TraceFormat64Byte"}},
    {"EErrorGenerationMode", {"ErrorGenerationModeManual", "ErrorGenerationModeAutomated"}},
    {"EMultiplexSectionErrorType", {"MultSectionErrorTypeB2", "MultSectionErrorTypeRei"}},
    {"EMultiplexSectionAlarmType", {"MultSectionAlarmTypeAis", "MultSectionAlarmTypeRdi"}},
    {"EMultiplexSectionOhByte",
     {"MultSectionOhByteH1", "MultSectionOhByteH2", "MultSectionOhByteH3", "MultSectionOhByteB2",
      "MultSectionOhByteK1", "MultSectionOhByteK2", "MultSectionOhByteD4", "MultSectionOhByteD5",
      "MultSectionOhByteD6", "MultSectionOhByteD7", "MultSectionOhByteD8", "MultSectionOhByteD9",
      "MultSectionOhByteD10", "MultSectionOhByteD11", "MultSectionOhByteD12", "MultSectionOhByteZ1S1",
      "MultSectionOhByteZ2M0M1", "MultSectionOhByteE2"}},
    {"ESsBits", {"SsBits_00", "SsBits_01", "SsBits_10", "SsBits_11"}},
    {"EApsSwitchingMode", {"ApsSwitchingModeLinear", "ApsSwitchingModeRing"}},
};

struct Class {
    CLSID clsid;
    const char* name;
    InterfaceDescription interface;
    InterfaceDescription events;
    const char* interface_help;
};

void AddClass(TypeLibrary& library, Class type) {
    const IID interface = type.interface.iid, events = type.events.iid;
    type.interface.help_string = type.interface_help;
    library.interfaces.push_back(std::move(type.interface));
    library.interfaces.push_back(std::move(type.events));
    const std::string name = type.name;
    library.coclasses.push_back({.clsid = type.clsid,
                                 .name = name,
                                 .interfaces = {{interface, IMPLTYPEFLAG_FDEFAULT},
                                                {IBaseObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                                                {events, IMPLTYPEFLAG_FSOURCE}},
                                 .help_string = "Implements the functionality of the I" + name.substr(3) + " interface."});
}

template <class Itf, class Events>
Class ClassOf(CLSID clsid, const char* name, const char* help) {
    return {clsid, name, DescribeInterface<Itf>(), DescribeInterface<Events>(true), help};
}

void AddSectionTypes(TypeLibrary& library) {
    for (const Enumeration& type : kEnumerations) {
        EnumDescription described{.name = type.name};
        for (const char* value : type.values)
            described.values.push_back({value, static_cast<LONG>(described.values.size())});
        library.enumerations.push_back(std::move(described));
    }
    AddClass(library, ClassOf<IRegeneratorSectionInjection, IRegeneratorSectionInjectionEvents>(
                          CLSID_ComRegeneratorSectionInjection, "ComRegeneratorSectionInjection",
                          "Manages the injection functionalities of the Regenerator Section Layer."));
    AddClass(library, ClassOf<IRegeneratorSectionOhInjection, IRegeneratorSectionOhInjectionEvents>(
                          CLSID_ComRegeneratorSectionOhInjection, "ComRegeneratorSectionOhInjection",
                          "Manages the injection functionalities of the Regenerator Section Overhead."));
    AddClass(library, ClassOf<IMultiplexSectionInjection, IMultiplexSectionInjectionEvents>(
                          CLSID_ComMultiplexSectionInjection, "ComMultiplexSectionInjection",
                          "Manages the injection functionalities of the Multiplex Section Layer."));
    AddClass(library, ClassOf<IMultiplexSectionOhInjection, IMultiplexSectionOhInjectionEvents>(
                          CLSID_ComMultiplexSectionOhInjection, "ComMultiplexSectionOhInjection",
                          "Manages the injection functionalities of the Multiplex Section Overhead."));
    AddClass(library, ClassOf<IMultiplexSectionStatisticRx, IMultiplexSectionStatisticRxEvents>(
                          CLSID_ComMultiplexSectionStatisticRx, "ComMultiplexSectionStatisticRx",
                          "Manages the statistics of the Multiplex Section Layer."));
    AddClass(library, ClassOf<IMultiplexSectionOhInjectionRx, IMultiplexSectionOhInjectionRxEvents>(
                          CLSID_ComMultiplexSectionOhInjectionRx, "ComMultiplexSectionOhInjectionRx",
                          "Manages the APS switching mode of the Multiplex Section receiver."));
    AddClass(library, ClassOf<IMultiplexSectionOhStatisticRx, IMultiplexSectionOhStatisticRxEvents>(
                          CLSID_ComMultiplexSectionOhStatisticRx, "ComMultiplexSectionOhStatisticRx",
                          "Manages the received overhead of the Multiplex Section Layer."));
}

const quor::transport::PirrowTypeLibraryPart kSectionTypes{AddSectionTypes};

}  // namespace
