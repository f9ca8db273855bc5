/*
 * Checks the pattern layers of a placed line through the COM interfaces, with the peer's error
 * performance module playing a made-up error history. RunPatternDemo starts the peer and its
 * module, and Walk places the line, copies what it needs from the database, then reads patterns, a
 * user pattern, SDT triggers and the G.821 record. It ends with the laser cut-off check shared
 * with the optical demonstration. Most steps only gather a result, so a wrong value still lets the
 * later ones print.
 */
#include "instruments/transport/server/tools/pirrow_pattern_demo.h"

#include <exception>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/layers/physical/pattern/sub_app_user_pattern_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_rx_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_tx_host.h"
#include "instruments/transport/server/com_pirrow.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "instruments/transport/server/tools/pirrow_optical_demo.h"
#include "instruments/transport/layers/epms/epms_interfaces.h"
#include "outside/module_peer/epms_module.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/peer_settings.h"

namespace {

using pirrow_demo::Find;
using pirrow_demo::Instance;
using pirrow_demo::KeyCount;
using pirrow_demo::Listed;
using pirrow_demo::PlaceLine;
using pirrow_demo::Print;

// The literal is split after \xA7 because the E that follows is a hex digit and would be read as
// part of the escape. G and n are not, so the \xB6 escapes need no split.
constexpr char kNearG821[] = "PtrnSdhRx_1\xA7" "EpmsStatistic\xB6G821\xB6near";
// The C-4 payload of a VC-4, in bit/s.
constexpr std::uint32_t kPayloadBits = 149760000;

// The values 3 and 5 give {3, 5}, and an empty list gives {}.
std::string Joined(const std::vector<unsigned>& values) {
    std::string text;
    for (unsigned value : values) text += (text.empty() ? "" : ", ") + std::to_string(value);
    return "{" + text + "}";
}

// The transmitter's offered patterns, and its configuration's pattern.
bool ShowPatterns(quor::transport::IPirrow& pirrow, const std::string& path, const Print& print) {
    // Success means that the list could be fetched; its contents are printed but not compared.
    auto configuration = Instance<IPatternConfigurationTx>(pirrow, path + "Configuration");
    CComPtr<IPatternList> patterns;
    if (!configuration || FAILED(configuration->GetAvailablePatterns(&patterns.p))) return false;
    print("PtrnSdhTx_1 GetAvailablePatterns " + Listed(patterns.p, false));
    return true;
}

// User pattern 3 written as the long -1, then read back.
LONG ShowUserPattern(quor::transport::IPirrow& pirrow, const Print& print) {
    auto patterns = Instance<IUserPatternConfiguration>(pirrow, SubAppUserPatternHost::kKey);
    LONG read = 0;
    // -1 sets all 32 bits of the long. Without the object, or after a refused write, `read` stays
    // 0 and Walk's comparison with -1 fails.
    const HRESULT written = patterns ? patterns->SetUserPattern(3, -1) : E_POINTER;
    if (SUCCEEDED(written)) patterns->GetUserPattern(3, &read);
    print("SetUserPattern(3, -1): " + pirrow_demo::Hex(static_cast<unsigned>(written)) + ", GetUserPattern(3) " +
          std::to_string(read));
    return read;
}

// The module counts 5 clean seconds, 10 at a bit error ratio of 2e-3 and
// 15 clean; a client reads the near-end G.821 record.
std::pair<LONG, LONG> ShowG821(quor::transport::IPirrow& pirrow, const std::string& path, EpmsModule& epms,
                               const Print& print) {
    std::vector<EpmsSecond> seconds(30);
    // 149760000 / 500 is 299520 errors a second, which is the ratio of 2e-3. The loop marks
    // seconds 5 to 14, ten in all, and leaves the other 20 clean.
    for (int second = 5; second < 15; ++second) seconds[second].errored_blocks = kPayloadBits / 500;
    epms.PlayBits(kNearG821, seconds, kPayloadBits);
    auto near = Instance<IEpmsStatisticRx>(pirrow, path + "EpmsStatistic[@std='G821'][@end='near']");
    LONG as = -1, uas = -1, es = -1, ses = -1;
    if (near) {
        near->get_As(&as);
        near->get_Uas(&uas);
        near->get_Es(&es);
        near->get_Ses(&ses);
    }
    print("G.821 near end after 5 clean seconds, 10 at a bit error ratio of 2e-3 and 15 clean: AS " +
          std::to_string(as) + ", UAS " + std::to_string(uas) + ", ES " + std::to_string(es) + ", SES " +
          std::to_string(ses));
    // Ten severely errored seconds in a row make an unavailable period that counts from its first
    // second, so UAS is 10. The 15 clean ones bring availability back, again from the first of
    // them, so AS is 5 + 15 = 20. ES and SES are printed only.
    return {as, uas};
}

int Walk(quor::transport::ComPirrow& instrument, ModulePeer& peer, const std::vector<std::uint8_t>& inventory,
         EpmsModule& epms, const Print& print) {
    auto& pirrow = static_cast<quor::transport::IPirrow&>(instrument);
    if (!PlaceLine(instrument, print)) return 1;
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    auto* rx = Find<TestAppPatternRxHost>(*factory, "PtrnSdhRx_1", 96);
    auto* tx = Find<TestAppPatternTxHost>(*factory, "PtrnSdhTx_1", 95);
    if (!rx || !tx) {
        print("The factory made no pattern applications");
        return 1;
    }
    std::string rx_path, tx_path;
    std::vector<unsigned> triggers;
    {
        // The paths and triggers are copied out inside this block, so the key is released before
        // the COM calls below and nothing refers to the database's own list afterwards.
        DbAccessKey key(instrument.GetApplication()->GetDbManager());
        rx_path = rx->GetDescription();
        tx_path = tx->GetDescription();
        const auto& listed = rx->GetSdtTriggers()->TriggerList().GetValidValues();
        triggers.assign(listed.begin(), listed.end());
    }
    print("PtrnSdhRx_1 mounted at " + rx_path + ", PtrnSdhTx_1 at " + tx_path);
    const int rx_keys = KeyCount(pirrow, rx_path, *rx), tx_keys = KeyCount(pirrow, tx_path, *tx);
    print("keys: PtrnSdhRx_1 " + std::to_string(rx_keys) + ", PtrnSdhTx_1 " + std::to_string(tx_keys));
    const bool patterns = ShowPatterns(pirrow, tx_path, print);
    const LONG user = ShowUserPattern(pirrow, print);
    print("PtrnSdhRx_1 SDT triggers " + Joined(triggers));
    const auto [as, uas] = ShowG821(pirrow, rx_path, epms, print);
    const bool done = rx_keys == 4 && tx_keys == 2 && patterns && user == -1 && triggers.size() == 2 && as == 20 && uas == 10;
    // This comes last because it leaves the peer with an STM-4 transceiver alone. It runs even
    // when an earlier value was wrong.
    const bool cutoff = ShowLaserCutoff(instrument, peer, inventory, print) == 0;
    return done && cutoff ? 0 : 1;
}

}  // namespace

int RunPatternDemo(const std::string& config, const Print& print) {
    try {
        // Read separately from being applied, since Walk passes the inventory on to
        // ShowLaserCutoff.
        const ModulePeerSettings settings = ReadModulePeerSettings(config);
        ModulePeer peer;
        ApplyModulePeerSettings(peer, settings);
        EpmsModule epms(peer);
        print("The module peer listens on " + peer.Address() + " with its error performance module");
        return pirrow_demo::RunInstrument(
            peer, print, [&](quor::transport::ComPirrow& instrument) { return Walk(instrument, peer, settings.inventory, epms, print); });
    } catch (const std::exception& failure) {
        print(std::string("The demonstration failed: ") + failure.what());
        return 1;
    }
}
