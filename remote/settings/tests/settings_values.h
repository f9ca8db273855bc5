/*
 * Flattens a settings object into a map from short names to text, so that a test can hold the
 * whole object against an expected map in one comparison. read_settings asks the object for its
 * group interfaces and hands the numeric getters to read_into, which adds one entry per call. The
 * expected maps use the same keys, the restored one being built from the constructed one, and
 * kDefaultFile is the file text that belongs to the restored values. A setting that is added or
 * changed therefore has to be kept in step in the reader, the maps and the file text.
 */
#pragma once
// Every setting of a settings object, read through its group interfaces,
// and the values of a new and of a restored object.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/com/ccombstr.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::lindrel::testing {

using Settings = std::map<std::string, std::string>;

template <class I, class V>
void read_into(Settings& out, I* group, const char* name, HRESULT (I::*get)(V*)) {
    // Zeroed first, so that a getter which fails without writing still gives a defined entry, "0",
    // beside the reported failure.
    V value{};
    EXPECT_EQ((group->*get)(&value), S_OK) << name;
    // The cast picks one to_string overload whatever V is and keeps the sign: a signed 16-bit -1
    // is stored as "-1", not "65535".
    out[name] = std::to_string(static_cast<long long>(value));
}

// The checks here are EXPECT, not ASSERT, because a fatal GoogleTest assertion needs a function
// returning void. `object` must not be null. The references obtained are released by the smart
// pointers on return.
inline Settings read_settings(IUnknown* object) {
    using namespace LINDRELLib;
    Settings s;
    CComPtr<IKvMonitoringConfig> monitoring;
    CComPtr<IKvCommConfig> comm;
    CComPtr<IKvMsgExchangeConfig> exchange;
    CComPtr<IKvRs232Config> rs232;
    CComPtr<IKvGpibConfig> gpib;
    EXPECT_EQ(object->QueryInterface(IKvMonitoringConfig::iid, reinterpret_cast<void**>(&monitoring)), S_OK);
    EXPECT_EQ(object->QueryInterface(IKvCommConfig::iid, reinterpret_cast<void**>(&comm)), S_OK);
    EXPECT_EQ(object->QueryInterface(IKvMsgExchangeConfig::iid, reinterpret_cast<void**>(&exchange)), S_OK);
    EXPECT_EQ(object->QueryInterface(IKvRs232Config::iid, reinterpret_cast<void**>(&rs232)), S_OK);
    EXPECT_EQ(object->QueryInterface(IKvGpibConfig::iid, reinterpret_cast<void**>(&gpib)), S_OK);
    // A failed EXPECT does not stop the function, so this keeps a missing interface from being
    // called through null. The empty map returned then differs from the expected maps below.
    if (!monitoring || !comm || !exchange || !rs232 || !gpib) return s;

    // The names are keys of one flat map, and a repeated key would overwrite the earlier entry
    // without notice. Values that two groups both have therefore carry a prefix, as in "CommPrior"
    // and "ExchPrior", where the file uses Prior twice.
    read_into(s, monitoring.p, "Log", &IKvMonitoringConfig::get_ActiveLog);
    read_into(s, monitoring.p, "DebugLog", &IKvMonitoringConfig::get_ActiveDebugLog);
    read_into(s, monitoring.p, "Monitor", &IKvMonitoringConfig::get_ActiveMonitor);
    // The class id is a string and cannot go through read_into, whose cast to a number would not
    // compile for a BSTR.
    CComBSTR monitor_class;
    EXPECT_EQ(monitoring->get_MonitorClassId(&monitor_class), S_OK);
    s["MonitorClsid"] = quor::com::to_utf8(quor::com::bstr_view(monitor_class));

    read_into(s, comm.p, "AutoStart", &IKvCommConfig::get_AutoStart);
    read_into(s, comm.p, "Type", &IKvCommConfig::get_ActiveType);
    read_into(s, comm.p, "CommPrior", &IKvCommConfig::get_CommPriorityLevel);

    read_into(s, exchange.p, "LongForm", &IKvMsgExchangeConfig::get_LongFormAllowed);
    read_into(s, exchange.p, "AuxForm", &IKvMsgExchangeConfig::get_AuxiliaryFormAllowed);
    read_into(s, exchange.p, "LegacyCmds", &IKvMsgExchangeConfig::get_LegacyCommands);
    read_into(s, exchange.p, "InBSizeK", &IKvMsgExchangeConfig::get_InputBufferMaxSize);
    read_into(s, exchange.p, "OutQSizeK", &IKvMsgExchangeConfig::get_OutputQueueMaxSize);
    read_into(s, exchange.p, "ErrQSize", &IKvMsgExchangeConfig::get_ErrorBufferMaxSize);
    read_into(s, exchange.p, "PonClearRegs", &IKvMsgExchangeConfig::get_EnableRegsClearedAtPon);
    read_into(s, exchange.p, "ExecTimeout", &IKvMsgExchangeConfig::get_ExecutionTimeout);
    read_into(s, exchange.p, "ExchPrior", &IKvMsgExchangeConfig::get_ExchPriorityLevel);

    read_into(s, rs232.p, "ComPort", &IKvRs232Config::get_ComPort);
    read_into(s, rs232.p, "FlowCtrl", &IKvRs232Config::get_FlowControlType);
    read_into(s, rs232.p, "Data", &IKvRs232Config::get_DataBits);
    read_into(s, rs232.p, "Stop", &IKvRs232Config::get_StopBits);
    read_into(s, rs232.p, "Baud", &IKvRs232Config::get_BaudRate);
    read_into(s, rs232.p, "Parity", &IKvRs232Config::get_Parity);
    read_into(s, rs232.p, "Eos", &IKvRs232Config::get_EosSequence);

    read_into(s, gpib.p, "Pad", &IKvGpibConfig::get_PrimaryAddress);
    read_into(s, gpib.p, "Sad", &IKvGpibConfig::get_SecondaryAddress);
    read_into(s, gpib.p, "SysCtrl", &IKvGpibConfig::get_SystemController);
    read_into(s, gpib.p, "BusTimeout", &IKvGpibConfig::get_BusTimeout);
    read_into(s, gpib.p, "BusTiming", &IKvGpibConfig::get_BusTiming);
    read_into(s, gpib.p, "WriteEnd", &IKvGpibConfig::get_EndSequenceOnWrite);
    read_into(s, gpib.p, "ReadEnd", &IKvGpibConfig::get_EndSequenceOnRead);
    read_into(s, gpib.p, "Hs488", &IKvGpibConfig::get_HighSpeed488);
    read_into(s, gpib.p, "Board", &IKvGpibConfig::get_BoardIndex);
    return s;
}

// The values of a new object.
inline Settings constructed_settings() {
    // Comparing maps compares keys as well as values, so this list needs exactly the keys that
    // read_settings stores. The numbers are written as to_string prints them: no padding and no
    // plus sign.
    return {{"Log", "0"},        {"DebugLog", "0"},    {"Monitor", "1"},     {"MonitorClsid", "QuorWendril.QuorMonitor"},
            {"AutoStart", "0"},  {"Type", "1"},        {"CommPrior", "3"},   {"LongForm", "0"},
            {"AuxForm", "0"},    {"LegacyCmds", "0"},  {"InBSizeK", "128"},  {"OutQSizeK", "256"},
            {"ErrQSize", "20"},  {"PonClearRegs", "0"}, {"ExecTimeout", "10000"}, {"ExchPrior", "3"},
            {"ComPort", "1"},    {"FlowCtrl", "1"},    {"Data", "8"},        {"Stop", "0"},
            {"Baud", "8"},       {"Parity", "0"},      {"Eos", "0"},         {"Pad", "12"},
            {"Sad", "0"},        {"SysCtrl", "0"},     {"BusTimeout", "4"},  {"BusTiming", "1"},
            {"WriteEnd", "1"},   {"ReadEnd", "1"},     {"Hs488", "0"},       {"Board", "0"}};
}

// The values after a restore or a Load that found no file: three differ.
inline Settings restored_settings() {
    // Starting from the constructed values means that a new setting is listed once, and appears
    // here only if a restore gives it another value.
    Settings s = constructed_settings();
    // These assignments replace existing entries; a misspelled key would add a new one and leave
    // the old value standing. The same three values stand in kDefaultFile as Monitor -1, FlowCtrl
    // 0 and Eos 1.
    s["Monitor"] = "-1";
    s["FlowCtrl"] = "0";
    s["Eos"] = "1";
    return s;
}

// The file that Save writes for restored settings: one element a line,
// indented by its depth, with a final newline.
inline constexpr char kDefaultFile[] =
    "<Document>\n"
    "  <Monitoring>\n"
    "    <Log>0</Log>\n"
    "    <DebugLog>0</DebugLog>\n"
    "    <Monitor>-1</Monitor>\n"
    "    <MonitorClsid>QuorWendril.QuorMonitor</MonitorClsid>\n"
    "  </Monitoring>\n"
    "  <Comm>\n"
    "    <AutoStart>0</AutoStart>\n"
    "    <Type>1</Type>\n"
    "    <Prior>3</Prior>\n"
    "  </Comm>\n"
    "  <Gpib>\n"
    "    <Pad>12</Pad>\n"
    "    <Sad>0</Sad>\n"
    "    <SysCtrl>0</SysCtrl>\n"
    "    <Timeout>4</Timeout>\n"
    "    <BusTiming>1</BusTiming>\n"
    "    <WriteEnd>1</WriteEnd>\n"
    "    <ReadEnd>1</ReadEnd>\n"
    "    <Hs488>0</Hs488>\n"
    "    <Board>0</Board>\n"
    "  </Gpib>\n"
    "  <MsgExch>\n"
    "    <LongForm>0</LongForm>\n"
    "    <AuxForm>0</AuxForm>\n"
    "    <LegacyCmds>0</LegacyCmds>\n"
    "    <InBSizeK>128</InBSizeK>\n"
    "    <OutQSizeK>256</OutQSizeK>\n"
    "    <ErrQSize>20</ErrQSize>\n"
    "    <PonClearRegs>0</PonClearRegs>\n"
    "    <Timeout>10000</Timeout>\n"
    "    <Prior>3</Prior>\n"
    "  </MsgExch>\n"
    "  <Rs232>\n"
    "    <ComPort>1</ComPort>\n"
    "    <FlowCtrl>0</FlowCtrl>\n"
    "    <Data>8</Data>\n"
    "    <Stop>0</Stop>\n"
    "    <Baud>8</Baud>\n"
    "    <Parity>0</Parity>\n"
    "    <Eos>1</Eos>\n"
    "  </Rs232>\n"
    "</Document>\n";

}  // namespace quor::lindrel::testing
