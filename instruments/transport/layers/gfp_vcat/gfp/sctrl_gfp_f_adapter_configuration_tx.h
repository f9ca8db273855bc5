#pragma once
// The controller of the GFP-F adapter transmitter's configuration. Its own
// rules are over two related records, the GFP global and the GFP channel
// transmit configurations above the adapter: the largest internal packet
// is 65531 bytes (a frame's payload area less its payload header), 4 less
// with the linear extension header and 4 less again with the data
// frames' payload FCS. The facts say whether the client is a test pattern
// (the size applies and is editable) or not (it does not apply). Ready
// only with both records and a client.
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/test_case/state/sctrl_facts.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_adapter_client_rules.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_related_record.h"

class DbGfpFAdapterConfigurationTx;
class DbGfpGlobalConfigurationCoupled;
class DbGfpSignalConfigurationCoupled;

class SCtrlGfpFAdapterConfigurationTx : public GfpAdapterClientRules<LayerInjectionRules<SCtrlAppConfiguration>> {
public:
    static constexpr SCtrlFacts kFactBits = SCtrlFacts().Declare(2);
    static constexpr std::uint32_t PatternClient = kFactBits[0];
    static constexpr std::uint32_t OtherClient = kFactBits[1];
    static constexpr std::uint16_t kLargestPacket = 65531;

    SCtrlGfpFAdapterConfigurationTx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);

    // Both watched (type 2); evaluated at once.
    void AttachSources(DbGfpGlobalConfigurationCoupled* global, DbGfpSignalConfigurationCoupled* channel);
    void DetachSources();

    bool IsReady() override;
    // The size's range back to [1, 65531], then the defaults, sent.
    void ResetAndUpdate() override;

protected:
    std::uint32_t GetFacts() override;
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;

private:
    // The largest packet the frames carry now; true when it moved.
    bool UpdateMemberRanges();

    DbGfpFAdapterConfigurationTx& configuration_;
    GfpRelatedRecord<DbGfpGlobalConfigurationCoupled> global_{*this};
    GfpRelatedRecord<DbGfpSignalConfigurationCoupled> channel_{*this};
};
