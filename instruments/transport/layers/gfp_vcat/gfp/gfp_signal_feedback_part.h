#pragma once
// The GFP channel transmitter's injection feedback as the layer's
// composite part: its record and controller, in no role list and under no
// key (the kit's parts always join a list). Its controller follows the
// test from join to leave and resets the record at mount.
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/sctrl_app_statistic.h"
#include "instruments/transport/layers/common/layer_part.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_injection_feedback.h"

class GfpSignalFeedbackPart final : public LayerComposite {
public:
    GfpSignalFeedbackPart(const std::string& owner, DbManager& manager);
    ~GfpSignalFeedbackPart() override;

    const std::vector<DbBaseStatistic*>& GetDbObjects() const override { return none_; }
    void CreateControllers(const LayerComContext& context) override;
    void DestroyControllers() override { controller_.reset(); }
    void Attach(TestCaseHandler* handler) override;
    void Detach() override;
    void Register(const std::string&) override;

    DbGfpSignalInjectionFeedback& GetRecord() { return feedback_; }

    static std::unique_ptr<LayerComposite> Make(const std::string& owner, DbManager& manager) {
        return std::make_unique<GfpSignalFeedbackPart>(owner, manager);
    }

private:
    DbManager& manager_;
    DbGfpSignalInjectionFeedback feedback_;
    std::unique_ptr<SCtrlAppStatistic> controller_;
    std::vector<DbBaseStatistic*> none_;
};
