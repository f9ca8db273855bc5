/*
 * Keeps the adapter's internal packet size within what a frame can carry under the current global
 * and channel configurations. Both records are watched, so a change in either leads back to the
 * range calculation, which runs ahead of the shared client rules. Those rules supply the remaining
 * states and facts.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_f_adapter_configuration_tx.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_f_adapter_configuration_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

namespace {

// What the extension header and the payload FCS each take of a frame.
constexpr std::uint16_t kFieldBytes = 4;

}  // namespace

SCtrlGfpFAdapterConfigurationTx::SCtrlGfpFAdapterConfigurationTx(const LayerControlRows& rows,
                                                                 const LayerContext& layer, DbObject& record)
    : GfpAdapterClientRules(rows, layer, record), configuration_(static_cast<DbGfpFAdapterConfigurationTx&>(record)) {}

void SCtrlGfpFAdapterConfigurationTx::AttachSources(DbGfpGlobalConfigurationCoupled* global,
                                                    DbGfpSignalConfigurationCoupled* channel) {
    channel_.Attach(channel);
    global_.Attach(global);
    // Evaluated only after both records are attached, since readiness requires the two together.
    Update(nullptr, nullptr);
}

void SCtrlGfpFAdapterConfigurationTx::DetachSources() {
    channel_.Detach();
    global_.Detach();
}

bool SCtrlGfpFAdapterConfigurationTx::IsReady() {
    // The range calculation dereferences both records without a check of its own and relies on
    // this condition.
    return global_.Get() && channel_.Get() && GfpAdapterClientRules::IsReady();
}

void SCtrlGfpFAdapterConfigurationTx::ResetAndUpdate() {
    // The full range comes back before the defaults are applied, so a maximum lowered by earlier
    // header or FCS settings does not bound them.
    configuration_.InternalPacketSize().SetMaximum(kLargestPacket);
    configuration_.InternalPacketSize().SetMinimum(1);
    GfpAdapterClientRules::ResetAndUpdate();
}

std::uint32_t SCtrlGfpFAdapterConfigurationTx::GetFacts() {
    return GfpAdapterClientRules::GetFacts() | (IsPatternClient() ? PatternClient : OtherClient);
}

bool SCtrlGfpFAdapterConfigurationTx::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    // The range is settled before the base rules run. The base call stands left of `||`, so it
    // runs even when the range has moved.
    const bool moved = UpdateMemberRanges();
    return GfpAdapterClientRules::UpdateExtraMemberStates(subject, argument) || moved;
}

bool SCtrlGfpFAdapterConfigurationTx::UpdateMemberRanges() {
    DbGfpGlobalConfigurationCoupled& global = *global_.Get();
    DbGfpSignalConfigurationCoupled& channel = *channel_.Get();
    const bool extension = ReadMember(global, global.ExtensionMode()) == GfpExiLinear;
    const bool fcs = ReadMember(channel, channel.Get(DbGfpSignalConfigurationCoupled::kDataPfi));
    // With the linear extension header and the payload FCS both on, this is 65531 - 4 - 4 = 65523;
    // with just one of them, 65527.
    const auto largest = static_cast<std::uint16_t>(kLargestPacket - (extension ? kFieldBytes : 0) -
                                                    (fcs ? kFieldBytes : 0));
    const DbChangeFlags changed = configuration_.InternalPacketSize().SetMaximum(largest);
    // A new maximum may alter the size as well as its range. The record is updated only for a
    // changed value, while the caller is told of a changed property.
    if (changed.IsValueChanged()) configuration_.Update();
    return changed.IsPropertyChanged();
}
