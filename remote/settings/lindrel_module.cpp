// The settings server module: its classes, its type library LINDRELLib and
// their registration. The two collections are registered but not served:
// their activation gives CLASS_E_CLASSNOTAVAILABLE.
#include "ErrorHandling/Common/log_window.h"
#include "platform/com/class_factory.h"
#include "platform/com/registrar.h"
#include "remote/settings/kv_macro.h"
#include "remote/settings/kv_recipient_config.h"
#include "remote/settings/lindrel_object.h"
#include "remote/settings/record_collections.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::lindrel {

namespace {

using namespace LINDRELLib;
using com::CoclassDescription;
using com::EnumDescription;
using com::InterfaceDescription;

// A dual interface can be called through its vtable as well as through IDispatch.
// TYPEFLAG_FOLEAUTOMATION also promises that its members use only Automation-compatible types, so
// a method with any other parameter type must not be added to an interface described with these
// flags. The event interface in the library below is a plain dispatch interface and does not take
// them.
constexpr WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;

// Builds one entry of the library's interface list from the interface type. The identifier and the
// dispatch table both come from I, so they cannot disagree; the name is passed as text and has to
// be kept equal to the type's name by hand. An empty help argument leaves the entry with an empty
// help string.
template <class I>
InterfaceDescription DualInterface(std::string name, std::string help) {
    // The kind is TKIND_DISPATCH although the interface is dual: a type library describes a dual
    // interface by its dispatch side and marks it with TYPEFLAG_FDUAL. The entry holds only the
    // address of the dispatch table, so the table has to live as long as the library description
    // does.
    return {.iid = I::iid,
            .name = std::move(name),
            .kind = TKIND_DISPATCH,
            .flags = kDualFlags,
            .dispatch = &com::dispatch_table<I>(),
            .help_string = std::move(help)};
}

// The enumeration numbers are part of the contract with clients and with stored settings: a
// recipient's type is kept as its number, so RECIPIENT_EXEC_ADAPTER has to stay 4 for existing
// records to keep their meaning. New values belong at unused numbers. LindrelObject has two
// entries with IMPLTYPEFLAG_FDEFAULT because the default is chosen per direction:
// IKvSubsystemConfig for calls into the object, _ILindrelObjectEvents for the events it sends. The
// two collections carry flags of 0, hence no TYPEFLAG_FCANCREATE, in line with DllGetClassObject,
// which does not list them.
const com::TypeLibrary kLibrary{
    .libid = LIBID_LINDRELLib,
    .major = 1,
    .minor = 0,
    .lcid = 0x409,
    .name = "LINDRELLib",
    .help_string = "QUOR Lindrel 1.0 Type Library",
    .enumerations =
        {
            {.name = "ECommType",
             .values = {{"COMM_DEBUG", 0}, {"COMM_GPIB", 1}, {"COMM_RS232", 2}, {"COMM_ACTIVEX", 3},
                        {"COMM_DATASOCKET", 4}}},
            {.name = "EThreadPriorityLevel",
             .values = {{"PRIORITY_REALTIME", 0}, {"PRIORITY_HIGH", 1}, {"PRIORITY_ABOVE_NORMAL", 2},
                        {"PRIORITY_NORMAL", 3}, {"PRIORITY_BELOW_NORMAL", 4}, {"PRIORITY_LOW", 5}}},
            {.name = "EBaudRate",
             .values = {{"BAUD_RATE_1200", 0}, {"BAUD_RATE_2400", 1}, {"BAUD_RATE_4800", 2}, {"BAUD_RATE_9600", 3},
                        {"BAUD_RATE_14400", 4}, {"BAUD_RATE_19200", 5}, {"BAUD_RATE_38400", 6},
                        {"BAUD_RATE_57600", 7}, {"BAUD_RATE_115200", 8}}},
            {.name = "EFlowControlType",
             .values = {{"FLOW_CONTROL_NONE", 0}, {"FLOW_CONTROL_RTS_CTS", 1}, {"FLOW_CONTROL_DTR_DSR", 2},
                        {"FLOW_CONTROL_XON_XOFF", 3}}},
            {.name = "EStopBits", .values = {{"STOP_BITS_ONE", 0}, {"STOP_BITS_ONE_HALF", 1}, {"STOP_BITS_TWO", 2}}},
            {.name = "EParity",
             .values = {{"NONE_PARITY", 0}, {"ODD_PARITY", 1}, {"EVEN_PARITY", 2}, {"MARK_PARITY", 3},
                        {"SPACE_PARITY", 4}}},
            {.name = "EEosSequence",
             .guid = "{43170B3F-96E4-4A6D-9178-E692394DBBC1}"_guid,
             .values = {{"EOS_LF", 0}, {"EOS_CR_LF", 1}}},
            {.name = "EBusTimeout",
             .values = {{"TIMEOUT_NONE", 0},   {"TIMEOUT_10us", 1},   {"TIMEOUT_30us", 2},  {"TIMEOUT_100us", 3},
                        {"TIMEOUT_300us", 4},  {"TIMEOUT_1ms", 5},    {"TIMEOUT_3ms", 6},   {"TIMEOUT_10ms", 7},
                        {"TIMEOUT_30ms", 8},   {"TIMEOUT_100ms", 9},  {"TIMEOUT_300ms", 10}, {"TIMEOUT_1s", 11},
                        {"TIMEOUT_3s", 12},    {"TIMEOUT_10s", 13},   {"TIMEOUT_30s", 14},  {"TIMEOUT_100s", 15},
                        {"TIMEOUT_300s", 16},  {"TIMEOUT_1000s", 17}}},
            {.name = "EBusTiming", .values = {{"DELAY_350NS", 0}, {"DELAY_500NS", 1}, {"DELAY_1100NS", 2}}},
            {.name = "EGpibWriteEnd",
             .guid = "{89825B75-9FE5-4942-9134-9B38116E9A8C}"_guid,
             .values = {{"LAST_WRITE_EOS_EOI", 0}, {"LAST_WRITE_EOI", 1}}},
            {.name = "EGpibReadEnd",
             .guid = "{6DF13B5B-419E-4DAA-9527-464F5363A140}"_guid,
             .values = {{"LAST_READ_EOS", 0}, {"LAST_READ_EOI", 1}}},
            {.name = "ERecipientType",
             .values = {{"RECIPIENT_UNDEFINED", 0}, {"RECIPIENT_MODULE_INSTRUMENT", 1},
                        {"RECIPIENT_MULTI_MODULE_INSTRUMENT", 2}, {"RECIPIENT_INTEGRATED_INSTRUMENT", 3},
                        {"RECIPIENT_EXEC_ADAPTER", 4}}},
        },
    .interfaces =
        {
            DualInterface<IKvSubsystemConfig>("IKvSubsystemConfig", {}),
            DualInterface<IKvMonitoringConfig>("IKvMonitoringConfig", {}),
            DualInterface<IKvResProviderConfig>("IKvResProviderConfig", {}),
            DualInterface<IKvCommConfig>("IKvCommConfig", {}),
            DualInterface<IKvMsgExchangeConfig>("IKvMsgExchangeConfig", {}),
            DualInterface<IKvRs232Config>("IKvRs232Config", {}),
            DualInterface<IKvGpibConfig>("IKvGpibConfig", {}),
            DualInterface<IKvRecipientConfig>("IKvRecipientConfig", "IKvRecipientConfig Interface"),
            DualInterface<IKvPersistObject>("IKvPersistObject", "IKvPersistObject Interface"),
            DualInterface<IKvMacro>("IKvMacro", "IKvMacro Interface"),
            DualInterface<IKvRecipientConfigCollection>("IKvRecipientConfigCollection",
                                                        "IKvRecipientConfigCollection Interface"),
            DualInterface<IKvMacroCollection>("IKvMacroCollection", "IKvMacroCollection Interface"),
            {.iid = _ILindrelObjectEvents::iid,
             .name = "_ILindrelObjectEvents",
             .kind = TKIND_DISPATCH,
             .dispatch = &com::dispatch_table<_ILindrelObjectEvents>()},
        },
    .coclasses =
        {
            {.clsid = LINDRELLib::LindrelObject::clsid,
             .name = "LindrelObject",
             .interfaces = {{IKvSubsystemConfig::iid, IMPLTYPEFLAG_FDEFAULT},
                            {IKvMonitoringConfig::iid, 0},
                            {IKvResProviderConfig::iid, 0},
                            {IKvCommConfig::iid, 0},
                            {IKvMsgExchangeConfig::iid, 0},
                            {IKvRs232Config::iid, 0},
                            {IKvGpibConfig::iid, 0},
                            {_ILindrelObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}},
             .help_string = "QUOR LindrelObject Class"},
            {.clsid = LINDRELLib::KvRecipientConfig::clsid,
             .name = "KvRecipientConfig",
             .interfaces = {{IKvRecipientConfig::iid, IMPLTYPEFLAG_FDEFAULT}, {IKvPersistObject::iid, 0}},
             .help_string = "QUOR KvRecipientConfig Class"},
            {.clsid = LINDRELLib::KvMacro::clsid,
             .name = "KvMacro",
             .interfaces = {{IKvMacro::iid, IMPLTYPEFLAG_FDEFAULT}, {IKvPersistObject::iid, 0}},
             .help_string = "QUOR KvMacro Class"},
            {.clsid = LINDRELLib::KvRecipientConfigCollection::clsid,
             .name = "KvRecipientConfigCollection",
             .flags = 0,
             .interfaces = {{IKvRecipientConfigCollection::iid, IMPLTYPEFLAG_FDEFAULT}},
             .help_string = "QUOR KvRecipientConfigCollection Class"},
            {.clsid = LINDRELLib::KvMacroCollection::clsid,
             .name = "KvMacroCollection",
             .flags = 0,
             .interfaces = {{IKvMacroCollection::iid, IMPLTYPEFLAG_FDEFAULT}},
             .help_string = "QUOR KvMacroCollection Class"},
        },
};
// Has to stay below kLibrary: namespace-scope objects of one source file are initialised in the
// order of their definitions and destroyed in reverse, so the library is complete before it is
// announced and still exists when the announcement goes.
const com::TypeLibraryAnnouncement kAnnounced{kLibrary};

// Takes the ProgID without its version and derives the versioned one: "Lindrel.KvRecipientConfig"
// gives "Lindrel.KvRecipientConfig.1", the text that the recipient record also names as its error
// source, so the two must change together. A name passed with its version would end in ".1.1".
com::ClassRegistration Apartment(const CLSID& clsid, std::string description, std::string prog_id) {
    // The description is moved because it is used once, while prog_id is read for two members and
    // is left intact. The shared library identifier ties every class registered this way to
    // kLibrary.
    return {.clsid = clsid,
            .description = std::move(description),
            .prog_id = prog_id + ".1",
            .version_independent_prog_id = prog_id,
            .programmable = true,
            .threading_model = com::ThreadingModel::apartment,
            .type_library = LIBID_LINDRELLib};
}

// The recipient record's ProgIDs have no maker part.
const com::ClassRegistration kClasses[] = {
    Apartment(LINDRELLib::LindrelObject::clsid, "QUOR LindrelObject Class", "QUOR.Lindrel.LindrelObject"),
    Apartment(LINDRELLib::KvRecipientConfig::clsid, "KvRecipientConfig Class", "Lindrel.KvRecipientConfig"),
    Apartment(LINDRELLib::KvMacro::clsid, "QUOR KvMacro Class", "QUOR.Lindrel.KvMacro"),
    Apartment(LINDRELLib::KvRecipientConfigCollection::clsid, "QUOR KvRecipientConfigCollection Class",
              "QUOR.Lindrel.KvRecipientConfigCollection"),
    Apartment(LINDRELLib::KvMacroCollection::clsid, "QUOR KvMacroCollection Class",
              "QUOR.Lindrel.KvMacroCollection"),
};

// The module's link to the exception-log window; it starts the viewer when
// the first record is written.
QuorError::CLogWindowClient exception_log_window;

}  // namespace

}  // namespace quor::lindrel

// COM looks this function up by name, which is why it has C linkage. A new creatable class needs
// an entry in three places: the coclasses of kLibrary, kClasses, and the type list here. With the
// first two alone it is registered but cannot be activated.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    // KvRecipientConfig and KvMacro take their static clsid from LINDRELLib, as the entries in
    // kClasses do, so the identifier registered and the one served are the same constant.
    return quor::com::GetClassObjectOf<quor::lindrel::LindrelObject, quor::lindrel::KvRecipientConfig,
                                       quor::lindrel::KvMacro>(clsid, riid, object);
}
// S_OK allows COM to unload the module and S_FALSE keeps it loaded. Unloading also destroys the
// static objects above, among them kLibrary and the exception-log link.
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() {
    // Passes the whole of kClasses, the two collections included, together with the type library.
    return quor::com::register_server(quor::lindrel::kClasses, &quor::lindrel::kLibrary);
}
extern "C" HRESULT DllUnregisterServer() {
    // Works from the same table and library as registration, so both must name the same classes. A
    // class taken out of kClasses is no longer passed here, and a registration made earlier for it
    // would stay behind.
    return quor::com::unregister_server(quor::lindrel::kClasses, &quor::lindrel::kLibrary);
}
