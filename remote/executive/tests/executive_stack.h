#pragma once
// The executive's parser over everything it reaches, as message control
// builds it: the installed common and platform command files, the real
// error definitions, the resource provider over the platform stand-in with
// one instrument (`Instrument`, a COM class of the test) at logical index 2
// whose command tree the test gives, a recording monitor, the
// message-exchange control and a channel of type `Channel` (a
// LoopbackChannel), and the parser, initialised with its thread running.
//
// Needs a fresh machine root and the compile definitions QUOR_DATA_DIR and
// NAMOREL_MODULE. A failure to build it aborts.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/win/library.h"
#include "remote/exchange/tests/fake_monitor.h"
#include "remote/exchange/tests/loopback_channel.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/executive/parser.h"
#include "remote/executive/tests/fake_settings.h"
#include "remote/parser/command_tree_setup.h"

namespace quor::remote::testing {

// The instrument's command-tree file, which `Instrument` names.
inline constexpr char16_t kStackInstrumentTree[] = u"Instrument.xml";

template <class Instrument, class Channel = LoopbackChannel>
class ExecutiveStack {
public:
    ExecutiveStack(const std::filesystem::path& root, const CLSID& instrument_class, const std::string& tree) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        Require(InstallCommandTreeFiles(QUOR_DATA_DIR, "C:\\Tree\\") == S_OK);
        std::ofstream(root / "C" / "Tree" / "Instrument.xml", std::ios::binary) << tree;
        namorel_ = LoadLibraryA(NAMOREL_MODULE);
        Require(namorel_ != nullptr);
        auto do_register = reinterpret_cast<HRESULT (*)()>(
            reinterpret_cast<void (*)()>(GetProcAddress(namorel_, "DllRegisterServer")));
        Require(do_register && do_register() == S_OK);
        namespace vesk = quor::outside::vesk;
        vesk::SetChassis(
            {.modules = {{.logical_number = 2,
                          .physical_address = u"0.0.2.0",
                          .user_given_name = u"Power Meter",
                          .instrument = vesk::ChassisInstrument{
                              .name = u"Power Meter", .identifier = 7, .mono = true, .exec_adapter = false,
                              .class_id = quor::com::to_utf16(quor::com::to_string(instrument_class)),
                              .enable = true}}},
             .units = {{5, u"X-9"}, {0, u"R-17"}},
             .option_enabled = false, .hardware = {}});
        Require(vesk::RegisterPlatformClasses() == S_OK);
        CComPtr<IClassFactory> factory;
        Require(quor::com::ComObject<quor::com::ClassFactory<Instrument>, IClassFactory>::CreateInstance(factory) ==
                S_OK);
        Require(CoRegisterClassObject(instrument_class, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                      &cookie_) == S_OK);
        Require(vesk::CreatePlatform(&platform) == S_OK);
        FakeSettings::CreateInstance(&settings);
        settings->common = u"KvCommonCmdTree.xml";
        settings->platform = u"KvPlatformCmdTree.xml";
        monitor = FakeMonitor::Create();
        provider = std::make_unique<CKvResProvider>();
        provider->SetClearWaits({.settle_limit_ms = 200, .poll_ms = 5, .final_pause_ms = 5});
        Require(provider->Initialize(settings->GetUnknown(), platform) == S_OK);
        Require(provider->InitializeStartupServers() == S_OK);
        provider->SetMonitor(monitor);
        exchange = std::make_unique<CKv4882MsgExch>(provider.get());
        auto made = std::make_unique<Channel>();
        channel = made.get();
        Require(channel->InitiateCommunication(settings->GetUnknown(), monitor, exchange.get()) == S_OK);
        exchange->AttachChannel(std::move(made));
        provider->SetComm(channel);
        provider->SetMsgExch(exchange.get());
        parser = std::make_unique<CKvParser>();
        Require(parser->Initialize(provider.get()) == S_OK);
    }
    ~ExecutiveStack() {
        parser->Uninitialize();
        parser.reset();
        if (auto made = exchange->DetachChannel()) made->TerminateCommunication();
        provider->SetComm(nullptr);
        provider->SetMsgExch(nullptr);
        exchange.reset();
        provider->UnInitialize();
        provider.reset();
        monitor.Release();
        settings.Release();
        platform.Release();
        CoRevokeClassObject(cookie_);
        quor::outside::vesk::RevokePlatformClasses();
        quor::outside::vesk::SetChassis({});
        FreeLibrary(namorel_);
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    ExecutiveStack(const ExecutiveStack&) = delete;
    ExecutiveStack& operator=(const ExecutiveStack&) = delete;

    CComPtr<IUnknown> platform;
    CComPtr<FakeSettings> settings;
    CComPtr<FakeMonitor> monitor;
    std::unique_ptr<CKvResProvider> provider;
    std::unique_ptr<CKv4882MsgExch> exchange;
    Channel* channel = nullptr;
    std::unique_ptr<CKvParser> parser;

private:
    static void Require(bool condition) {
        if (!condition) std::abort();
    }

    HMODULE namorel_ = nullptr;
    DWORD cookie_ = 0;
};

}  // namespace quor::remote::testing
