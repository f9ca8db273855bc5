// The pattern hosts' own rules: what a parent layer tells their
// controllers, and what leaving the test takes back.
#include "instruments/transport/layers/physical/pattern/test_app_pattern_rx_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_tx_host.h"

// The hook serves both directions of the relation: a parent in the event attaches, a null one
// detaches. The cast is unchecked, so kLayer of pattern_tx may describe no host but
// TestAppPatternTxHost.
void pattern_tx::SetParent(const LayerRelationEvent& event) {
    auto& host = static_cast<TestAppPatternTxHost&>(event.layer);
    if (event.other) host.AttachParent(*event.other);
    else host.DetachParent();
}
static_assert(CheckLayerParts(pattern_tx::kLayer));

void TestAppPatternTxHost::AttachParent(ApfTestApplication& parent) {
    if (!Controls().At(pattern_tx::Configuration)) return;
    GetController<SCtrlPatternConfigurationTx>(pattern_tx::Configuration).SetParent(parent.GetAppParam());
    // The injection is given the application rather than its placement, because it must also look
    // at the parent's own parent to find a GFP channel.
    GetInjectionControl().AttachParentApplication(&parent);
}

void TestAppPatternTxHost::DetachParent() {
    // Without a configuration controller there is nothing attached, so leaving the test before the
    // controllers exist does nothing here.
    if (!Controls().At(pattern_tx::Configuration)) return;
    auto& configuration = GetController<SCtrlPatternConfigurationTx>(pattern_tx::Configuration);
    configuration.SetParent(nullptr);
    configuration.DetachApplication();
    GetInjectionControl().DetachParentApplication();
    GetInjectionControl().DetachApplication();
}

void TestAppPatternTxHost::LeaveTestStructure() {
    {
        // The key covers the detaching alone; the block ends before the base class is called, so
        // it is released by then.
        DbAccessKey key(&GetDbManager());
        DetachParent();
    }
    LayerRemountApplication::LeaveTestStructure();
}

// A parent cleared is kept until the receiver leaves the test.
void pattern_rx::SetParent(const LayerRelationEvent& event) {
    if (event.other) static_cast<TestAppPatternRxHost&>(event.layer).SetParentPlacement(event.other->GetAppParam());
}
static_assert(CheckLayerParts(pattern_rx::kLayer));

void TestAppPatternRxHost::SetParentPlacement(DbAppParamBase* parent) {
    // The configuration's control stands for both: the statistic controller is fetched without a
    // check of its own, so the two must exist together.
    if (!Controls().At(pattern_rx::Configuration)) return;
    GetController<SCtrlPatternConfigurationRx>(pattern_rx::Configuration).SetParent(parent);
    GetController<SCtrlPatternStatisticRx>(pattern_rx::Statistic).SetParent(parent);
}

void TestAppPatternRxHost::LeaveTestStructure() {
    {
        DbAccessKey key(&GetDbManager());
        // This is where the receiver lets go of its parent, since the relation hook passes on no
        // null parent.
        SetParentPlacement(nullptr);
    }
    LayerRemountApplication::LeaveTestStructure();
}
