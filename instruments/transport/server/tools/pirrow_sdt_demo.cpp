#include "instruments/transport/server/tools/pirrow_sdt_demo.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/framework/application/apf_sub_app_factory.h"
#include "instruments/transport/framework/application/apf_test_application_rx.h"
#include "instruments/transport/framework/com/pirrow_interfaces.h"
#include "instruments/transport/layers/physical/db_sdt_triggers.h"
#include "instruments/transport/layers/physical/sdt/test_app_sdt_rx_host.h"
#include "instruments/transport/server/com_pirrow.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "instruments/transport/test_case/host/test_case_interfaces.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/peer_settings.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"

namespace {

using pirrow_demo::Hex;
using pirrow_demo::Instance;
using pirrow_demo::WaitFor;
using pirrow_demo::Print;

constexpr char16_t kConfigurationKey[] = u"/Pirrow/Test[@id='1']/Configuration";
const std::string kSdtPath = "/Pirrow/ServiceDisruption[@id='1']/";
constexpr char kSdtStatistic[] = "SdtRx_1\xA7SdtStatistic";

template <class List>
std::string Listed(List* list, bool hex) {
    std::string text;
    LONG count = 0;
    if (list) list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        LONG value = 0;
        list->get_Item(i, &value);
        text += (i > 1 ? ", " : "") + (hex ? Hex(static_cast<unsigned>(value)) : std::to_string(value));
    }
    return "{" + text + "}";
}

// A child added one-based at (first, second); null when refused.
CComPtr<ITestTreeNodeConfiguration> AddAt(ITestTreeNodeConfiguration& parent, int type, LONG second,
                                          const Print& print, const char* what) {
    CComPtr<ITestTreeNodeConfiguration> child;
    const HRESULT result = parent.AddChild(static_cast<ETestTreeNodeType>(type), 1, second, 0, 0, 0, &child.p);
    print(std::string("AddChild ") + what + ": " + Hex(static_cast<unsigned>(result)));
    return SUCCEEDED(result) ? child : CComPtr<ITestTreeNodeConfiguration>();
}

// An STM-16 line with an AU-4 whose payload is a pattern, below the test.
bool PlaceLine(quor::transport::IPirrow& pirrow, const Print& print) {
    CComPtr<IDispatch> found;
    CComBSTR key(kConfigurationKey);
    pirrow.GetInterfaceInstance(key, &found.p);
    CComQIPtr<ITestConfiguration> configuration(found.p);
    CComPtr<ITestTreeNodeConfiguration> root;
    CComPtr<ITestTreeNodeConfigurationList> tests;
    CComPtr<IDispatch> item;
    if (!configuration || FAILED(configuration->get_RootTestTreeNode(&root.p)) ||
        FAILED(root->get_ActiveChildren(&tests.p)) || FAILED(tests->get_Item(1, &item.p)))
        return false;
    CComQIPtr<ITestTreeNodeConfiguration> test(item.p);
    CComPtr<ITestTreeNodeConfiguration> optical = test ? AddAt(*test, 6, 0, print, "optical at 1") : nullptr;
    CComPtr<ITestTreeNodeConfiguration> stm16 = optical ? AddAt(*optical, 7, 0, print, "STM-16 at 1") : nullptr;
    CComPtr<ITestTreeNodeConfiguration> au4 = stm16 ? AddAt(*stm16, 16, 1, print, "AU-4 at (1, 1)") : nullptr;
    if (!au4 || !AddAt(*au4, 46, 0, print, "pattern at 1")) return false;
    print("Mount: " + Hex(static_cast<unsigned>(configuration->Mount())));
    return true;
}

// The module reports two disruptions, the last of 12300 us.
void ReportDisruptions(ModulePeer& peer) {
    DbSdtStatisticRx reported(DbObjectIdentifier("SdtRx_1", "SdtStatistic"));
    reported.TotalCount().Set(2);
    reported.LastTime().Set(12300);
    std::vector<char> buffer(4096);
    DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    reported.Serialize(body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
    const std::vector<std::uint8_t> report(bytes, bytes + body.GetSize());
    peer.SetBody(kSdtStatistic, report);
    peer.Send(ModulePeer::Update, kSdtStatistic, report);
}

std::int64_t Raw(ISdtStatisticRx& statistic, HRESULT (ISdtStatisticRx::*get)(VARIANT*)) {
    CComVariant value;
    return SUCCEEDED((statistic.*get)(&value)) && value.vt == VT_CY ? value.cyVal.int64 : -1;
}

int Walk(quor::transport::ComPirrow& instrument, ModulePeer& peer, const Print& print) {
    auto& pirrow = static_cast<quor::transport::IPirrow&>(instrument);
    if (!PlaceLine(pirrow, print)) return 1;
    CComPtr<ISdtConfigurationRx> configuration;
    WaitFor([&] { return (configuration = Instance<ISdtConfigurationRx>(pirrow, kSdtPath + "SdtConfiguration")); });
    auto statistic = Instance<ISdtStatisticRx>(pirrow, kSdtPath + "SdtStatistic");
    auto injection = Instance<ISdtInjectionRx>(pirrow, kSdtPath + "SdtInjection");
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    auto* ms = dynamic_cast<ApfTestApplicationRx*>(factory->Find(ApfIdentifier("SdhMsRx", 27)));
    if (!configuration || !statistic || !injection || !ms) {
        print("SdtRx_1 is not mounted at " + kSdtPath);
        return 1;
    }
    print("SdtRx_1 mounted at " + kSdtPath);
    CComPtr<ISdtLayerList> layers;
    configuration->GetAvailableLayers(&layers.p);
    ESdtLayer layer{};
    configuration->get_Layer(&layer);
    print("GetAvailableLayers " + Listed(layers.p, false) + ", Layer " + std::to_string(layer));

    const HRESULT put = configuration->put_Layer(ESdtLayerMs);
    CComPtr<ISdtTriggerList> triggers;
    configuration->GetAvailableTriggers(&triggers.p);
    std::vector<unsigned> selected;
    {
        DbAccessKey key(instrument.GetApplication()->GetDbManager());
        selected = ms->GetSdtTriggers()->TriggerList().GetValue().GetList();
    }
    print("Layer = 4: " + Hex(static_cast<unsigned>(put)) + ", GetAvailableTriggers " + Listed(triggers.p, true) +
          ", SdhMsRx TriggerList " + (selected.empty() ? std::string("{}") : "{" + Hex(selected.front()) + "}"));

    const HRESULT started = injection->put_MeasurementStatus(VARIANT_TRUE);
    ReportDisruptions(peer);
    WaitFor([&] { return Raw(*statistic, &ISdtStatisticRx::get_TotalCount) == 2; });
    const std::int64_t count = Raw(*statistic, &ISdtStatisticRx::get_TotalCount);
    const std::int64_t last = Raw(*statistic, &ISdtStatisticRx::get_LastTime);
    print("MeasurementStatus = true: " + Hex(static_cast<unsigned>(started)) + "; after the peer's update TotalCount " +
          std::to_string(count) + ", LastTime " + std::to_string(last));
    return SUCCEEDED(put) && count == 2 && last == 12300 && !selected.empty() ? 0 : 1;
}

}  // namespace

int RunSdtDemo(const std::string& config, const Print& print) {
    try {
        ModulePeer peer;
        ApplyModulePeerSettings(peer, config);
        print("The module peer listens on " + peer.Address());
        return pirrow_demo::RunInstrument(peer, print,
                                          [&](quor::transport::ComPirrow& instrument) { return Walk(instrument, peer, print); });
    } catch (const std::exception& failure) {
        print(std::string("The demonstration failed: ") + failure.what());
        return 1;
    }
}
