#pragma once
// An installation of the executive in the current machine root, as set-up
// makes it: every server it reaches registered from its module, the
// command-tree and error-definition files installed, a configuration store
// and a settings file. For the executive's tests and benchmarks, which name
// the modules through the QUOR_*_SERVER definitions of their build.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "outside/config_store/config_store.h"
#include "platform/win/library.h"
#include "platform/win/machine_root.h"
#include "remote/parser/command_tree_setup.h"

namespace quor::remote::testing {

inline constexpr char kInstalledSettingsPath[] = "C:\\Quor\\Telemand\\Remote.xml";

// A settings file with every group, of communication type `type`.
inline std::string SettingsFile(int type, int auto_start) {
    return "<Document><Monitoring><Log>0</Log><DebugLog>0</DebugLog><Monitor>-1</Monitor>"
           "<MonitorClsid>QuorWendril.QuorMonitor</MonitorClsid></Monitoring>"
           "<Comm><AutoStart>" +
           std::to_string(auto_start) + "</AutoStart><Type>" + std::to_string(type) +
           "</Type><Prior>3</Prior></Comm>"
           "<Gpib><Pad>12</Pad><Sad>0</Sad><SysCtrl>0</SysCtrl><Timeout>4</Timeout><BusTiming>1</BusTiming>"
           "<WriteEnd>1</WriteEnd><ReadEnd>1</ReadEnd><Hs488>0</Hs488><Board>0</Board></Gpib>"
           "<Rs232><ComPort>1</ComPort><FlowCtrl>0</FlowCtrl><Data>8</Data><Stop>0</Stop><Baud>8</Baud>"
           "<Parity>0</Parity><Eos>1</Eos></Rs232>"
           "<MsgExch><LongForm>0</LongForm><AuxForm>0</AuxForm><LegacyCmds>0</LegacyCmds><InBSizeK>128</InBSizeK>"
           "<OutQSizeK>256</OutQSizeK><ErrQSize>20</ErrQSize><PonClearRegs>0</PonClearRegs><Timeout>10000</Timeout>"
           "<Prior>3</Prior></MsgExch></Document>";
}

inline void WriteSettings(const std::string& text) {
    const auto path = *quor::win::map_path(kInstalledSettingsPath);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Calls a server module's DllRegisterServer, as the registration tool does.
inline HRESULT RegisterModule(const char* path) {
    void* library = ::dlopen(path, RTLD_NOW);
    if (!library) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto entry = reinterpret_cast<HRESULT (*)()>(::dlsym(library, "DllRegisterServer"));
    const HRESULT result = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    ::dlclose(library);
    return result;
}

// The whole installation, with the COM communication type started with the
// subsystem; the first failure.
inline HRESULT InstallExecutive() {
    quor::win::set_module_folder(QUOR_MODULE_FOLDER);  // the channels' outside libraries
    for (const char* module : {QUOR_MORVANE_SERVER, QUOR_LINDREL_SERVER, QUOR_CONFIG_STORE_SERVER,
                               QUOR_EVENT_LOG_SERVER, QUOR_WENDRIL_SERVER, QUOR_NAMOREL_SERVER,
                               QUOR_EVENT_MANAGER_SERVER, QUOR_UNIT_CONVERTER_SERVER}) {
        if (const HRESULT hr = RegisterModule(module); FAILED(hr)) return hr;
    }
    if (const HRESULT hr = InstallCommandTreeFiles(QUOR_DATA_DIR); FAILED(hr)) return hr;
    std::ofstream(quor::outside::config_store_path(), std::ios::binary)
        << "[" << quor::outside::kRemoteControlNode << "]\n"
        << "ConfigFilePath=" << kInstalledSettingsPath << "\nHelpFilePath=C:\\Help\\Remote.chm\n"
        << "CmdTreeDir=" << kDefaultCommandTreeDirectory << "\nCommonCommandFile=" << kCommonCommandTreeFile
        << "\nPlatformCommandFile=" << kPlatformCommandTreeFile << "\n";
    WriteSettings(SettingsFile(3, -1));
    return S_OK;
}

}  // namespace quor::remote::testing
