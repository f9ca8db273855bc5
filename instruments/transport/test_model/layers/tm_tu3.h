#pragma once
// The TU-3 below an AU-4: its receiver, foreground and background
// transmitters (both mounted), the background told the foreground's
// TUG-3, and an E3, DS3 or pattern payload.
#include <span>

#include "instruments/transport/test_model/layers/tm_layer_apps.h"
#include "instruments/transport/test_model/layers/tm_layer_row.h"
#include "instruments/transport/test_model/tm_composite.h"

struct TmTu3Row {
    const char* class_name;
    std::span<const TmLayerKind> kinds;
    std::span<const TmLayerRule> rules;
    std::span<const TmLayerChild> children;
};

class TmTu3 : public TmLayerNode<TmComposite> {
public:
    static std::span<const TmTu3Row> Rows();

    TmTu3(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmTu3Row& row);
    ~TmTu3() override;

    void CompleteTree() override;
    void Mount() override;
    TmComponent* CreateChild(TmLayerInfo& info) override;
    bool CanModifyChildren() override;

private:
    void ForApps(DbStream& stream, int dir, bool second, TmAppHook hook) override;
    const TmTu3Row& row_;
    TmLayerApps apps_{*this};
    TmLayerApps::Slot* rx_;
    TmLayerApps::Slot* fg_;
    TmLayerApps::Slot* bg_;
    bool mapped_ = false;
};
