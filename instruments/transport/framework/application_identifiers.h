/*
 * Ties an application's name, number and instance together in one compile-time table.
 * ApplicationNumber goes from a name to a number, and GlobalApplicationIdentifier goes on from the
 * number to the shared identifier object. Both the table and the look-up by name rest on one rule:
 * among the module's entries, the position in the table is the number. The last entry is the
 * exception, standing at position 164 with number 255.
 */
#pragma once
// The module's application identifiers, numbers 0 to 163 without gaps, and
// the reserved "DefaultId" (255) that a look-up of an unknown number answers.
// One table holds them; the global identifier objects are made from it on
// first use, so no start-up order between units matters.
#include <array>
#include <cstdint>
#include <string_view>

#include "instruments/transport/framework/apf_identifier.h"

// A plain aggregate whose name points at a string literal, so the table owns nothing and can be
// constexpr.
struct ApplicationIdentifierEntry {
    const char* name;
    std::uint32_t number;
    // Stored because it does not follow from the name: "E1OhRx2" and "ElecConRxBNC2" have 1, while
    // "ElecConTxBNC2" and "SdtRx_2" have 0.
    std::uint32_t instance;
};

// The largest value of the 8-bit number, outside 0 to 163, so it cannot clash with a module entry.
// New module numbers have to stay below it.
inline constexpr std::uint8_t kDefaultApplicationNumber = 0xFF;
// The module's identifiers are the first 164 entries; "DefaultId" is the last.
inline constexpr std::size_t kModuleApplicationCount = 164;

// The size is fixed by kModuleApplicationCount, so an entry and the count must change together.
// One entry too many does not compile. One too few does: "DefaultId" would move up into the
// module's range and the last slot would be left with a null name. Insert new entries just before
// "DefaultId" and number them on from 163, since an entry placed in the middle shifts the position
// of all that follow.
inline constexpr std::array<ApplicationIdentifierEntry, kModuleApplicationCount + 1> kApplicationIdentifierTable{{
    {"ModInv", 0, 0}, {"E1OhTx", 1, 0}, {"E1OhRx", 2, 0}, {"E1OhRx2", 3, 1}, {"E2OhTx", 4, 0}, {"E2OhRx", 5, 0},
    {"Ds1OhTx", 6, 0}, {"Ds1OhRx", 7, 0}, {"Ds1OhRx2", 8, 1}, {"E3OhTx", 9, 0}, {"E3OhRx", 10, 0},
    {"Ds3OhTx", 11, 0}, {"Ds3OhRx", 12, 0}, {"Ds3OhRx2", 13, 1}, {"E4OhTx", 14, 0}, {"E4OhRx", 15, 0},
    {"OptConTx", 16, 0}, {"OptConRx", 17, 0}, {"ElecConTxBantam1", 18, 0}, {"ElecConRxBantam1", 19, 0},
    {"ElecConTxBantam2", 20, 0}, {"ElecConRxBantam2", 21, 1}, {"ElecConTxBNC1", 22, 0}, {"ElecConRxBNC1", 23, 0},
    {"ElecConTxBNC2", 24, 0}, {"ElecConRxBNC2", 25, 1}, {"SdhRsRx", 26, 0}, {"SdhMsRx", 27, 0}, {"SdhRsTx", 28, 0},
    {"SdhMsTx", 29, 0}, {"SdhHpBGTx", 30, 0}, {"SdhHpFGTx", 31, 0}, {"SdhHpFGTx_1", 32, 0}, {"SdhHpFGTx_2", 33, 0},
    {"SdhHpFGTx_3", 34, 0}, {"SdhHpFGTx_4", 35, 0}, {"SdhHpFGTx_5", 36, 0}, {"SdhHpFGTx_6", 37, 0},
    {"SdhHpFGTx_7", 38, 0}, {"SdhHpFGTx_8", 39, 0}, {"SdhHpFGTx_9", 40, 0}, {"SdhHpFGTx_10", 41, 0},
    {"SdhHpFGTx_11", 42, 0}, {"SdhHpFGTx_12", 43, 0}, {"SdhHpFGTx_13", 44, 0}, {"SdhHpFGTx_14", 45, 0},
    {"SdhHpFGTx_15", 46, 0}, {"SdhHpFGTx_16", 47, 0}, {"SdhHpFGTx_17", 48, 0}, {"SdhHpFGTx_18", 49, 0},
    {"SdhHpFGTx_19", 50, 0}, {"SdhHpFGTx_20", 51, 0}, {"SdhHpFGTx_21", 52, 0}, {"SdhHpRx", 53, 0},
    {"SdhHpRx_1", 54, 0}, {"SdhHpRx_2", 55, 0}, {"SdhHpRx_3", 56, 0}, {"SdhHpRx_4", 57, 0}, {"SdhHpRx_5", 58, 0},
    {"SdhHpRx_6", 59, 0}, {"SdhHpRx_7", 60, 0}, {"SdhHpRx_8", 61, 0}, {"SdhHpRx_9", 62, 0}, {"SdhHpRx_10", 63, 0},
    {"SdhHpRx_11", 64, 0}, {"SdhHpRx_12", 65, 0}, {"SdhHpRx_13", 66, 0}, {"SdhHpRx_14", 67, 0},
    {"SdhHpRx_15", 68, 0}, {"SdhHpRx_16", 69, 0}, {"SdhHpRx_17", 70, 0}, {"SdhHpRx_18", 71, 0},
    {"SdhHpRx_19", 72, 0}, {"SdhHpRx_20", 73, 0}, {"SdhHpRx_21", 74, 0}, {"SdhTu3FGTx", 75, 0},
    {"SdhTu3BGTx", 76, 0}, {"SdhTu3Rx", 77, 0}, {"SdhLpFGTx", 78, 0}, {"SdhLpBGTx", 79, 0}, {"SdhLpRx", 80, 0},
    {"PtrnDs1E1Tx_1", 81, 0}, {"PtrnDs1E1Rx_1", 82, 0}, {"PtrnDs1E1Tx_2", 83, 0}, {"PtrnDs1E1Rx_2", 84, 1},
    {"PtrnDs2E2Tx_1", 85, 0}, {"PtrnDs2E2Rx_1", 86, 0}, {"PtrnDs2E2Tx_2", 87, 0}, {"PtrnDs2E2Rx_2", 88, 1},
    {"PtrnDs3E3Tx_1", 89, 0}, {"PtrnDs3E3Rx_1", 90, 0}, {"PtrnDs3E3Tx_2", 91, 0}, {"PtrnDs3E3Rx_2", 92, 1},
    {"PtrnE4Tx_1", 93, 0}, {"PtrnE4Rx_1", 94, 0}, {"PtrnSdhTx_1", 95, 0}, {"PtrnSdhRx_1", 96, 0},
    {"PtrnGfpTx_1", 97, 0}, {"PtrnGfpRx_1", 98, 0}, {"PtrnVcatTx_1", 99, 0}, {"PtrnVcatRx_1", 100, 0},
    {"UserPtrn_1", 101, 0}, {"UserPtrn_2", 102, 0}, {"TestCaseHandler", 103, 0}, {"TestManager", 104, 0},
    {"StateController", 105, 0}, {"ExtTimingTx", 106, 0}, {"ExtTimingRx", 107, 0}, {"BackPSyncTx", 108, 0},
    {"GfpTx", 109, 0}, {"GfpRx", 110, 0}, {"GfpSignalTx", 111, 0}, {"GfpSignalRx", 112, 0},
    {"GfpFAdapterTx", 113, 0}, {"GfpFAdapterRx", 114, 0}, {"ExternalEthernetTx", 115, 0},
    {"ExternalEthernetRx", 116, 0}, {"VcgTx", 117, 0}, {"VcgRx", 118, 0}, {"VcgMemberTx_1", 119, 0},
    {"VcgMemberRx_1", 120, 0}, {"VcgMemberTx_2", 121, 0}, {"VcgMemberRx_2", 122, 0}, {"VcgMemberTx_3", 123, 0},
    {"VcgMemberRx_3", 124, 0}, {"VcgMemberTx_4", 125, 0}, {"VcgMemberRx_4", 126, 0}, {"VcgMemberTx_5", 127, 0},
    {"VcgMemberRx_5", 128, 0}, {"VcgMemberTx_6", 129, 0}, {"VcgMemberRx_6", 130, 0}, {"VcgMemberTx_7", 131, 0},
    {"VcgMemberRx_7", 132, 0}, {"VcgMemberTx_8", 133, 0}, {"VcgMemberRx_8", 134, 0}, {"VcgMemberTx_9", 135, 0},
    {"VcgMemberRx_9", 136, 0}, {"VcgMemberTx_10", 137, 0}, {"VcgMemberRx_10", 138, 0}, {"VcgMemberTx_11", 139, 0},
    {"VcgMemberRx_11", 140, 0}, {"VcgMemberTx_12", 141, 0}, {"VcgMemberRx_12", 142, 0}, {"VcgMemberTx_13", 143, 0},
    {"VcgMemberRx_13", 144, 0}, {"VcgMemberTx_14", 145, 0}, {"VcgMemberRx_14", 146, 0}, {"VcgMemberTx_15", 147, 0},
    {"VcgMemberRx_15", 148, 0}, {"VcgMemberTx_16", 149, 0}, {"VcgMemberRx_16", 150, 0}, {"VcgMemberTx_17", 151, 0},
    {"VcgMemberRx_17", 152, 0}, {"VcgMemberTx_18", 153, 0}, {"VcgMemberRx_18", 154, 0}, {"VcgMemberTx_19", 155, 0},
    {"VcgMemberRx_19", 156, 0}, {"VcgMemberTx_20", 157, 0}, {"VcgMemberRx_20", 158, 0}, {"VcgMemberTx_21", 159, 0},
    {"VcgMemberRx_21", 160, 0}, {"SdtRx_1", 161, 0}, {"SdtRx_2", 162, 0}, {"FaultMonitoring", 163, 0},
    {"DefaultId", kDefaultApplicationNumber, 0},
}};

// The number of a name of the table, for look-ups fixed at compile time:
// ApplicationNumber("TestCaseHandler") is 103; a name not in the table is
// "DefaultId"'s number.
constexpr std::uint8_t ApplicationNumber(std::string_view name) {
    // Compares whole names, case included, so "SdhHpRx_1" gives 54 and does not match
    // "SdhHpRx_10", which is 63. The result is the position, not the number field, which is why
    // the two must agree; the cast loses nothing because positions end at 163.
    for (std::size_t i = 0; i < kModuleApplicationCount; ++i)
        if (name == kApplicationIdentifierTable[i].name) return static_cast<std::uint8_t>(i);
    // Reached for an empty or misspelt name, and for "DefaultId" itself, which the loop stops
    // short of. A misspelling therefore still compiles and yields 255.
    return kDefaultApplicationNumber;
}

// The global identifier of a number of the table; "DefaultId" for any other.
const ApfIdentifier& GlobalApplicationIdentifier(std::uint8_t number);
const ApfIdentifier& DefaultApplicationIdentifier();
