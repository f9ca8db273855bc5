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
}

const quor::transport::PirrowTypeLibraryPart kSectionTypes{AddSectionTypes};

}  // namespace
