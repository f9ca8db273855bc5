/*
 * Declares the COM surface of the pattern layers through method lists: each _METHODS macro takes
 * an X and applies it to one row per method, and QUOR_LAYER_INTERFACE is given the matching
 * interface with its base, its ids and its events interface. The two configuration interfaces
 * share their common rows through QUOR_PATTERN_CONFIGURATION_METHODS and
 * QUOR_PATTERN_INDEX_METHODS, so a change there alters both directions at once. The enumerations
 * come first because the rows use them as argument types. The marshalling object at the end takes
 * the five interfaces as its template arguments, so a new interface has to be added there too.
 */
#pragma once
// The pattern layers' interfaces, each one list of its methods in slot
// order (layer_interface.h), their enumerations and classes: the
// configuration of either direction, the injection, the received
// statistics and the ten user patterns.
#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_error.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/common/layer_types.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

// The order matters: the controllers' value sets in pattern_rows name patterns by number, counted
// from zero along this list. There 7 is Pattern2e31, 8 is PatternQrss, 15 is Pattern3in24 and 16
// is PatternUser. A pattern inserted in the middle would shift those after it and make the sets
// offer the wrong ones; one added at the end also needs its number in kEveryPattern, or the reset
// does not offer it.
#define EPattern_VALUES(V)                                                                                            \
    V(Pattern2e6) V(Pattern2e7) V(Pattern2e9) V(Pattern2e11) V(Pattern2e15) V(Pattern2e20) V(Pattern2e23)             \
    V(Pattern2e31) V(PatternQrss) V(Pattern1100) V(Pattern1010) V(Pattern1111) V(Pattern0000) V(Pattern1in8)          \
    V(Pattern1in16) V(Pattern3in24) V(PatternUser)
QUOR_LAYER_ENUM(EPattern, GUID{}, "Test patterns used as payload.")
#define EPatternErrorType_VALUES(V) V(PatternErrorTypeBitError)
QUOR_LAYER_ENUM(EPatternErrorType, GUID{}, "Pattern Error Types.")
#define EPatternAlarmType_VALUES(V) V(PatternAlarmTypeLss)
QUOR_LAYER_ENUM(EPatternAlarmType, GUID{}, "Pattern Alarm Types.")

inline constexpr CLSID CLSID_ComPatternConfigurationTx = "{66AF96BA-4B33-4696-B676-79B33CAE611E}"_guid;
// The receiver has a class of its own because its interface differs from the transmitter's: it
// adds ReceiveLiveStatus, which moves the index to another id.
inline constexpr CLSID CLSID_ComPatternConfigurationRx = "{7F0246FB-FB0B-4ECE-81D1-CD51DB06AD97}"_guid;
inline constexpr CLSID CLSID_ComPatternInjection = "{499FF61A-7AA7-4734-B53B-BF27ADC12864}"_guid;
// Statistics exist for the receiving direction only, so this class has no transmit twin, unlike
// the configuration.
inline constexpr CLSID CLSID_ComPatternStatisticRx = "{70B15653-88C4-4F03-A28F-7375DC06B76D}"_guid;
// One class without a direction: the ten patterns belong to the test as a whole, and either
// configuration merely selects one of them through its CurrentUserPatternIndex.
inline constexpr CLSID CLSID_ComUserPatternConfiguration = "{7D799F7C-A564-4B57-9816-F353B233B7A5}"_guid;

// The pattern, its inversion and the user pattern in use; the receiver
// also receives live traffic, and lists the index last.
#define QUOR_PATTERN_CONFIGURATION_METHODS(X)                                                  \
    X(Available, (0x32, , "ppPatterns"), GetAvailablePatterns, quor::transport::ComPatternList, "Pattern") \
    X(Get, 0x33, Pattern, EPattern, "Pattern")                                                 \
    X(Put, 0x33, Pattern, EPattern, "Pattern")                                                 \
    X(Get, 0x34, InvertedPatternStatus, VARIANT_BOOL, "InvertedPatternStatus")                 \
    X(Put, 0x34, InvertedPatternStatus, VARIANT_BOOL, "InvertedPatternStatus")
// Kept as one macro so that the getter and the setter of the index, in both directions, carry the
// same help text. The two literals are joined by the compiler, so the space that ends the first
// one is needed.
#define QUOR_PATTERN_INDEX_HELP                                                                                \
    "The index of the current user pattern. Use this index with the IUserPatternConfiguration interface to " \
    "configure/retrieve the user pattern value."
// The id is a parameter because the index comes last in both interfaces but not at the same
// number: 0x35 for the transmitter, 0x36 for the receiver, where 0x35 is already
// ReceiveLiveStatus. The getter and the setter share one id, as the two halves of a COM property
// do. The setter is a CustomPut row and, unlike the Put rows, names no record member.
#define QUOR_PATTERN_INDEX_METHODS(X, id)                                                           \
    X(Get, (id, QUOR_PATTERN_INDEX_HELP), CurrentUserPatternIndex, LONG, "CurrentUserPatternIndex") \
    X(CustomPut, (id, QUOR_PATTERN_INDEX_HELP), CurrentUserPatternIndex, LONG)

// Seven methods in this order: the list of available patterns, the pairs for Pattern and
// InvertedPatternStatus, then the index pair. In the receiver's list the live pair comes before
// the index, which makes the index accessors its eighth and ninth methods instead of the sixth and
// seventh.
#define IPatternConfigurationTx_METHODS(X) QUOR_PATTERN_CONFIGURATION_METHODS(X) QUOR_PATTERN_INDEX_METHODS(X, 0x35)
// A client bound to this interface id calls by slot, so rows may not be reordered, removed or
// given other types while the id stays the same. That includes the rows taken from the shared
// macros.
QUOR_LAYER_INTERFACE(IPatternConfigurationTx, IBaseConfiguration, "{4BD1B5AF-D63B-40F5-BF82-C8137E4A0063}"_guid,
                     IPatternConfigurationTxEvents, "{2CF25AFC-FFBB-4021-B74C-DDC507795BF2}"_guid,
                     "Manages the configuration options of the Pattern for the TX direction.")

#define IPatternConfigurationRx_METHODS(X)                                                           \
    QUOR_PATTERN_CONFIGURATION_METHODS(X)                                                            \
    X(Get,                                                                                           \
      (0x35, "The receive live status (true: receive live enabled, false: receive live disabled)."), \
      ReceiveLiveStatus, VARIANT_BOOL, "ReceiveLiveStatus")                                          \
    X(Put,                                                                                           \
      (0x35, "The receive live status (true: receive live enabled, false: receive live disabled)."), \
      ReceiveLiveStatus, VARIANT_BOOL, "ReceiveLiveStatus")                                          \
    QUOR_PATTERN_INDEX_METHODS(X, 0x36)
QUOR_LAYER_INTERFACE(IPatternConfigurationRx, IBaseConfiguration, "{CD506C2C-5C51-417D-8B90-36486E14FDC0}"_guid,
                     IPatternConfigurationRxEvents, "{C364B8AA-E064-45F6-8A2A-EFC53BF6BF00}"_guid,
                     "Manages the configuration options of the Pattern for the RX direction.")

#define IPatternInjection_METHODS(X) \
    QUOR_LAYER_INJECTION_BARE_METHODS(X, EPatternErrorType, EPatternAlarmType, "mode", "mode", "mode, type")
QUOR_LAYER_INTERFACE(IPatternInjection, IBaseInjection, "{2C8FB399-E2C4-4297-8ED0-14DDC8D98BCB}"_guid,
                     IPatternInjectionEvents, "{F0A246A4-A757-4DD1-9DD9-E86E359C406C}"_guid,
                     "Manages the injection functionalities of the Pattern.")

#define IPatternStatisticRx_METHODS(X)                                         \
    X(Method, (0x19, "", "type"), GetAlarm, EPatternAlarmType, IAlarm**)       \
    X(Method, (0x1A, "", "type"), GetError, EPatternErrorType, IError**)
QUOR_LAYER_INTERFACE(IPatternStatisticRx, IBaseObject, "{83A23679-77C8-4065-87B9-00F8F72BB742}"_guid,
                     IPatternStatisticRxEvents, "{98297BA7-B35D-498F-910C-6796E65F6066}"_guid,
                     "Provides the statistics for the Pattern for the RX direction.")

#define IUserPatternConfiguration_METHODS(X)                                                                      \
    X(Method,                                                                                                     \
      (0x32, "Retrieves the user pattern at the specified index (index must be between 1 and 10).",               \
       "userPatternIndex, pUserPattern"),                                                                         \
      GetUserPattern, LONG, LONG*)                                                                                \
    X(Method,                                                                                                     \
      (0x33, "Sets the user pattern at the specified index (index must be between 1 and 10 and the user pattern " \
             "maximum length is 32 bits).", "userPatternIndex, userPattern"),                                     \
      SetUserPattern, LONG, LONG)
QUOR_LAYER_INTERFACE(IUserPatternConfiguration, IBaseConfiguration, "{3E2BA958-FC6E-45D9-9B04-9A2B8E0FA92E}"_guid,
                     IUserPatternConfigurationEvents, "{689F6FD9-9016-47E7-BA5E-84295A7FAB67}"_guid,
                     "Manages the configuration options of the User Patterns.")

// Known to the process, so that each is carried across processes and its
// type information names the base it derives from.
inline const LayerMarshalledInterfaces<IPatternConfigurationTx, IPatternConfigurationRx, IPatternInjection,
                                       IPatternStatisticRx, IUserPatternConfiguration>
    kPatternInterfaces;
