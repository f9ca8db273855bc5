/*
 * Keeps three applications per direction in a stack, with index i of rx_ and tx_ on the same
 * level. BuildDataPaths adds three nested paths for each parent path, Mount places level i on path
 * i + 1, and saving, reporting and restoring walk the stack through Nested with the children
 * innermost. In through mode the transmitter's CdfUpi decides whether a payload child may exist,
 * which both IsChildSlotTaken and CompleteTree ask through CarriesNoPayload.
 */
#include "instruments/transport/test_model/layers/tm_gfp.h"

#include <utility>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/test_model/layers/tm_hop.h"
#include "instruments/transport/test_model/layers/tm_lop.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

constexpr int kMapping = 45;
constexpr int kPayload = 46, kExtEthernet = 47;
constexpr int kThroughMode = 1;
constexpr char kLayer[] = "Gfp";

// Children hang on the innermost level, so these tables name the adapter's applications and not
// the global or the channel's.
constexpr TmLayerRelation kEthernet[] = {{"GfpFAdapterRx", "ExternalEthernetRx"},
                                         {"GfpFAdapterTx", "ExternalEthernetTx"}};
constexpr TmLayerRelation kPattern[] = {{"GfpFAdapterRx", "@rx"}, {"GfpFAdapterTx", "@tx"}};
constexpr TmLayerChild kChildren[] = {{kExtEthernet, kEthernet}, {kPayload, kPattern}};
constexpr TmLayerRule kRules[] = {{kPayload, {1, -1, -1}, 0, {108, 109}}, {kExtEthernet, {1, -1, -1}, 0, {98, 99}}};
constexpr TmLayerKind kKinds[] = {{49, kMapping}};
constexpr TmGfpRow kRows[] = {{"TmGfp", kKinds, kRules, kChildren}};

constexpr const char* kRxNames[] = {"GfpRx", "GfpSignalRx", "GfpFAdapterRx"};
constexpr const char* kTxNames[] = {"GfpTx", "GfpSignalTx", "GfpFAdapterTx"};

}  // namespace

std::span<const TmGfpRow> TmGfp::Rows() { return kRows; }

TmGfp::TmGfp(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmGfpRow& row)
    : TmComposite(parent, info, test), row_(row) {
    BuildDataPaths();
    for (int i = 0; i < 3; ++i) rx_[i] = &apps_.Add(kRxNames[i], TmRx);
    for (int i = 0; i < 3; ++i) tx_[i] = &apps_.Add(kTxNames[i], TmTx);
    TmAddLayerRules(*this, row.rules);
}

TmGfp::~TmGfp() {
    // The children go first, while this node's members still exist: C++ destroys apps_ and the
    // identifiers before the base class destructor runs.
    DeleteChildren();
    apps_.ReleaseAll();
}

bool TmGfp::CanModifyChildren() { return TmLayerMayChange(*this); }

// For each of the parent's paths: the channel's own, its channel's and its
// adapter's, nested.
void TmGfp::BuildDataPaths() {
    for (const TmDataPathType& path : GetParent()->GetLayerInfo().GetDataPaths()) {
        // The text grows from step to step. With G, C and A as the element's, channel's and
        // adapter's texts, "P/" gives "P/G/", "P/G/C/" and "P/G/C/A/". The order is relied on:
        // Mount and the Ethernet child find a path by its place from 1 to 3.
        std::string text = path.GetDataPath() + ElementName().GetText() + "/";
        GetLayerInfo().AddDataPath(TmDataPathType(text, path.GetDirection()));
        for (const DbIdentifier* inner : {&channel_element_, &adapter_element_}) {
            text += inner->GetText() + "/";
            GetLayerInfo().AddDataPath(TmDataPathType(text, path.GetDirection()));
        }
    }
    RegisterDataPaths();
}

// Each application at the path of its place in its own direction's triple.
void TmGfp::Mount() {
    const int dir = GetLayerInfo().GetDirection();
    for (const int side : {TmRx, TmTx}) {
        if (dir != TmBoth && dir != side) continue;
        // Paths count from 1 and the stack from 0, so rx_[2] goes to the receive direction's third
        // path, the adapter's.
        for (int i = 0; i < 3; ++i) apps_.Place(*Stack(side)[i], kMapping, kLayer, TmPathOf(*this, side, i + 1), 0);
    }
    // Levels are coupled like with like, and only when both directions have just been placed.
    if (dir == TmBoth)
        for (int i = 0; i < 3; ++i) apps_.Couple({rx_[i], tx_[i]});
    apps_.Send();
}

int TmGfp::GetCdfUpi() {
    DbObject* configuration = tx_[0]->app->FindCoupledObject(DbObjectIdentifier(tx_[0]->name, "Configuration"));
    // The owner is asked for an update before the member is read, so a call can cost a round trip
    // and is not a plain getter.
    if (configuration) configuration->RequestUpdateFromOwner();
    // A member of another type fails the cast and counts as absent, just like a missing
    // configuration object.
    const auto* cdf =
        configuration ? dynamic_cast<const DbData<unsigned char>*>(configuration->FindMember(DbDataIdentifier("CdfUpi")))
                      : nullptr;
    if (!cdf) {
        // The exchange sets the flag and yields its old value, so the warning comes once per node
        // however often the value is asked for.
        if (!std::exchange(cdf_traced_, true))
            TraceWarning("TmGfp::GetCdfUpi(): %s has no CdfUpi; 0 is taken", tx_[0]->name.c_str());
        return 0;
    }
    return cdf->GetValue();
}

// The mode is tested first, so outside through mode the owner is not asked for anything.
bool TmGfp::CarriesNoPayload() { return GetTest()->GetTestMode() == kThroughMode && GetCdfUpi() != 0; }

bool TmGfp::IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) {
    // With no payload allowed, a slot of whatever type is reported taken, even while no child is
    // active.
    return CarriesNoPayload() || TmComposite::IsChildSlotTaken(active, nodeType);
}

void TmGfp::CompleteTree() {
    if (!CarriesNoPayload()) TmCompleteWithPayload(*this);
}

TmComponent* TmGfp::CreateChild(TmLayerInfo& info) { return TmMakeLayerChild(*this, info, row_.children); }

namespace {

// The global application's objects, the channel's inside "GfpChannel", the
// adapter's and the children inside "GfpFAdapter" inside that.
template <class Begin, class End>
void Nested(DbStream& stream, TmLayerApps::Slot* const* stack, TmAppHook hook, const DbIdentifier& channel,
            const DbIdentifier& adapter, Begin begin, End end, const std::function<void()>& children) {
    // This order is the layout of the saved data. Saving and restoring both go through here, so a
    // changed step changes both alike, but data saved earlier would no longer match.
    TmLayerApps::Run(*stack[0], hook, stream);
    begin(channel);
    TmLayerApps::Run(*stack[1], hook, stream);
    begin(adapter);
    TmLayerApps::Run(*stack[2], hook, stream);
    children();
    end(adapter);
    end(channel);
}

}  // namespace

void TmGfp::SaveContent(DbStream& stream, int dir, bool second) {
    const auto children = [&] { TmComposite::SaveContent(stream, dir, second); };
    // For a direction other than TmRx or TmTx there is no single stack to walk: the children are
    // handled without the channel and adapter elements around them.
    if (dir != TmRx && dir != TmTx) return children();
    Nested(stream, Stack(dir), &ApfSubApplication::SaveDbObjects, channel_element_, adapter_element_,
           [&](const DbIdentifier& e) { stream.BeginObject(e); }, [&](const DbIdentifier& e) { stream.EndObject(e); },
           children);
}

void TmGfp::WriteDescriptionContent(DbStream& stream, int dir, bool second) {
    const auto children = [&] { TmComposite::WriteDescriptionContent(stream, dir, second); };
    if (dir != TmRx && dir != TmTx) return children();
    Nested(stream, Stack(dir), &ApfSubApplication::GenerateReport, channel_element_, adapter_element_,
           [&](const DbIdentifier& e) { stream.BeginObject(e); }, [&](const DbIdentifier& e) { stream.EndObject(e); },
           children);
}

// A saved channel without its "GfpChannel" or "GfpFAdapter" in place is
// refused.
void TmGfp::RestoreContent(DbStream& stream, int dir, bool second) {
    const auto children = [&] { TmComposite::RestoreContent(stream, dir, second); };
    if (dir != TmRx && dir != TmTx) return children();
    Nested(
        stream, Stack(dir), &ApfSubApplication::RestoreDbObjects, channel_element_, adapter_element_,
        [&](const DbIdentifier& e) {
            DbIdentifier next;
            stream.ReadObjectIdentifier(next);
            // Only the names are compared. The global application runs before the first check, so
            // its objects are already restored when a missing "GfpChannel" throws; a missing
            // "GfpFAdapter" is noticed after the channel's objects too.
            if (next.GetName() != e.GetName())
                throw ExceptionUnexpectedFailure("Cannot create required child " + e.GetName(), "TmGfp", __LINE__);
            stream.ReadBeginObject(e);
        },
        [&](const DbIdentifier& e) { stream.ReadEndTag(e.GetName()); }, children);
}
