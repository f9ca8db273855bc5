// The dispatch tables of rs_tx_interfaces.h, and the types they add to the
// server's type library.
#include "instruments/transport/layers/sonet_sdh/section/rs_tx_interfaces.h"

#include "instruments/transport/framework/com/pirrow_type_library.h"

using namespace quor::com;

template <>
const DispatchTable& quor::com::dispatch_table<IRegeneratorSectionInjection>() {
    using I = IRegeneratorSectionInjection;
    // Built on the first call and then shared by reference. A property's get and put rows carry
    // the same id, as Automation tells them apart by the kind of call. Clients may have these ids
    // compiled in, so an existing id must not be changed or reused; a new member needs a free one.
    // Rows follow the declaration order of the interface, which is why 0x3B stands before 0x38.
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
    // Ids count within one interface, so they need to be unique here and among the inherited
    // members, not against the injection table above.
    static const DispatchTable table{
        method(0x19, "GetOhByte", &I::GetOhByte),
        method(0x1A, "SetOhByte", &I::SetOhByte),
        method(0x1B, "RestoreDefaultOhBytes", &I::RestoreDefaultOhBytes),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IRegeneratorSectionInjectionEvents>() {
    // The interface declares no events of its own, so the table has no rows. The definition is
    // still needed, because the header declares this specialization and its users link against it.
    static const DispatchTable table{};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IRegeneratorSectionOhInjectionEvents>() {
    static const DispatchTable table{};
    return table;
}

namespace {

struct EnumType {
    const char* name;
    // The list only refers to its strings. Their array lives as long as kEnumerations because the
    // table is brace-initialized at namespace scope; a list filled from a temporary elsewhere
    // would dangle.
    std::initializer_list<const char*> values;  // 0, 1, 2...
};

// Position gives the value: RegSectionOhByteJ0Z0 stands third and becomes 2, the key kJ0Z0 of the
// overhead record. Add new names at the end, since one put in the middle renumbers all that
// follow. Where the header spells out enumerators, both lists must agree.
const EnumType kEnumerations[] = {
    {"ERegeneratorSectionErrorType", {"RegSectionErrorTypeB1"}},
    {"ERegeneratorSectionAlarmType", {"RegSectionAlarmTypeLof", "RegSectionAlarmTypeSef", "RegSectionAlarmTypeTim"}},
    {"ERegeneratorSectionOhByte",
     {"RegSectionOhByteA1", "RegSectionOhByteA2", "RegSectionOhByteJ0Z0", "RegSectionOhByteB1", "RegSectionOhByteE1",
      "RegSectionOhByteF1", "RegSectionOhByteD1", "RegSectionOhByteD2", "RegSectionOhByteD3"}},
    {"ETraceFormat", {"TraceFormat16Byte", "TraceFormat64Byte"}},
    {"EErrorGenerationMode", {"ErrorGenerationModeManual", "ErrorGenerationModeAutomated"}},
};

// Each class: its default interface with its help, IBaseObjectEvents its
// default source, and its own event interface.
struct ClassType {
    CLSID clsid;
    // Must begin with the three letters "Com", which the help text below cuts off.
    const char* name;
    InterfaceDescription interface;
    InterfaceDescription events;
    const char* help;
};

// Appends to the library the enumerations first, then for each class its two interfaces and the
// coclass that refers to them by IID.
void AddRsTxTypes(TypeLibrary& library) {
    using quor::transport::DescribeInterface;
    for (const EnumType& type : kEnumerations) {
        EnumDescription described{.name = type.name};
        // The size is read before the element is added, so the first name gets 0 and the next 1.
        for (const char* value : type.values)
            described.values.push_back({value, static_cast<LONG>(described.values.size())});
        library.enumerations.push_back(std::move(described));
    }
    // Not const, because the loop below completes the descriptions and then moves them into the
    // library.
    ClassType classes[] = {
        {CLSID_ComRegeneratorSectionInjection, "ComRegeneratorSectionInjection",
         DescribeInterface<IRegeneratorSectionInjection>(), DescribeInterface<IRegeneratorSectionInjectionEvents>(true),
         "Manages the injection functionalities of the Regenerator Section Layer."},
        {CLSID_ComRegeneratorSectionOhInjection, "ComRegeneratorSectionOhInjection",
         DescribeInterface<IRegeneratorSectionOhInjection>(),
         DescribeInterface<IRegeneratorSectionOhInjectionEvents>(true),
         "Manages the injection functionalities of the Regenerator Section Overhead."},
    };
    for (ClassType& type : classes) {
        // Copied before the descriptions are moved away, since the coclass entry below still needs
        // both ids.
        const IID interface = type.interface.iid, events = type.events.iid;
        // Has to be set before the move, or the library's copy would lack the class's help text.
        type.interface.help_string = type.help;
        library.interfaces.push_back(std::move(type.interface));
        library.interfaces.push_back(std::move(type.events));
        // The source flag marks interfaces the object calls and the client implements; without it
        // the interface is one the object implements. The help text joins "I" to the name without
        // "Com", giving "IRegeneratorSectionInjection" for the first class.
        library.coclasses.push_back(
            {.clsid = type.clsid,
             .name = type.name,
             .interfaces = {{interface, IMPLTYPEFLAG_FDEFAULT},
                            {IBaseObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                            {events, IMPLTYPEFLAG_FSOURCE}},
             .help_string = std::string("Implements the functionality of the I") + (type.name + 3) + " interface."});
    }
}

// Nothing here refers to this object by name: constructing it is what hands AddRsTxTypes over, so
// it must stay although it looks idle.
const quor::transport::PirrowTypeLibraryPart kRsTxTypes{AddRsTxTypes};

}  // namespace
