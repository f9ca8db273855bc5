/*
 * Describes the monitoring and message exchange pages as constant tables and hands each page out
 * as one design. The load and apply orders, like callers of Check and Box, name a field by its
 * index in its table, so moving or inserting a field shifts the numbers behind it. A SettingsPage
 * keeps a reference to its design, and the design only spans the arrays, so both have to live as
 * long as the program.
 */
#include "tools/config_utility/settings_page.h"

namespace quor::config_utility {

namespace {

using enum SettingsField::Kind;

constexpr SettingsFrame kMonitorFrames[] = {{"fraMonitor", "Monitoring", 105, 105, 7800, 1500}};

// Only the monitor's box takes clicks.
constexpr SettingsField kMonitorFields[] = {
    {kCheck, "chkMonLog", "Log Operations And Commands", u"ActiveLog", false, 0, 240, 300, 7200},
    {kCheck, "chkMonDebugLog", "Log Debug Information", u"ActiveDebugLog", false, 0, 240, 660, 7200},
    {kCheck, "chkMonMonitor", "Start A Monitor Window Within YVS Manager When Launched", u"ActiveMonitor", true, 0, 240,
     1020, 7200},
};
// Loading and applying share this order: ActiveMonitor (2) first, then ActiveLog and
// ActiveDebugLog.
constexpr int kMonitorOrder[] = {2, 0, 1};

constexpr SettingsFrame kMsgExFrames[] = {{"fraMsgEx_0", "Message Settings", 105, 105, 7800, 2100},
                                          {"fraMsgEx_1", "Buffers", 105, 2325, 7800, 1500}};

// The number after the enabled flag picks the frame: the three sizes stand in frame 1, "Buffers",
// the rest in frame 0. Tops count from the frame, so 300 can occur in both.
constexpr SettingsField kMsgExFields[] = {
    {kNumber, "mebMsgBuffer_0", "Input Buffer Maximum Size:", u"InputBufferMaxSize", true, 1, 240, 300, 1200},
    {kNumber, "mebMsgBuffer_1", "Output Queue Maximum Size:", u"OutputQueueMaxSize", true, 1, 240, 660, 1200},
    {kNumber, "mebMsgBuffer_2", "Error Buffer Maximum Size:", u"ErrorBufferMaxSize", true, 1, 240, 1020, 1200},
    {kNumber, "mebTimeout", "Execution Timeout:", u"ExecutionTimeout", true, 0, 240, 300, 1200},
    {kCheck, "chkMsgEx_0", "Auxiliary Form Allowed", u"AuxiliaryFormAllowed", true, 0, 240, 720, 3600},
    {kCheck, "chkMsgEx_1", "Enable Regs Cleared At Pon", u"EnableRegsClearedAtPon", true, 0, 240, 1080, 3600},
    {kCheck, "chkMsgEx_2", "Legacy Commands", u"LegacyCommands", true, 0, 240, 1440, 3600},
    {kCheck, "chkMsgEx_3", "Long Form Allowed", u"LongFormAllowed", true, 0, 4000, 720, 3600},
};
constexpr int kMsgExLoadOrder[] = {4, 5, 6, 7, 3, 0, 1, 2};
// The check boxes are written in the reverse of their load order, so LongFormAllowed (7) is the
// first property written; the timeout and the sizes follow as in loading.
constexpr int kMsgExApplyOrder[] = {7, 6, 5, 4, 3, 0, 1, 2};

}  // namespace

const SettingsPageDesign& MonitoringDesign() {
    static const SettingsPageDesign design{kMonitorFrames,
                                           kMonitorFields,
                                           kMonitorOrder,
                                           kMonitorOrder,
                                           "UpdateMonitoringPage()",
                                           "ApplyChangesToMonitor()",
                                           "cmdRestoreMonDefault",
                                           5400,
                                           1800};
    return design;
}

const SettingsPageDesign& MsgExDesign() {
    static const SettingsPageDesign design{kMsgExFrames,
                                           kMsgExFields,
                                           kMsgExLoadOrder,
                                           kMsgExApplyOrder,
                                           "UpdateMsgExPage()",
                                           "ApplyChangesToMsgEx()",
                                           "cmdRestoreMsgDefault",
                                           5400,
                                           4000};
    return design;
}

}  // namespace quor::config_utility
