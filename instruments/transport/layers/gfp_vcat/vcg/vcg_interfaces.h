/*
 * Declares the COM surface of a VCAT group as macro lists, so that a method's kind, id, name and
 * types are written in one place and expanded from there. A list named after its interface with
 * _METHODS, or after its enumeration with _VALUES, stands before the QUOR_LAYER_INTERFACE or
 * QUOR_LAYER_ENUM line that takes the same name. The two configuration interfaces share one list
 * over IBaseConfiguration, while the statistic and injection interfaces have lists of their own
 * over IBaseObject. Group members are handed out through IVcgMemberList and alarm details through
 * IAlarm, not as properties of these interfaces.
 */
#pragma once
// The group layer's interfaces, each one list of its methods in slot order
// (layer_interface.h), their enumerations and classes: the configuration of
// both directions, the receive statistics and the two directions'
// sequence indicator actions.
#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/common/layer_types.h"
#include "platform/com/dispatch.h"

// No entry states a number, and enumerators without one are counted in the order they are written.
// Inserting or reordering a name would therefore shift the numbers after it for clients built
// earlier, so a new type belongs at the end. GroupType in the configuration list returns this
// enumeration.
#define EVcgMemberType_VALUES(V) V(VcgMemberTypeSts1v) V(VcgMemberTypeAu3v) V(VcgMemberTypeSts3v) V(VcgMemberTypeAu4v)
// The first argument has to be the exact prefix of the _VALUES list above, since that shared name
// is the only tie between the two lines. The GUID is the identity of the enumeration for clients
// and stays the same once they are built against it.
QUOR_LAYER_ENUM(EVcgMemberType, "{C261DC1C-8AA5-4366-93B8-9BAB8A129810}"_guid, "")
#define EVcgAlarmType_VALUES(V)                                                                                \
    V(VcgAlarmTypeLoa) V(VcgAlarmTypePathAlarmSummary) V(VcgAlarmTypeLomSummary) V(VcgAlarmTypeOom1Summary)    \
    V(VcgAlarmTypeOom2Summary) V(VcgAlarmTypeSqmSummary)
QUOR_LAYER_ENUM(EVcgAlarmType, "{73906776-4AF4-4BCF-A4BC-D62F137BED4C}"_guid, "VCAT group alarm types.")

inline constexpr CLSID CLSID_ComVcgConfigurationRx = "{2B3CA05D-1F53-4984-A976-58C7487965D1}"_guid;
// The transmit configuration has a class of its own although its interface takes the same method
// list as the receive one, so a client picks the direction by the class and interface it asks for.
// Being inline, the constant is one object however many sources include this header.
inline constexpr CLSID CLSID_ComVcgConfigurationTx = "{36E4B900-756C-40D9-97A6-410777D0556D}"_guid;
// Statistics exist as a class for the receive direction only: what they report, such as the
// differential delay between members, is measured on incoming signals.
inline constexpr CLSID CLSID_ComVcgStatisticRx = "{0E8DE7B0-A736-4D96-994D-9C7D273277D1}"_guid;
// Pairs with IVcgInjectionRx, whose actions work on the expected sequence indicators, the ones a
// receiver compares with what it accepts.
inline constexpr CLSID CLSID_ComVcgInjectionRx = "{3034F643-BE0B-445E-89B9-44060C302791}"_guid;
// The transmit counterpart of the class above, though its name states no direction. Its interface
// speaks of plain sequence indicators where the receive one says expected, and has no synchronize
// action, because only a receiver has accepted values to copy from.
inline constexpr CLSID CLSID_ComVcgInjection = "{A51E5A55-F937-4BA0-90C1-A248C7597A7B}"_guid;

// One list serves both directions. The order of the entries is the order of the methods in the
// interface, so an entry moved or inserted in the middle breaks clients that call by slot. The get
// and the put of LcasStatus are two entries with one id, 0x32, as COM automation has it for a
// single property; six entries thus use the five ids 0x32 to 0x36. GroupType and GroupSize have a
// Get and no Put, so a client can read them but not set them here. Plain Get and Put entries end
// with the property's name as a string; the CustomGet entry has none.
#define QUOR_VCG_CONFIGURATION_METHODS(X)                                                                      \
    X(Get, 0x32, LcasStatus, VARIANT_BOOL, "LcasStatus")                                                       \
    X(Put, 0x32, LcasStatus, VARIANT_BOOL, "LcasStatus")                                                       \
    X(Method, 0x33, GetMembers, IVcgMemberList**)                                                              \
    X(CustomGet, 0x34, GroupTypeAndSize, BSTR)                                                                 \
    X(Get, 0x35, GroupType, EVcgMemberType, "GroupType")                                                       \
    X(Get, 0x36, GroupSize, LONG, "GroupSize")
// Gives the shared list the name that belongs to the receive interface. A method added to the
// shared list appears in both directions at once, so both implementing classes must then provide
// it.
#define IVcgConfigurationRx_METHODS(X) QUOR_VCG_CONFIGURATION_METHODS(X)
// A method meant for the transmit direction alone cannot go into the shared list; it would have to
// be added to this macro, after the shared entries, so that their slots stay where they are.
#define IVcgConfigurationTx_METHODS(X) QUOR_VCG_CONFIGURATION_METHODS(X)
// Each interface line carries two GUIDs, one for the interface and one for its events interface,
// and they must differ from each other and from those of the other direction. The ids of the list
// start at 0x32 here but at 0x19 in the interfaces over IBaseObject. An id must be unique within
// an interface together with its bases, so a new method takes the next number after the last of
// its own list, such as 0x37 here.
QUOR_LAYER_INTERFACE(IVcgConfigurationRx, IBaseConfiguration, "{472406DD-5591-4CA2-9C2A-AC679007140B}"_guid,
                     IVcgConfigurationRxEvents, "{BFDD35E1-2C2D-45C6-948E-38879C2707BE}"_guid,
                     "")
QUOR_LAYER_INTERFACE(IVcgConfigurationTx, IBaseConfiguration, "{5038C47F-4DDD-4A4A-A62C-2BB3AA132252}"_guid,
                     IVcgConfigurationTxEvents, "{AFC7FA32-2A10-48B1-B2F5-22DC3CDA3186}"_guid,
                     "")

#define IVcgStatisticRx_METHODS(X)                                                                             \
    X(Method,                                                                                                  \
      (0x19, "Retrieves an interface containing the properties of an alarm (current state, history state and " \
             "alarmed seconds).", "AlarmType"),                                                                \
      GetAlarm, EVcgAlarmType, IAlarm**)                                                                       \
    X(Get,                                                                                                     \
      (0x1A, "The maximum differential delay (in msecs)."),                                                    \
      MaximumDifferentialDelay, LONG, "MaximumDifferentialDelay")                                              \
    X(Get,                                                                                                     \
      (0x1B, "The timeslot of the fastest member implicated in the maximum differential delay."),              \
      FastestDifferentialDelayMember, BSTR, "FastestDifferentialDelayMember")                                  \
    X(Get,                                                                                                     \
      (0x1C, "The timeslot of the slowest member implicated in the maximum differential delay."),              \
      SlowestDifferentialDelayMember, BSTR, "SlowestDifferentialDelayMember")                                  \
    X(Get,                                                                                                     \
      (0x1D, "The reference member for differential delay analysis."),                                         \
      DiffDelayReferenceMember, BSTR, "DiffDelayReferenceMember")
QUOR_LAYER_INTERFACE(IVcgStatisticRx, IBaseObject, "{BC434545-ACBB-48A7-AB68-46778F8B769A}"_guid,
                     IVcgStatisticRxEvents, "{69C09919-BAA2-4E63-86EC-EBD81191ECBA}"_guid,
                     "Provides the statistics for the VCAT group for the RX direction.")

#define IVcgInjectionRx_METHODS(X)                                                                                 \
    X(Method, (0x19, "Renumbers expected sequence indicators request"), RenumberExpectedSequenceIndicator)         \
    X(Method, (0x1A, "Applies new expected sequence indicators request."), ApplyNewExpectedSequenceIndicator)      \
    X(Method,                                                                                                      \
      (0x1B, "Retrieves list of members that have invalid expected sequence indicators. The returned members are " \
             "of type BSTR"),                                                                                      \
      GetMembersWithInvalidExpectedSequenceIndicators, IVcgMemberList**)                                           \
    X(Method,                                                                                                      \
      (0x1C, "Sends a request to synchronize the expected sequence indicators with the accepted sequence "         \
             "indicators"),                                                                                        \
      SynchronizeExpectedWithAcceptedSequenceIndicators)                                                           \
    X(Get, (0x1D, "The LOA alarm threshold (differential delay in msecs)."), LoaThreshold, LONG, "LoaThreshold")   \
    X(Put, (0x1D, "The LOA alarm threshold (differential delay in msecs)."), LoaThreshold, LONG, "LoaThreshold")   \
    X(Get,                                                                                                         \
      (0x1E, "The manual reference member for differential delay analysis."),                                      \
      ManualDiffDelayReferenceMember, BSTR, "ManualDiffDelayReferenceMember")                                      \
    X(CustomPut,                                                                                                   \
      (0x1E, "The manual reference member for differential delay analysis."),                                      \
      ManualDiffDelayReferenceMember, BSTR)                                                                        \
    X(Get,                                                                                                         \
      (0x1F, "The automatic differential delay reference member status true: differential delay reference member " \
             "selection is done automatically, false: differential delay reference member selection is done "      \
             "manually."),                                                                                         \
      AutomaticDiffDelayReferenceMemberStatus, VARIANT_BOOL, "AutomaticDiffDelayReferenceMemberStatus")            \
    X(Put,                                                                                                         \
      (0x1F, "The automatic differential delay reference member status true: differential delay reference member " \
             "selection is done automatically, false: differential delay reference member selection is done "      \
             "manually."),                                                                                         \
      AutomaticDiffDelayReferenceMemberStatus, VARIANT_BOOL, "AutomaticDiffDelayReferenceMemberStatus")
QUOR_LAYER_INTERFACE(IVcgInjectionRx, IBaseObject, "{713C7B7F-E639-4FD3-8BD6-77FBE96FAE76}"_guid,
                     IVcgInjectionRxEvents, "{9992456C-3887-4D5A-9A97-E6F40D688949}"_guid,
                     "Manages the injection functionalities for the VCAT group for the RX direction.")

#define IVcgInjection_METHODS(X)                                                                                  \
    X(Method, (0x19, "Renumbers sequence indicators request"), RenumberSequenceIndicator)                         \
    X(Method, (0x1A, "Applies new sequence indicators request."), ApplyNewSequenceIndicator)                      \
    X(Method,                                                                                                     \
      (0x1B, "Retrieves list of members that have invalid sequence indicators. The returned members are of type " \
             "BSTR"),                                                                                             \
      GetMembersWithInvalidSequenceIndicators, IVcgMemberList**)
QUOR_LAYER_INTERFACE(IVcgInjection, IBaseObject, "{D2E3EFD7-44B6-4C84-AA69-029A646AA4DC}"_guid,
                     IVcgInjectionEvents, "{4CD18982-42DE-4A46-8894-79FD503BD75A}"_guid,
                     "Manages the injection functionalities for the VCAT group.")
