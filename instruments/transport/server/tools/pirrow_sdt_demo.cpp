/*
 * Shows one service disruption receiver from both ends: COM calls configure and read it, while the
 * module peer plays the hardware that reports results. RunSdtDemo hands Walk a running instrument
 * and its peer. Walk places the line, fetches the receiver's three COM objects by key, selects a
 * layer, starts the measurement and then has the peer report. The layer choice is checked inside
 * the instrument, on the SdhMsRx application's trigger list, and the report is checked through the
 * COM statistic.
 */
#include "instruments/transport/server/tools/pirrow_sdt_demo.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/object_model/pirrow_interfaces.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/physical/sdt/test_app_sdt_rx_host.h"
#include "instruments/transport/server/com_pirrow.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"
#include "outside/module_peer/module_peer.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"

namespace {

using pirrow_demo::Hex;
using pirrow_demo::Instance;
using pirrow_demo::Listed;
using pirrow_demo::PlaceLine;
using pirrow_demo::WaitFor;
using pirrow_demo::Print;
using pirrow_demo::WaitFor;

const std::string kSdtPath = "/Pirrow/ServiceDisruption[@id='1']/";
constexpr char kSdtStatistic[] = "SdtRx_1\xA7SdtStatistic";

// The module reports two disruptions, the last of 12300 us.
void ReportDisruptions(ModulePeer& peer) {
    DbSdtStatisticRx reported(DbObjectIdentifier("SdtRx_1", "SdtStatistic"));
    reported.TotalCount().Set(2);
    reported.LastTime().Set(12300);
    pirrow_demo::Report(peer, reported);
}

// Counts and times arrive as VT_CY, whose int64 is read unscaled: a reported 12300 comes back as
// 12300, not as the currency value 1.23. A failed call or another variant type gives -1, which no
// expected value equals.
std::int64_t Raw(ISdtStatisticRx& statistic, HRESULT (ISdtStatisticRx::*get)(VARIANT*)) {
    CComVariant value;
    return SUCCEEDED((statistic.*get)(&value)) && value.vt == VT_CY ? value.cyVal.int64 : -1;
}

int Walk(quor::transport::ComPirrow& instrument, ModulePeer& peer, const Print& print) {
    auto& pirrow = static_cast<quor::transport::IPirrow&>(instrument);
    if (!PlaceLine(pirrow, print)) return 1;
    CComPtr<ISdtConfigurationRx> configuration;
    // The condition assigns as it tests, so this wait is also the fetch. The statistic and
    // injection objects are fetched once, after it.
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
        // The key is held just for this block: the list is copied out under it and the key
        // released before the next COM calls.
        DbAccessKey key(instrument.GetApplication()->GetDbManager());
        selected = ms->GetSdtTriggers()->TriggerList().GetValue().GetList();
    }
    print("Layer = 4: " + Hex(static_cast<unsigned>(put)) + ", GetAvailableTriggers " + Listed(triggers.p, true) +
          ", SdhMsRx TriggerList " + (selected.empty() ? std::string("{}") : "{" + Hex(selected.front()) + "}"));

    const HRESULT started = injection->put_MeasurementStatus(VARIANT_TRUE);
    ReportDisruptions(peer);
    // The wait's own result is not looked at; the two reads below decide, so a report that never
    // shows ends in a failed comparison.
    WaitFor([&] { return Raw(*statistic, &ISdtStatisticRx::get_TotalCount) == 2; });
    const std::int64_t count = Raw(*statistic, &ISdtStatisticRx::get_TotalCount);
    const std::int64_t last = Raw(*statistic, &ISdtStatisticRx::get_LastTime);
    print("MeasurementStatus = true: " + Hex(static_cast<unsigned>(started)) + "; after the peer's update TotalCount " +
          std::to_string(count) + ", LastTime " + std::to_string(last));
    // An empty trigger list in SdhMsRx fails the run even when put_Layer succeeded, since the
    // selection has to reach that application.
    return SUCCEEDED(put) && count == 2 && last == 12300 && !selected.empty() ? 0 : 1;
}

}  // namespace

int RunSdtDemo(const std::string& config, const Print& print) {
    return pirrow_demo::RunOverPeer(config, print, [&](quor::transport::ComPirrow& instrument, ModulePeer& peer) {
        return Walk(instrument, peer, print);
    });
}
