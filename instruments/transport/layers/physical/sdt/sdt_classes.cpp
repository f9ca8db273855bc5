// The service disruption receivers' classes, made here once, and their
// types in the server's type library with the classes of its lists.
#include "instruments/transport/layers/physical/sdt/com_sdt_configuration_rx.h"
#include "instruments/transport/layers/physical/sdt/com_sdt_injection_rx.h"
#include "instruments/transport/layers/physical/sdt/com_sdt_statistic_rx.h"

using namespace quor::transport;

// Each line takes one class, so a further receiver class needs its own line here.
QUOR_LAYER_CLASS(ComSdtConfigurationRx)
QUOR_LAYER_CLASS(ComSdtStatisticRx)
QUOR_LAYER_CLASS(ComSdtInjectionRx)

namespace {

// Turns a table of rows into one enumeration description, so names and numbers come from the table
// alone.
quor::com::EnumDescription Enumeration(const char* name, GUID guid, const char* help, std::span<const SdtEnumRow> rows) {
    quor::com::EnumDescription described{.name = name, .guid = guid, .help_string = help};
    // The rows are appended in table order, which becomes the order of the described values.
    for (const SdtEnumRow& row : rows) described.values.push_back({row.name, row.value});
    return described;
}

constexpr SdtEnumRow kAlarmTypeRows[] = {{"SdtAlarmTypeSd", SdtAlarmTypeSd}};

// Appends to the library it is given and leaves existing entries alone. The names, numbers and
// GUIDs are what clients bind to, so changing one breaks those already built.
void AddSdtEnumerations(quor::com::TypeLibrary& library) {
    library.enumerations.push_back(Enumeration("ESdtLayer", "{E7E9DC89-0005-4F02-AAD8-71B15A171FA2}"_guid,
                                               "Supported SDH Layer For Service Disruption Time .", kSdtLayerRows));
    library.enumerations.push_back(Enumeration("ESdtTrigger", "{B1DCE861-8819-40C6-A465-A72619C00F2B}"_guid,
                                               "Supported Trigger For Service Disruption Time .", kSdtTriggerRows));
    library.enumerations.push_back(Enumeration("ESdtAlarmType", "{B13285CF-1832-4278-8DD4-75075539549E}"_guid,
                                               "Service Disruption Time Alarm Types.", kAlarmTypeRows));
    // The two list classes are described from their interfaces, under the class identities passed
    // here.
    library.coclasses.push_back(DescribeListClass<ISdtLayerList>(CLSID_ComSdtLayerList));
    library.coclasses.push_back(DescribeListClass<ISdtTriggerList>(CLSID_ComSdtTriggerList));
}

// Holds only the function's address; the descriptions are built when it is called with a library.
const PirrowTypeLibraryPart kSdtEnumerations{&AddSdtEnumerations};

}  // namespace
