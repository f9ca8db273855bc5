/*
 * Lists COM interfaces as row macros: each METHODS list is handed a macro X and expands it once
 * per method, so whoever supplies X decides what a row becomes. Two lists, for receive settings
 * and receive statistics, also take their row kinds and enumerations as arguments, which lets a
 * layer with other label or alarm types reuse them. The TU-3 and high-order families both derive
 * from the same five bases, each interface with an IID and an events interface of its own. A
 * changed base row therefore reaches both families, and because clients bind to slots and DISPIDs,
 * existing rows have to keep their place and number.
 */
#pragma once
// The path layers' base interfaces, each one list of its methods in slot
// order, and their enumerations: what a path receiver expects (trace,
// signal label, TIM and PLM monitoring), its statistics and received
// overhead; what a path transmitter injects (errors, alarms, its trace)
// and its overhead bytes with the C2 signal label. A path layer's own
// interfaces derive from these without adding a method.
#include <cstdint>
#include <span>
#include <string>

#include "instruments/transport/database/path_types.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

// The C2 signal-label codes a client names (EPathSignalLabelSdh), each
// named "PathSignalLabelSdh_" and its code in upper-case hexadecimal.
enum EPathSignalLabelSdh : LONG {};
// The codes in ascending order, with gaps: nothing stands between 0x06 and 0x12, and 0xFD is
// absent. The enumeration above has no enumerators but a fixed LONG base, so it can hold a code
// that is not listed here. The path fixture relies on this when it stores 0x07 in a receiver's
// record and expects get_PathSignalLabel to return 0x07. The labels that the TU-3 child table
// selects, 0x04, 0x12 and 0xFE, are all listed.
inline constexpr std::uint8_t kPathSignalLabelCodes[] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,
    0x1C, 0x20, 0xCF, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE,
    0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF,
};
// Rows of 17, 17 and 16 codes make 50. A code dropped or added by mistake stops the build here,
// but a mistyped or repeated one does not, as only the count is compared.
static_assert(std::size(kPathSignalLabelCodes) == 50);
// Takes a byte, while EPathSignalLabelSdh is a LONG that converts without a cast: 0x1FE would
// arrive as 0xFE and be named as that code.
std::string PathSignalLabelName(std::uint8_t code);

// Declared with the paths' records; named here for the library.
template <>
struct LayerEnumeration<EPathErrorType> {
    // This specialisation has to be visible before LayerEnumeration<EPathErrorType> is first used
    // in a source file. Otherwise the primary template could be instantiated for the type, and a
    // later specialisation would make the program ill-formed. The two specialisations below follow
    // the same rule.
    static constexpr const char* kName = "EPathErrorType";
    static constexpr GUID kGuid = "{812A1324-18EC-4577-8FC9-315723D8B591}"_guid;
    static constexpr const char* kHelp = "Path Error Types.";
    // B3 is the path's parity byte, which shows errors on the way to this end; REI is the far
    // end's report, carried back in G1, of the errors it counted itself.
    static constexpr const char* kValues[] = {"PathErrorTypeB3", "PathErrorTypeRei"};
};
template <>
struct LayerEnumeration<EPathAlarmType> {
    static constexpr const char* kName = "EPathAlarmType";
    static constexpr GUID kGuid = "{DF2B381A-EDFA-497F-B666-D623C0F1D539}"_guid;
    static constexpr const char* kHelp = "Path Alarm Types.";
    // The position matters, because alarm triggers are numbered from a layer's first one in this
    // order. PathAlarmTypeAis is at 0 and PathAlarmTypePlm at 8, and the path fixture looks for
    // AIS at `base` and for PLM at `base + 8`. A name inserted before PLM would shift it and the
    // names after it away from those numbers.
    static constexpr const char* kValues[] = {
        "PathAlarmTypeAis", "PathAlarmTypeRdi", "PathAlarmTypeErdiPsd", "PathAlarmTypeErdiPcd",
        "PathAlarmTypeErdiPpd", "PathAlarmTypeLom", "PathAlarmTypeLop", "PathAlarmTypeTim",
        "PathAlarmTypePlm", "PathAlarmTypePdi", "PathAlarmTypeUneq"};
};
template <>
struct LayerEnumeration<EPathOhByte> {
    static constexpr const char* kName = "EPathOhByte";
    static constexpr GUID kGuid = "{E23611E0-0EDC-4E21-A14E-D624088038E1}"_guid;
    static constexpr const char* kHelp = "Base Path Overhead Bytes.";
    // The nine bytes in the order they have in the path overhead column, J1 first. The last three
    // carry two names each, the older SONET one and then the SDH one: Z3 is F3, Z4 is K3 and Z5 is
    // N1.
    static constexpr const char* kValues[] = {"PathOhByteJ1", "PathOhByteB3",   "PathOhByteC2",
                                              "PathOhByteG1", "PathOhByteF2",   "PathOhByteH4",
                                              "PathOhByteZ3F3", "PathOhByteZ4K3", "PathOhByteZ5N1"};
};

// What a path receiver expects, and what it measures, for every path
// layer: the kinds of the member rows (named over a record's own fields,
// or described) and the label's enumeration are the layer's.
#define QUOR_PATH_INJECTION_RX_METHODS(X, Get, Put, Available, Label)                                            \
    X(Available, 0x19, GetAvailablePathSignalLabels, quor::transport::ComPathSignalLabelList, "PathSignalLabel") \
    X(Get, 0x1A, ExpectedTraceFormat, ETraceFormat, "ExpectedTraceFormat")                                       \
    X(Put, 0x1A, ExpectedTraceFormat, ETraceFormat, "ExpectedTraceFormat")                                       \
    X(Available, 0x20, GetAvailableTraceFormats, quor::transport::ComTraceFormatList, "ExpectedTraceFormat")     \
    X(Method, (0x1B, "", "TraceFormat"), GetExpectedTrace, ETraceFormat, BSTR*)                                  \
    X(Method, (0x1C, "", "TraceFormat, strExpectedTrace"), SetExpectedTrace, ETraceFormat, BSTR)                 \
    X(Get, 0x1D, TimMonitoringStatus, VARIANT_BOOL, "TimMonitoringStatus")                                       \
    X(Put, 0x1D, TimMonitoringStatus, VARIANT_BOOL, "TimMonitoringStatus")                                       \
    X(Get, 0x1E, PathSignalLabel, Label, "PathSignalLabel")                                                      \
    X(Put, 0x1E, PathSignalLabel, Label, "PathSignalLabel")                                                      \
    X(Get, 0x1F, PlmMonitoringStatus, VARIANT_BOOL, "PlmMonitoringStatus")                                       \
    X(Put, 0x1F, PlmMonitoringStatus, VARIANT_BOOL, "PlmMonitoringStatus")
// The alarm and error rows take their DISPIDs as given, with the type's
// parameter names where the layer's interface names them.
#define QUOR_PATH_STATISTIC_RX_METHODS(X, Get, AlarmT, ErrorT, Label, AlarmId, ErrorId)    \
    X(Method, AlarmId, GetAlarm, AlarmT, IAlarm**)                                          \
    X(Method, ErrorId, GetError, ErrorT, IError**)                                          \
    X(Get, 0x1B, TraceFormat, ETraceFormat, "TraceFormat")                                  \
    X(Get, 0x1C, Trace, BSTR, "Trace")                                                      \
    X(Get, 0x1D, TraceValidityStatus, VARIANT_BOOL, "TraceValidityStatus")                  \
    X(Get, 0x1E, PathSignalLabel, Label, "PathSignalLabel")

// Slot order is not DISPID order here: GetAvailableTraceFormats has 0x20 but stands between the
// put of ExpectedTraceFormat (0x1A) and GetExpectedTrace (0x1B). Sorting the rows by number would
// move methods to other slots and break clients that call through the vtable. A property's get and
// put share one DISPID, as Automation requires, yet take a slot each. The string that
// GetExpectedTrace hands out through its BSTR* belongs to the caller, who frees it with
// SysFreeString.
#define IBasePathInjectionRx_METHODS(X) \
    QUOR_PATH_INJECTION_RX_METHODS(X, NamedGet, NamedPut, NamedAvailable, EPathSignalLabelSdh)
// A DISPID has meaning only within its interface: 0x1A is ExpectedTraceFormat here but GetError in
// IBasePathStatisticRx, while PathSignalLabel happens to be 0x1E in both. The bases that derive
// straight from IBaseObject number their rows from 0x19. IBasePathInjection derives from
// IBaseInjection instead, begins with the common injection rows and numbers its own from 0x37.
QUOR_LAYER_BASE_INTERFACE(IBasePathInjectionRx, IBaseObject, "{F177BBF9-1A3F-45C7-8730-1B08DF2C663A}"_guid,
                          "Manages the common injection options of a Path Layer for the RX direction.")

#define IBasePathStatisticRx_METHODS(X) \
    QUOR_PATH_STATISTIC_RX_METHODS(X, NamedGet, EPathAlarmType, EPathErrorType, EPathSignalLabelSdh, \
                                   (0x19, "", "AlarmType"), (0x1A, "", "errorType"))
QUOR_LAYER_BASE_INTERFACE(IBasePathStatisticRx, IBaseObject, "{7E44FE8C-1206-4E01-ADC8-D46B882E92C8}"_guid,
                          "Provides the common statistics for a Path Layer for the RX direction.")

#define IBasePathOhStatisticRx_METHODS(X) X(Method, (0x19, "", "ohByte"), GetOhByte, EPathOhByte, LONG*)
QUOR_LAYER_BASE_INTERFACE(IBasePathOhStatisticRx, IBaseObject, "{D30D3E0C-7992-43F9-BDC3-D101CBF3819D}"_guid,
                          "Provides the common statistics for a Base Path Overhead for the RX direction.")

#define IBasePathInjection_METHODS(X)                                                                           \
    QUOR_LAYER_INJECTION_METHODS(X, EPathErrorType, EPathAlarmType)                                             \
    X(NamedGet, (0x37, "The trace format."), TraceFormat, ETraceFormat, "TraceFormat")                          \
    X(NamedPut, (0x37, "The trace format."), TraceFormat, ETraceFormat, "TraceFormat")                          \
    X(NamedAvailable,                                                                                           \
      (0x3B, "Retrieves list of available trace formats. The returned trace formats are of type LONG."),        \
      GetAvailableTraceFormats, quor::transport::ComTraceFormatList, "TraceFormat")                             \
    X(Method, (0x39, "Retrieves the trace message.", "TraceFormat"), GetTrace, ETraceFormat, BSTR*)             \
    X(Method, (0x38, "Sets the trace message.", "TraceFormat, strExpectedTrace"), SetTrace, ETraceFormat, BSTR) \
    X(NamedGet,                                                                                                 \
      (0x3A, "The trace status (true: trace is enabled, false: trace is disabled)."),                           \
      TraceStatus, VARIANT_BOOL, "TraceStatus")                                                                 \
    X(NamedPut,                                                                                                 \
      (0x3A, "The trace status (true: trace is enabled, false: trace is disabled)."),                           \
      TraceStatus, VARIANT_BOOL, "TraceStatus")
QUOR_LAYER_BASE_INTERFACE(IBasePathInjection, IBaseInjection, "{23DC5B3C-D015-48E7-B8B3-1A48ACBD8CE6}"_guid,
                          "Manages the common injection functionalities of a Path Layer.")

#define IBasePathOhInjection_METHODS(X)                                                                            \
    X(Method, (0x19, "Retrieves an overhead byte.", "ohByte"), GetOhByte, EPathOhByte, LONG*)                      \
    X(Method, (0x1A, "Sets an overhead byte.", "ohByte, ohByteValue"), SetOhByte, EPathOhByte, LONG)               \
    X(Method, (0x1B, "Restores the OH bytes to defaults."), RestoreDefaultOhBytes)                                 \
    X(NamedAvailable,                                                                                              \
      (0x1C, "Retrieves list of available path signal labels. The returned path signal labels are of type LONG."), \
      GetAvailablePathSignalLabels, quor::transport::ComPathSignalLabelList, "PathSignalLabel")                    \
    X(NamedGet,                                                                                                    \
      (0x1D, "The expected path signal label (C2 byte)."),                                                         \
      PathSignalLabel, EPathSignalLabelSdh, "PathSignalLabel")                                                     \
    X(CustomPut, (0x1D, "The expected path signal label (C2 byte)."), PathSignalLabel, EPathSignalLabelSdh)
QUOR_LAYER_BASE_INTERFACE(IBasePathOhInjection, IBaseObject, "{3308A971-2D44-4A9D-A133-746FB54C8472}"_guid,
                          "Manages the common injection functionalities of a Base Path Overhead.")

// ---- the TU-3 path's interfaces and classes ----
inline constexpr CLSID CLSID_ComTu3InjectionRx = "{8866FE44-0776-47E9-9688-AD1F4E872E73}"_guid;
// The receive classes, this one with those for the settings above and the overhead below, are the
// COM objects that the parts of tu3_rx::kParts make, one for each part but the error performance
// one.
inline constexpr CLSID CLSID_ComTu3StatisticRx = "{49A15B2B-3549-4593-8B6C-337A3BE75AB0}"_guid;
inline constexpr CLSID CLSID_ComTu3OhStatisticRx = "{E2BFEF06-4A6E-4835-88BB-11621BBB5694}"_guid;
// The transmit classes, this one and the next, belong to the two parts of tu3_tx::kParts, the path
// injection and its overhead bytes.
inline constexpr CLSID CLSID_ComTu3Injection = "{B8D6FFEE-5FD9-4072-8617-5A0D4624B4FB}"_guid;
inline constexpr CLSID CLSID_ComTu3OhInjection = "{B9684469-A260-42FC-9DB8-18D66EC3E2BB}"_guid;

// Each derived interface adds no slot, so its layout is that of its base and code written for the
// base works on it unchanged; its own IID is what tells a TU-3 object from a high-order one. An
// interface added here also needs its entry, and that of its events interface, in kPathInterfaces
// below, which names the five shared bases as well as the five TU-3 pairs.
QUOR_LAYER_DERIVED_INTERFACE(ITu3InjectionRx, IBasePathInjectionRx, "{771E9028-F9FA-4716-8149-158AC6673EDC}"_guid,
                             ITu3InjectionRxEvents, "{CA05C334-BE50-43A4-B9EE-4E1B6794E564}"_guid,
                             "Manages the Injection options of the TU-3 path layer for the RX direction.")
QUOR_LAYER_DERIVED_INTERFACE(ITu3StatisticRx, IBasePathStatisticRx, "{806C45BE-08D2-4F80-85BC-0EFC1AFA017E}"_guid,
                             ITu3StatisticRxEvents, "{E8F14622-6C56-4C55-B318-CBEC28E6E641}"_guid,
                             "Provides the statistics for the TU-3 path layer for the RX direction.")
QUOR_LAYER_DERIVED_INTERFACE(ITu3OhStatisticRx, IBasePathOhStatisticRx, "{D44C59C9-0DE5-4763-85E9-A39B53A0CE72}"_guid,
                             ITu3OhStatisticRxEvents, "{B0EC6950-C235-43D2-A72D-A9041335A73C}"_guid,
                             "Provides the statistics for the TU-3 Overhead for the RX direction.")
QUOR_LAYER_DERIVED_INTERFACE(ITu3Injection, IBasePathInjection, "{0A064320-8D76-4CF1-883B-FE293EA5BDEE}"_guid,
                             ITu3InjectionEvents, "{8252CFA9-065F-4312-8ADB-EBADBF2F2175}"_guid,
                             "Manages the injection functionalities of the TU-3 path layer.")
QUOR_LAYER_DERIVED_INTERFACE(ITu3OhInjection, IBasePathOhInjection, "{CDB068EE-BA9D-4A98-BB6F-F6766B949A83}"_guid,
                             ITu3OhInjectionEvents, "{CD77F052-C3F4-412D-8434-50C21A4E07A3}"_guid,
                             "Manages the injection functionalities of the TU-3 Overhead.")

inline const quor::com::MarshalledInterfaces<
    IBasePathInjectionRx, IBasePathStatisticRx, IBasePathOhStatisticRx, IBasePathInjection, IBasePathOhInjection,
    ITu3InjectionRx, ITu3InjectionRxEvents, ITu3StatisticRx, ITu3StatisticRxEvents, ITu3OhStatisticRx,
    ITu3OhStatisticRxEvents, ITu3Injection, ITu3InjectionEvents, ITu3OhInjection, ITu3OhInjectionEvents>
    kPathInterfaces;

// ---- the high-order path's interfaces and classes ----
inline constexpr CLSID CLSID_ComHopInjectionRx = "{3F95526E-9805-46D6-B4E7-578D1343A0CD}"_guid;
inline constexpr CLSID CLSID_ComHopStatisticRx = "{98A94756-D536-4C7E-ABAC-9E4FDF2D50DB}"_guid;
// The overhead classes of this layer are spelt HighOrder and the others Hop, but they form one
// family over the same bases as the TU-3 classes.
inline constexpr CLSID CLSID_ComHighOrderOhStatisticRx = "{1391D3B6-0475-4084-86C5-2C0C28F182E3}"_guid;
inline constexpr CLSID CLSID_ComHopInjection = "{15C69A50-038D-4F60-980D-5DAF96F60B31}"_guid;
inline constexpr CLSID CLSID_ComHighOrderOhInjection = "{06A37E50-CE5C-48EC-A1FD-7052B0B3B803}"_guid;

// The five pairs that start here are listed in kHighOrderPathInterfaces without the bases, since
// kPathInterfaces already names those. Both lists are inline variables, so the source files that
// include this header share one object of each.
QUOR_LAYER_DERIVED_INTERFACE(IHopInjectionRx, IBasePathInjectionRx, "{78AB76C8-AECC-4CDD-B5BC-DEAD7F004F49}"_guid,
                             IHopInjectionRxEvents, "{BC1B56A0-4EB1-483C-90D4-D844F62B3712}"_guid,
                             "")
QUOR_LAYER_DERIVED_INTERFACE(IHopStatisticRx, IBasePathStatisticRx, "{B54D6AF1-7703-4654-9D56-9402E97E5661}"_guid,
                             IHopStatisticRxEvents, "{5CB3BDC2-5348-4BA4-8875-213D85BA66F9}"_guid,
                             "")
QUOR_LAYER_DERIVED_INTERFACE(IHighOrderOhStatisticRx, IBasePathOhStatisticRx,
                             "{BDC3E521-E6B9-4FC2-948D-B120CD1DB954}"_guid, IHighOrderOhStatisticRxEvents,
                             "{9A8ECAAF-6F1E-486F-829C-D3BB8F359516}"_guid,
                             "")
QUOR_LAYER_DERIVED_INTERFACE(IHopInjection, IBasePathInjection, "{7C6E3C33-F673-4037-8C7D-D43C08AB868F}"_guid,
                             IHopInjectionEvents, "{018A99ED-907F-4DC0-9372-EDFCFF49605F}"_guid,
                             "Manages the injection functionalities of the High Order Path Layer.")
QUOR_LAYER_DERIVED_INTERFACE(IHighOrderOhInjection, IBasePathOhInjection, "{57A17890-4E4A-465A-8F65-9E05FBCB1CB4}"_guid,
                             IHighOrderOhInjectionEvents, "{5AE82413-5FCA-4924-869D-8A9B27E59B55}"_guid,
                             "Manages the injection functionalities of the High Order Overhead.")

inline const quor::com::MarshalledInterfaces<IHopInjectionRx, IHopInjectionRxEvents, IHopStatisticRx,
                                             IHopStatisticRxEvents, IHighOrderOhStatisticRx,
                                             IHighOrderOhStatisticRxEvents, IHopInjection, IHopInjectionEvents,
                                             IHighOrderOhInjection, IHighOrderOhInjectionEvents>
    kHighOrderPathInterfaces;
