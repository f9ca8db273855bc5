#pragma once
// The controller of one kind of frame's transmitted GFP header fields. Its
// own rules: the configured values follow the layer's configuration (PTI 0
// or 4 by frame kind, PFI the channel's generation status of the kind,
// EXI the parent's extension mode, UPI the parent's CDF UPI code or the
// management frames' UPI, CID and spare with the linear extension header),
// applied in one send; the restore event puts every field back to its
// configured value in one send. Rows: CID and spare apply only with the
// linear extension header, the restore only once a field was written.
// Ready only with the parent's GFP global configuration bound.
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_related_record.h"

class DbGfpGlobalConfigurationCoupled;
class DbGfpSignalConfigurationCoupled;
class DbGfpSignalInjection;
class DbGfpSignalOhInjection;

class SCtrlGfpSignalOhInjection : public LayerInjectionRules<SCtrlAppInjection> {
public:
    static constexpr SCtrlFacts kFactBits = SCtrlAppInjection::kFacts.Declare(2);
    static constexpr std::uint32_t NoExtension = kFactBits[0], NotModified = kFactBits[1];

    SCtrlGfpSignalOhInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& record,
                              DbGfpSignalConfigurationCoupled& configuration, DbGfpSignalInjection& injection);

    void AttachGlobalConfiguration(DbGfpGlobalConfigurationCoupled* global);
    void DetachGlobalConfiguration() { global_.Detach(); }
    bool IsReady() override;

protected:
    void TrackInjectionEvents(Subject* subject, Argument* argument) override;
    bool UpdateExtraMemberStates(Subject* subject, Argument* argument) override;
    std::uint32_t GetFacts() override;

private:
    bool IsLinear() const;
    // Auto-update off while the fields change, one send when one did.
    template <class Change>
    DbChangeFlags ChangeFields(Change change);

    DbGfpSignalOhInjection& overhead_;
    GfpRelatedRecord<DbGfpSignalConfigurationCoupled> configuration_{*this};
    GfpRelatedRecord<DbGfpSignalInjection> injection_{*this};
    GfpRelatedRecord<DbGfpGlobalConfigurationCoupled> global_{*this};
};
