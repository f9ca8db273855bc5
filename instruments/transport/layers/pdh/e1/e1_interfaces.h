/*
 * Declares the E1 layer's COM surface from lists: a list of values makes each enumeration, and a
 * list of methods makes each interface. The spare-bit groups are lists as well, and take the row
 * macro as a parameter, so that one list expands first to the value properties and then to the
 * mask properties. Both configuration interfaces share a single method list and differ in their
 * IDs and descriptions. The enumerators' positions are also the numbers that the records and the
 * per-framing tables use, so the lists here and the tables there must change together.
 */
#pragma once
// The E1 layer's enumerations, classes and interfaces.
#include "instruments/transport/layers/pdh/common/pdh_interfaces.h"
#include "instruments/transport/layers/pdh/common/pdh_spare_groups.h"

// The order is the numbering, from 0. The Sa mask rows name a framing by this number and the state
// strings are indexed by it: PCM31 is 3, so in "UAAUU" it takes the fourth letter, U. A framing
// put in the middle would shift the meaning of those tables.
#define EE1Framing_VALUES(V) \
    V(E1FramingUnframed) V(E1FramingPcm30) V(E1FramingPcm30Crc4) V(E1FramingPcm31) V(E1FramingPcm31Crc4)
QUOR_LAYER_ENUM(EE1Framing, GUID{}, "E1 framing.")
#define EE1AlarmType_VALUES(V)                                                                             \
    V(E1AlarmTypeAis) V(E1AlarmTypeRai) V(E1AlarmTypeLof) V(E1AlarmTypeRaiMframe) V(E1AlarmTypeLosMframe) \
        V(E1AlarmTypeLosCrcMframe) V(E1AlarmTypeTs16Ais)
QUOR_LAYER_ENUM(EE1AlarmType, GUID{}, "E1 Alarm Types.")
#define EE1ErrorType_VALUES(V) V(E1ErrorTypeEBit) V(E1ErrorTypeCrc4) V(E1ErrorTypeFas)
QUOR_LAYER_ENUM(EE1ErrorType, GUID{}, "E1 Error Types.")

inline constexpr CLSID CLSID_ComE1ConfigurationTx = "{50DA7AA0-B208-4977-994D-089B4DC1243D}"_guid;
inline constexpr CLSID CLSID_ComE1Injection = "{2D6D904A-81C0-4C88-BDE0-0636EB25CDA8}"_guid;
inline constexpr CLSID CLSID_ComE1ConfigurationRx = "{0E817887-2DDE-4E23-A668-F3C0B6514D63}"_guid;
inline constexpr CLSID CLSID_ComE1StatisticRx = "{0D95FC31-5B39-4EE6-8CC3-40802659E43A}"_guid;

// The spare-bit groups of timeslots 0 and 16 with their DISPIDs: sent, and received.
#define E1_INJECTION_SPARE_GROUPS(G, X)                                                                    \
    G(X, Si0, 0x37, 0x3F) G(X, Si1, 0x38, 0x40) G(X, Sa4, 0x39, 0x41) G(X, Sa5, 0x3A, 0x42)                \
        G(X, Sa6, 0x3B, 0x43) G(X, Sa7, 0x3C, 0x44) G(X, Sa8, 0x3D, 0x45) G(X, Ts16, 0x3E, 0x46)
// Sa7 answers 0x3C, and nothing 0x20. Each group with the help of its
// value and mask.
#define E1_SA_SPARE_HELP(bit) \
    "The spare bit, located in bit " #bit " of timeslot 0 in frame number 1, 3, 5 and 7 of sub-multiframe 1 and 2."
// Values run from 0x1B to 0x22 and masks from 0x23 to 0x2A, each mask 8 above its value, as with
// Sa4 at 0x1D and 0x25. Sa7 breaks the step with its value at 0x3C and its mask at 0x28, so do not
// compute one DISPID from the other. The help texts also explain the ranges in the record: an Sa
// group has one bit in each of four frames, hence 0 to 15, and Ts16 has three bits, hence 0 to 7.
#define E1_STATISTIC_SPARE_GROUPS(G, X)                                                                           \
    G(X, Si0, 0x1B, 0x23,                                                                                         \
      "The spare bit for international use, located in bit 1 of timeslot 0 in the frames containing the Frame "  \
      "Alignment Signal (FAS).")                                                                                  \
    G(X, Si1, 0x1C, 0x24,                                                                                         \
      "The spare bit for international use, located in bit 1 of timeslot 0 in the frames not containing the "     \
      "Frame Alignment Signal (FAS).")                                                                            \
    G(X, Sa4, 0x1D, 0x25, E1_SA_SPARE_HELP(4)) G(X, Sa5, 0x1E, 0x26, E1_SA_SPARE_HELP(5))                         \
    G(X, Sa6, 0x1F, 0x27, E1_SA_SPARE_HELP(6)) G(X, Sa7, 0x3C, 0x28, E1_SA_SPARE_HELP(7))                         \
    G(X, Sa8, 0x21, 0x29, E1_SA_SPARE_HELP(8))                                                                    \
    G(X, Ts16, 0x22, 0x2A, "The spare bit, located in bit 5, 7 and 8 of timeslot 16 in frame 0.")

// The E1's framing rows carry only the one text its description gives.
#define QUOR_E1_CONFIGURATION_METHODS(X) \
    QUOR_PDH_CONFIGURATION_ROWS(X, EE1Framing, "The returned framings are of type EE1Framing.", )
// The receive interface expands the same list, so a method added there reaches both directions.
#define IE1ConfigurationTx_METHODS(X) QUOR_E1_CONFIGURATION_METHODS(X)
// The first GUID is the interface's own and the second that of its events. The receive interface
// has the same methods but its own pair, since COM tells interfaces apart by ID and not by their
// methods.
QUOR_LAYER_INTERFACE(IE1ConfigurationTx, IBaseConfiguration, "{A7A06139-18C5-40F7-A791-5D47E7ED565D}"_guid,
                     IE1ConfigurationTxEvents, "{17BCF9D9-5BD4-4DA3-85B8-A58363DC3FF2}"_guid,
                     "Manages the configuration options of the E1 for the TX direction.")

#define IE1Injection_METHODS(X)                                      \
    QUOR_LAYER_INJECTION_BARE_METHODS(X, EE1ErrorType, EE1AlarmType, QUOR_INJECTION_MODE_NAMES) \
    E1_INJECTION_SPARE_GROUPS(QUOR_PDH_SPARE_VALUE, X)               \
    E1_INJECTION_SPARE_GROUPS(QUOR_PDH_SPARE_MASK, X)
QUOR_LAYER_INTERFACE(IE1Injection, IBaseInjection, "{CBBBBFC5-1876-4A90-8267-127A94729762}"_guid, IE1InjectionEvents,
                     "{3E3F7757-DA17-4ACB-B0AE-4342F7C49C7F}"_guid, "Manages the injection functionalities of the E1.")

#define IE1ConfigurationRx_METHODS(X) QUOR_E1_CONFIGURATION_METHODS(X)
QUOR_LAYER_INTERFACE(IE1ConfigurationRx, IBaseConfiguration, "{AD4D6663-CD83-4F0A-8F76-215CF812DBF6}"_guid,
                     IE1ConfigurationRxEvents, "{9981568D-1F0F-4EEA-B5BA-6B24E77D0ADC}"_guid,
                     "Manages the configuration options of the E1 for the RX direction.")

#define IE1StatisticRx_METHODS(X)                              \
    QUOR_PDH_STATISTIC_ITEMS(X, EE1AlarmType, EE1ErrorType)    \
    E1_STATISTIC_SPARE_GROUPS(QUOR_PDH_SPARE_RECEIVED, X)      \
    E1_STATISTIC_SPARE_GROUPS(QUOR_PDH_SPARE_MASK, X)
QUOR_LAYER_INTERFACE(IE1StatisticRx, IBaseObject, "{3DAEF390-35C5-4BE3-9BE7-0F4B4CB579BA}"_guid, IE1StatisticRxEvents,
                     "{62A7EE9C-D58D-415D-9074-1DBA616F810E}"_guid, "Provides the statistics for the E1 for the RX direction.")

QUOR_PDH_MARSHALLED_INTERFACES(E1)
