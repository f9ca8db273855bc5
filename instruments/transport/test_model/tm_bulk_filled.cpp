/*
 * Fits pattern applications to a payload node according to its parent's type, and takes them away
 * again when the node goes. Construction settles the data paths, the application names and the
 * applications, in that order; the parent may then attach a second receiver, and Mount configures,
 * enters and couples what was found. The Pattern and Disruption records note the steps that were
 * done, and release follows those flags. The destructor takes the patterns' entries out of the
 * test structure before it unmounts their applications.
 */
#include "instruments/transport/test_model/tm_bulk_filled.h"

#include <array>

#include "instruments/transport/database/db_test_structure_container.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_app_param.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

constexpr int kPatternMapping = 48;
constexpr int kSdtLayerPattern = 19;
constexpr int kGroup = 48, kGfp = 49;
constexpr char kLayerName[] = "Pattern";

// The pattern applications of a parent's signal, by ranges of node types.
struct PatternApps {
    int first_type;
    int last_type;
    const char* rx;
    const char* tx;
};
constexpr char kSdhRx[] = "PtrnSdhRx_1";
constexpr char kSdhTx[] = "PtrnSdhTx_1";
// Ranges include both ends and do not overlap. The size must match the number of rows: a spare
// element would be a row from 0 to 0 with null names, which a parent of type 0 would match.
constexpr std::array<PatternApps, 14> kPatternApps{{
    {7, 9, kSdhRx, kSdhTx},
    {11, 17, kSdhRx, kSdhTx},
    {20, 23, kSdhRx, kSdhTx},
    {25, 25, "PtrnE4Rx_1", "PtrnE4Tx_1"},
    {26, 26, "PtrnDs3E3Rx_1", "PtrnDs3E3Tx_1"},
    {27, 27, "PtrnDs2E2Rx_1", "PtrnDs2E2Tx_1"},
    {28, 28, "PtrnDs1E1Rx_1", "PtrnDs1E1Tx_1"},
    {30, 32, kSdhRx, kSdhTx},
    {34, 43, kSdhRx, kSdhTx},
    {44, 44, "PtrnDs3E3Rx_1", "PtrnDs3E3Tx_1"},
    {45, 45, "PtrnDs1E1Rx_1", "PtrnDs1E1Tx_1"},
    {kGroup, kGroup, "PtrnVcatRx_1", "PtrnVcatTx_1"},
    {kGfp, kGfp, "PtrnGfpRx_1", "PtrnGfpTx_1"},
    {54, 57, kSdhRx, kSdhTx},
}};

// The second pattern analyser of the parents that run a second receiver.
struct SecondRx {
    int type;
    const char* rx;
};
constexpr std::array<SecondRx, 3> kSecondRx{{{45, "PtrnDs1E1Rx_2"}, {28, "PtrnDs1E1Rx_2"}, {44, "PtrnDs3E3Rx_2"}}};

// Below a GFP channel the node's paths are built on the channel's third and
// sixth paths.
constexpr std::array<std::size_t, 2> kGfpPaths{2, 5};

const char* SdtName(int which) { return which == 2 ? "SdtRx_2" : "SdtRx_1"; }

}  // namespace

// The lookups need the names that SelectPatternApplications sets. Called from a constructor,
// BuildDataPaths runs this class's version, not one of a class derived from it.
TmBulkFilled::TmBulkFilled(TmComponent* parent, TmTest* test, const TmLayerInfo& info) : TmLeaf(parent, info, test) {
    BuildDataPaths();
    SelectPatternApplications();
    rx_app_ = FindApplication(rx_name_);
    tx_app_ = FindApplication(tx_name_);
}

int TmBulkFilled::ParentType() { return GetParent()->GetLayerInfo().GetNodeType(); }

bool TmBulkFilled::FeedsDisruption() { return ParentType() != kGfp && ParentType() != kGroup; }

void TmBulkFilled::SelectPatternApplications() {
    const int type = ParentType();
    // Type 35 lies in 34 to 43 and gets the SDH pair. Type 33 lies in no row, so both names stay
    // empty, both applications stay null and Mount does nothing.
    for (const PatternApps& row : kPatternApps)
        if (type >= row.first_type && type <= row.last_type) {
            rx_name_ = row.rx;
            tx_name_ = row.tx;
            return;
        }
    TraceWarning("TmBulkFilled: no pattern applications below node type %d", type);
}

void TmBulkFilled::AttachSecondReceiver() {
    for (const SecondRx& row : kSecondRx)
        if (row.type == ParentType()) second_rx_name_ = row.rx;
    // For a parent type outside kSecondRx the name is still empty, the lookup gives null and
    // MountPattern later passes over the second receiver.
    second_rx_app_ = FindApplication(second_rx_name_);
}

ApfTestApplication* TmBulkFilled::FindApplication(const std::string& name) const {
    return name.empty() ? nullptr : GetRoot()->FindTestApplication(name);
}

void TmBulkFilled::BuildDataPaths() {
    if (ParentType() != kGfp) return TmComponent::BuildDataPaths();
    const auto& paths = GetParent()->GetLayerInfo().GetDataPaths();
    // Indexes count from 0. A channel with only three paths gives this node one path, from index
    // 2; each new path keeps the direction of the one it extends.
    for (std::size_t index : kGfpPaths)
        if (index < paths.size())
            GetLayerInfo().AddDataPath(
                TmDataPathType(paths[index].GetDataPath() + ElementName().GetText() + "/", paths[index].GetDirection()));
    // The base version, which would have registered the paths, was not run on this branch.
    RegisterDataPaths();
}

ApfTestApplication* TmBulkFilled::SdtApp(int which) const {
    // Null when the root's receiver is null or of another class, so callers check before use.
    return dynamic_cast<ApfTestApplication*>(GetRoot()->GetSdtRx(which));
}

DbSdtAppParam* TmBulkFilled::SdtParam(int which) const {
    ApfTestApplication* app = SdtApp(which);
    return app ? dynamic_cast<DbSdtAppParam*>(app->GetAppParam()) : nullptr;
}

void TmBulkFilled::MountPattern(Pattern& pattern, int dir, int n, int direction_number) {
    // The record holds the address of the application member, not its value, so a second receiver
    // attached after construction is seen here.
    ApfTestApplication* app = *pattern.app;
    const std::string* path = GetLayerInfo().GetDataPath(dir, n);
    // A node without an nth path in this direction leaves mounted false, and coupling, disruption
    // and the removal of entries then pass over this pattern.
    if (!app || !path) return;
    ConfigureTestApplication(kPatternMapping, direction_number, kLayerName, *path, 0, app->GetAppParam(), true);
    AddTestStructureEntry(&GetTest()->GetTestCaseHandler()->GetStructure()->GetTestStructureValue(), *pattern.name);
    app->Mount(*path, 0);
    pattern.mounted = true;
}

// The receiver measures on this node's receive path `which`; the leaf-branch
// maps are made whether or not its parameters can be placed.
void TmBulkFilled::MountDisruption(Disruption& disruption, const std::string& rx, const std::string& path) {
    DbTestLeafBranchStructure& leaves = *GetTest()->GetTestCaseHandler()->GetLeafBranchStructure();
    if (disruption.which == 1) {
        leaves.AddFirstMapEntry(kSdtLayerPattern, rx);
        leaves.StoreFirstMap(path);
    } else {
        leaves.AddSecondMapEntry(kSdtLayerPattern, rx);
        leaves.StoreSecondMap(path);
    }
    // Noted before the parameters are looked for, so that the maps are withdrawn again even if the
    // function returns on the next check.
    disruption.mapped = true;
    DbSdtAppParam* sdt = SdtParam(disruption.which);
    if (!sdt) return;
    DbIdentifier element("ServiceDisruption");
    element.AddAttribute("id", std::to_string(disruption.which));
    // Receiver 2 gets the root's first two-way path followed by the ServiceDisruption element with
    // id 2 and a slash. The root must have such a path, as the pointer is not checked.
    const std::string sdt_path = *GetRoot()->GetLayerInfo().GetDataPath(TmBoth, 1) + element.GetText() + "/";
    // Passes false for the update because the active path and test case are still to be set; the
    // Update below then covers them all.
    ConfigureTestApplication(0, 2, "", sdt_path, 0, sdt, false);
    disruption.placed = true;
    sdt->SetActiveDataPath(path);
    sdt->SetActiveTCH(GetTest()->GetTestCaseHandlerName());
    sdt->Update();
    AddTestStructureEntry(&GetTest()->GetTestCaseHandler()->GetStructure()->GetTestStructureValue(),
                          SdtName(disruption.which));
    SdtApp(disruption.which)->Mount(sdt_path, 0);
    disruption.mounted = true;
}

void TmBulkFilled::Couple() {
    // CoupleEntries closes the list into a ring: the generator points to the first analyser, that
    // one to the second if mounted, and the last back to the generator.
    std::vector<std::string> ring{tx_name_, rx_name_};
    if (second_rx_.mounted) ring.push_back(second_rx_name_);
    CoupleEntries(GetTest()->GetTestCaseHandler()->GetStructure()->GetTestStructureValue(), ring);
}

void TmBulkFilled::Mount() {
    // Both applications are required even if the node runs in one direction only.
    if (!rx_app_ || !tx_app_) {
        TraceWarning("TmBulkFilled::Mount(): nothing to mount below node type %d", ParentType());
        return;
    }
    const int dir = GetLayerInfo().GetDirection();
    if (dir == TmBoth || dir == TmRx) {
        MountPattern(rx_, TmRx, 1, 2);
        MountPattern(second_rx_, TmRx, 2, 2);
    }
    if (dir == TmBoth || dir == TmTx) MountPattern(tx_, TmTx, 1, 1);
    // A one-way node has no partner to couple with, so this needs both directions and both
    // patterns mounted.
    if (dir == TmBoth && rx_.mounted && tx_.mounted) Couple();
    if (FeedsDisruption()) {
        // Path n belongs to receiver n, and disruption is measured only where the matching pattern
        // analyser was really mounted.
        if (const std::string* path = GetLayerInfo().GetDataPath(TmRx, 1); path && rx_.mounted)
            MountDisruption(sdt1_, rx_name_, *path);
        if (const std::string* path = GetLayerInfo().GetDataPath(TmRx, 2); path && second_rx_.mounted)
            MountDisruption(sdt2_, second_rx_name_, *path);
    }
    // The entries added above are published together, once coupling has set their partners.
    GetTest()->GetTestCaseHandler()->GetStructure()->Update();
}

void TmBulkFilled::ReleaseDisruption(Disruption& disruption) {
    DbTestStructureContainer& entries = GetTest()->GetTestCaseHandler()->GetStructure()->GetTestStructureValue();
    if (disruption.placed) {
        if (disruption.mounted) entries.Remove(GetRoot()->GetAppNumber(SdtName(disruption.which)));
        // Another node may have registered itself as owner of the receiver's parameters since they
        // were placed here; resetting them then would wipe that node's settings.
        if (DbSdtAppParam* sdt = SdtParam(disruption.which); sdt && sdt->GetOwner() == this) {
            sdt->SetDefaults();
            sdt->UnregisterOwner(this);
        }
    }
    if (disruption.mapped) {
        DbTestLeafBranchStructure& leaves = *GetTest()->GetTestCaseHandler()->GetLeafBranchStructure();
        if (disruption.which == 1)
            leaves.RemoveFirstMapEntry(kSdtLayerPattern);
        else
            leaves.RemoveSecondMapEntry(kSdtLayerPattern);
        // The path is there because mapped is set only after Mount found this same receive path,
        // number 1 for the first receiver and 2 for the second.
        leaves.RemoveStoredMaps(*GetLayerInfo().GetDataPath(TmRx, disruption.which));
    }
    if (disruption.mounted) SdtApp(disruption.which)->Unmount();
    // Clears the flags but keeps the number, so a repeated release would do nothing.
    disruption = Disruption{disruption.which};
}

void TmBulkFilled::ReleasePattern(Pattern& pattern) {
    ApfTestApplication* app = *pattern.app;
    if (!app) return;
    DbAppParamBase* param = app->GetAppParam();
    // Checked apart from mounted, so that parameters are given back only while this node still
    // owns them.
    if (param && param->GetOwner() == this) {
        param->SetDefaults();
        param->UnregisterOwner(this);
    }
    if (pattern.mounted) app->Unmount();
    pattern.mounted = false;
}

// Runs while the base part is intact, since the releases need the layer information, the test and
// the root. The base destructor afterwards unregisters the paths and frees the functionalities.
TmBulkFilled::~TmBulkFilled() {
    DbTestStructure& structure = *GetTest()->GetTestCaseHandler()->GetStructure();
    DbTestStructureContainer& entries = structure.GetTestStructureValue();
    ReleaseDisruption(sdt1_);
    for (const Pattern* pattern : {&rx_, &tx_})
        if (pattern->mounted) entries.Remove(GetRoot()->GetAppNumber(*pattern->name));
    ReleaseDisruption(sdt2_);
    if (second_rx_.mounted) entries.Remove(GetRoot()->GetAppNumber(second_rx_name_));
    // Publishes the structure without the patterns' entries before their applications are
    // unmounted.
    structure.Update();
    for (Pattern* pattern : {&rx_, &tx_, &second_rx_}) ReleasePattern(*pattern);
}

ApfTestApplication* TmBulkFilled::ApplicationFor(int dir, bool second) const {
    // The second flag counts for receive only: transmit with second set still gives the one
    // generator. A direction that is neither gives null without a warning, and the save, report
    // and restore calls then do nothing.
    ApfTestApplication* app = dir == TmTx ? tx_app_ : dir == TmRx ? (second ? second_rx_app_ : rx_app_) : nullptr;
    if (!app && (dir == TmTx || dir == TmRx))
        TraceWarning("TmBulkFilled: no pattern application for direction %d%s", dir, second ? ", second" : "");
    return app;
}

void TmBulkFilled::SaveContent(DbStream& stream, int dir, bool second) {
    if (ApfTestApplication* app = ApplicationFor(dir, second)) app->SaveDbObjects(stream);
}

void TmBulkFilled::WriteDescriptionContent(DbStream& stream, int dir, bool second) {
    if (ApfTestApplication* app = ApplicationFor(dir, second)) app->GenerateReport(stream);
}

void TmBulkFilled::RestoreContent(DbStream& stream, int dir, bool second) {
    if (ApfTestApplication* app = ApplicationFor(dir, second)) app->RestoreDbObjects(stream);
}
