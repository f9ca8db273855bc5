// The test tree of a demo instrument: trees added and removed through the
// COM view, and the test saved to a file and restored from it, beside
// pugixml alone saving and parsing the same bytes, in alternating batches.
//
// AddRemove/<tree>: each interface of the tree added at its position and
// removed again through the test node's view, with every mount, structure
// entry, placement and key it brings ("trees_per_s").
// SaveRestore/<tree>: the stopped test saved to a file and, after a clear,
// restored from it; beside it pugixml's save of the parsed document, written
// and synced as the tree's save is (temporary file, fsync, rename), and its
// load_file of the same file ("pugixml_same_bytes": 1 when its save wrote
// the tree's very bytes). Counters: "save_x_pugixml" and
// "restore_x_pugixml". Aims: save within twice pugixml's save, restore
// within four times its parse. Since a restore must mount what the file
// names, its floor runs too: the file parsed by pugixml and the same
// parameter writes, entries and mounts made directly into the cleared test
// ("restore_x_floor", "floor_x_pugixml").
//
// A tree is data: its nodes by node type, the node they hang below and
// one-based position. "Widest" is an STM-16 whose group holds 21 AU-3v
// members and a pattern payload (95 applications with the optical
// interface's); "Deepest" an STM-16 with an AU-4, a TU-12, an E1 and its
// pattern. AddRemove of these runs beside a plain loop that makes the same
// parameter writes, structure entries and mounts ("x_plain_loop", aim:
// within twice).
// AddRemove/Growth: one shape, an STM-16 group whose AU-3v members are
// added one by one, taken at about 10, 20, 40 and 80 applications and run
// in turn; each size's time per application ("tree_ns_per_app_<n>") beside
// the plain loop's, and the slope of log time over log applications for
// both ("tree_exponent", "plain_exponent": 1 is linear growth).
// Placements: every AU-4 of an STM-16 with every TU-12 under it, one
// placement at a time ("placements_per_s").
// Available: the available children of the full STM-16 through its view,
// beside a plain loop over the same candidates and children
// ("x_plain_loop", aim: within five times).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "bench/batch_timing.h"
#include "bench/fresh_root.h"
#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_test_structure_container.h"
#include "instruments/transport/runtime/apf_identifier_list.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_model/layers/tm_timeslots.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "instruments/transport/server/host/application_zq90_host.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"
#include "instruments/transport/test_model/sub_app_test_manager.h"
#include "instruments/transport/test_model/tm_saved_test.h"
#include "instruments/transport/test_model/tm_test.h"
#include "platform/com/activation.h"
#include "platform/win/file_io.h"
#include "platform/win/machine_root.h"

namespace {

constexpr char kFile[] = "C:\\Quor\\Config\\BenchTree.xml";
constexpr int kBatch = 20;

struct TreeNode {
    int type;
    int parent;  // index of the node it hangs below, -1: the test
    LONG levels[5];
};
struct Tree {
    const char* name;
    std::vector<TreeNode> nodes;
};
const std::vector<Tree>& Trees() {
    static const std::vector<Tree> trees = [] {
        std::vector<Tree> made{
            {"Bnc", {{4, -1, {1, 0, 0, 0, 0}}}},
            {"Bantam", {{2, -1, {1, 0, 0, 0, 0}}}},
            {"Optical", {{6, -1, {1, 0, 0, 0, 0}}}},
            {"Deepest",
             {{6, -1, {1, 0, 0, 0, 0}}, {7, 0, {1, 0, 0, 0, 0}}, {16, 1, {1, 1, 0, 0, 0}}, {22, 2, {3, 7, 3, 0, 0}},
              {28, 3, {1, 0, 0, 0, 0}}, {46, 4, {1, 0, 0, 0, 0}}}},
            {"Widest", {{6, -1, {1, 0, 0, 0, 0}}, {7, 0, {1, 0, 0, 0, 0}}, {48, 1, {1, 0, 0, 0, 0}}}},
        };
        Tree& widest = made.back();
        for (LONG n = 0; n < 21; ++n) widest.nodes.push_back({50, 1, {n / 12 + 1, n / 3 % 4 + 1, n % 3 + 1, 0, 0}});
        widest.nodes.push_back({46, 2, {1, 0, 0, 0, 0}});
        return made;
    }();
    return trees;
}

// The demo instrument's application with all its units.
class DemoApplication {
public:
    DemoApplication() {
        host_.SetVelmWrapper(&client_);
        host_.SetDemoMode(true);
        host_.Initialize();
        auto* manager = dynamic_cast<SubAppTestManager*>(Find("TestManager"));
        test_ = manager ? dynamic_cast<TmTest*>(manager->GetTestNodeComposite()) : nullptr;
        handler_ = dynamic_cast<TestCaseHandlerHost*>(Find("TestCaseHandler"));
        const std::string key = "/Pirrow/Test[@id='1']/";
        if (test_) test_->CreateNodeConfiguration(&key, &view_.p);
    }
    ~DemoApplication() {
        view_.Release();
        host_.Shutdown();
    }
    bool Ready() const { return test_ && handler_ && view_; }
    TestCaseHandlerHost& Handler() { return *handler_; }
    ApfSubAppFactory& Factory() { return *host_.GetSubAppFactory(); }
    DbManager* Db() { return host_.GetDbManager(); }
    TmTest& Test() { return *test_; }
    ITestTreeNodeConfiguration& View() { return *view_; }
    // As the handler's processor sets it once the module reported.
    void SetState(unsigned char state) { handler_->GetTestState()->TestState().Set(state); }
    // The test cleared, once the handler's processor has taken it to state
    // 0, where a restore is taken; false when it does not within a bound.
    bool Clear() {
        {
            DbAccessKey key(host_.GetDbManager());
            test_->SetMountState(1);
        }
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (handler_->GetTestState()->GetTestState() != 0) {
            if (std::chrono::steady_clock::now() > bound) return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    ApfSubApplication* Find(const char* name) { return host_.GetSubAppFactory()->Find(ApfIdentifier(name, 0xFF, 0)); }

    VelmWrapperStub client_;
    ApplicationZq90Host host_;
    TmTest* test_ = nullptr;
    TestCaseHandlerHost* handler_ = nullptr;
    CComPtr<ITestTreeNodeConfiguration> view_;
};

// Each node below its parent's view; the views, in the tree's order.
bool AddTree(ITestTreeNodeConfiguration& test, const Tree& tree,
             std::vector<CComPtr<ITestTreeNodeConfiguration>>* views = nullptr) {
    std::vector<CComPtr<ITestTreeNodeConfiguration>> made;
    for (const TreeNode& node : tree.nodes) {
        CComPtr<ITestTreeNodeConfiguration> child;
        ITestTreeNodeConfiguration& parent = node.parent < 0 ? test : *made[node.parent];
        const LONG* l = node.levels;
        if (FAILED(parent.AddChild(static_cast<ETestTreeNodeType>(node.type), l[0], l[1], l[2], l[3], l[4], &child.p)))
            return false;
        made.push_back(child);
    }
    if (views) *views = std::move(made);
    return true;
}

// The interfaces go, and everything below them with them.
bool RemoveTree(ITestTreeNodeConfiguration& test, const Tree& tree) {
    for (auto node = tree.nodes.rbegin(); node != tree.nodes.rend(); ++node) {
        if (node->parent >= 0) continue;
        const LONG* l = node->levels;
        if (FAILED(test.RemoveChild(static_cast<ETestTreeNodeType>(node->type), l[0], l[1], l[2], l[3], l[4])))
            return false;
    }
    return true;
}

// One application as the tree places it: where, and what its entry is.
struct Placed {
    ApfTestApplication* app;
    std::string path;
    int mapping;
    int direction;
    std::uint8_t number;
};

// Every application the tree placed, read once from its entries.
std::vector<Placed> PlacedApplications(DemoApplication& application) {
    std::vector<Placed> placed;
    DbTestStructureContainer& entries = application.Handler().GetStructure()->GetTestStructureValue();
    for (const auto& entry : entries.GetElements()) {
        const ApfIdentifier& identifier = application.Factory().GetIdentifierList()->GetIdentifier(entry.AppId);
        auto* app = dynamic_cast<ApfTestApplication*>(application.Factory().Find(identifier));
        if (!app || app == static_cast<ApfSubApplication*>(&application.Handler())) continue;
        DbAppParamBase& param = *app->GetAppParam();
        placed.push_back({app, param.GetDataPath(), param.GetMapping(), param.GetDirection(), entry.AppId});
    }
    return placed;
}

// The same parameter writes, entries and mounts as the tree's, without it.
void PlainPlace(DemoApplication& application, const std::vector<Placed>& placed, DbOwner& owner) {
    DbTestStructure& structure = *application.Handler().GetStructure();
    DbTestStructureContainer& entries = structure.GetTestStructureValue();
    for (const Placed& one : placed) {
        DbAppParamBase& param = *one.app->GetAppParam();
        param.SetAutoUpdate(false);
        param.RegisterOwner(&owner);
        param.SetDefaults();
        param.SetCoupled(true);
        param.SetReserved(true);
        param.SetPosition({0, -1, -1, -1});
        param.SetMapping(static_cast<std::uint8_t>(one.mapping));
        param.SetLayerName("Layer");
        param.SetDirection(static_cast<std::uint8_t>(one.direction));
        param.SetDataPath(one.path);
        param.SetStandard(3);
        param.Update();
        entries.Add(DbTestStructureContainer::TestStructElement(entries.GetNextNumId(), DbTestStructureContainer::kNoNode,
                                                                DbTestStructureContainer::kNoNode, one.number));
        structure.Update();
        // As a node does: the injection records no one owns are held while mounted.
        for (DbObject* record : one.app->GetInjectionObjects())
            if (!record->GetOwner()) record->RegisterOwner(&owner);
        one.app->Mount(one.path, 0);
    }
}

// What PlainPlace did, undone.
void PlainRelease(DemoApplication& application, const std::vector<Placed>& placed, DbOwner& owner) {
    DbTestStructure& structure = *application.Handler().GetStructure();
    DbTestStructureContainer& entries = structure.GetTestStructureValue();
    for (const Placed& one : placed) {
        entries.Remove(one.number);
        structure.Update();
        DbAppParamBase& param = *one.app->GetAppParam();
        param.SetDefaults();
        param.UnregisterOwner(&owner);
        one.app->Unmount();
        for (DbObject* record : one.app->GetInjectionObjects())
            if (record->GetOwner() == &owner) record->UnregisterOwner(&owner);
    }
}

void PlainLoop(DemoApplication& application, const std::vector<Placed>& placed) {
    DbOwner owner;
    PlainPlace(application, placed, owner);
    PlainRelease(application, placed, owner);
}

void BM_AddRemove(benchmark::State& state, const Tree& tree) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        DemoApplication application;
        std::vector<Placed> placed;
        if (!application.Ready() || !AddTree(application.View(), tree)) state.SkipWithError("no tree");
        placed = PlacedApplications(application);
        if (!RemoveTree(application.View(), tree)) state.SkipWithError("no tree");
        double tree_ns = 0, plain_ns = 0;
        for (auto _ : state) {
            bool refused = false;
            tree_ns += quor::bench::batch_ns(1, [&] {
                refused = !AddTree(application.View(), tree) || !RemoveTree(application.View(), tree);
            });
            if (refused) {
                state.SkipWithError("a change was refused");
                break;
            }
            plain_ns += quor::bench::batch_ns(1, [&] { PlainLoop(application, placed); });
        }
        state.counters["trees_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
        state.counters["applications"] = static_cast<double>(placed.size());
        if (plain_ns > 0) state.counters["x_plain_loop"] = tree_ns / plain_ns;
    }
    CoUninitialize();
}

// The growth shape: optical, STM-16 and its group with `members` AU-3v.
Tree GroupOf(int members) {
    Tree tree{"Group", {{6, -1, {1, 0, 0, 0, 0}}, {7, 0, {1, 0, 0, 0, 0}}, {48, 1, {1, 0, 0, 0, 0}}}};
    for (LONG n = 0; n < members; ++n) tree.nodes.push_back({50, 1, {n / 12 + 1, n / 3 % 4 + 1, n % 3 + 1, 0, 0}});
    return tree;
}

// The slope of the least-squares line through (log x, log y).
double LogSlope(const std::vector<double>& x, const std::vector<double>& y) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double lx = std::log(x[i]), ly = std::log(y[i]);
        sx += lx, sy += ly, sxx += lx * lx, sxy += lx * ly;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

void BM_AddRemoveGrowth(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        DemoApplication application;
        struct Size {
            Tree tree;
            std::vector<Placed> placed;
            double tree_ns = 0, plain_ns = 0;
        };
        std::vector<Size> sizes;
        // The fewest members that reach each target, counted on the tree itself.
        int members = 0;
        for (const std::size_t target : {10u, 20u, 40u, 80u}) {
            for (; members <= 48 && application.Ready(); ++members) {
                Tree tree = GroupOf(members);
                if (!AddTree(application.View(), tree)) break;
                std::vector<Placed> placed = PlacedApplications(application);
                RemoveTree(application.View(), tree);
                if (placed.size() >= target) {
                    sizes.push_back({std::move(tree), std::move(placed)});
                    break;
                }
            }
        }
        if (sizes.size() != 4) state.SkipWithError("no tree of that size");
        for (auto _ : state) {
            for (Size& size : sizes) {
                bool refused = false;
                size.tree_ns += quor::bench::batch_ns(1, [&] {
                    refused = !AddTree(application.View(), size.tree) || !RemoveTree(application.View(), size.tree);
                });
                if (refused) {
                    state.SkipWithError("a change was refused");
                    break;
                }
                size.plain_ns += quor::bench::batch_ns(1, [&] { PlainLoop(application, size.placed); });
            }
        }
        std::vector<double> apps, tree_ns, plain_ns;
        const double runs = static_cast<double>(state.iterations());
        for (const Size& size : sizes) {
            apps.push_back(static_cast<double>(size.placed.size()));
            tree_ns.push_back(size.tree_ns / runs);
            plain_ns.push_back(size.plain_ns / runs);
            const std::string n = std::to_string(size.placed.size());
            state.counters["tree_ns_per_app_" + n] = tree_ns.back() / apps.back();
            state.counters["plain_ns_per_app_" + n] = plain_ns.back() / apps.back();
        }
        if (sizes.size() == 4 && runs > 0) {
            state.counters["tree_exponent"] = LogSlope(apps, tree_ns);
            state.counters["plain_exponent"] = LogSlope(apps, plain_ns);
        }
    }
    CoUninitialize();
}

// Every AU-4 of an STM-16 (16) with every TU-12 under it (63), placed one
// at a time.
void BM_Placements(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        DemoApplication application;
        std::vector<CComPtr<ITestTreeNodeConfiguration>> views;
        const Tree line{"Line", {{6, -1, {1, 0, 0, 0, 0}}, {7, 0, {1, 0, 0, 0, 0}}}};
        if (!application.Ready() || !AddTree(application.View(), line, &views)) state.SkipWithError("no line");
        ITestTreeNodeConfiguration& stm16 = *views.back();
        std::int64_t placements = 0;
        for (auto _ : state) {
            for (LONG c = 1; c <= 4; ++c)
                for (LONG b = 1; b <= 4; ++b) {
                    CComPtr<ITestTreeNodeConfiguration> au4;
                    if (FAILED(stm16.AddChild(static_cast<ETestTreeNodeType>(16), c, b, 0, 0, 0, &au4.p))) {
                        state.SkipWithError("an AU-4 was refused");
                        return;
                    }
                    for (LONG k = 1; k <= 3; ++k)
                        for (LONG l = 1; l <= 7; ++l)
                            for (LONG m = 1; m <= 3; ++m) {
                                CComPtr<ITestTreeNodeConfiguration> tu12;
                                au4->AddChild(static_cast<ETestTreeNodeType>(22), k, l, m, 0, 0, &tu12.p);
                                au4->RemoveChild(static_cast<ETestTreeNodeType>(22), k, l, m, 0, 0);
                                ++placements;
                            }
                    stm16.RemoveChild(static_cast<ETestTreeNodeType>(16), c, b, 0, 0, 0);
                }
        }
        state.counters["placements_per_s"] =
            benchmark::Counter(static_cast<double>(placements), benchmark::Counter::kIsRate);
    }
    CoUninitialize();
}

// The offers of the full STM-16 the plain way: each rule's candidates
// checked against the children with the same timeslot functions.
std::size_t PlainOffers(const std::vector<tm_slots::SlotUse>& children, const std::vector<int>& types) {
    static constexpr struct {
        int type;
        int maximum[3];
        int width;
    } kRules[] = {{17, {4, 4, 3}, 1}, {16, {4, 4, -1}, 3}, {15, {4, 4, -1}, 6},  {14, {4, 4, -1}, 9},
                  {13, {4, -1, -1}, 12}, {12, {4, 4, -1}, 24}, {11, {4, -1, -1}, 48}, {50, {4, 4, 3}, 1},
                  {51, {4, 4, -1}, 3}, {48, {1, -1, -1}, 1}};
    std::size_t offered = 0;
    for (const auto& rule : kRules) {
        if (tm_slots::IsLineSlotTaken(types, rule.type, false)) continue;
        const int m2 = rule.maximum[1] < 0 ? 1 : rule.maximum[1], m3 = rule.maximum[2] < 0 ? 1 : rule.maximum[2];
        for (int l1 = 0; l1 < rule.maximum[0]; ++l1)
            for (int l2 = 0; l2 < m2; ++l2)
                for (int l3 = 0; l3 < m3; ++l3) {
                    const int ts = tm_slots::GetChildTimeslot(7, rule.type, l1, l2, l3);
                    if (tm_slots::IsTimeslotCandidate(7, rule.type, ts, rule.width) &&
                        tm_slots::IsTimeslotFree(rule.type, ts, rule.width, children))
                        ++offered;
                }
    }
    return offered;
}

void BM_Available(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        DemoApplication application;
        std::vector<CComPtr<ITestTreeNodeConfiguration>> views;
        const Tree& widest = Trees().back();
        if (!application.Ready() || !AddTree(application.View(), widest, &views)) state.SkipWithError("no tree");
        ITestTreeNodeConfiguration& stm16 = *views[1];
        std::vector<tm_slots::SlotUse> children{{48, 0, 1}};
        std::vector<int> types{48};
        for (const TreeNode& node : widest.nodes)
            if (node.type == 50) {
                const int ts = tm_slots::GetChildTimeslot(7, 50, node.levels[0] - 1, node.levels[1] - 1,
                                                          node.levels[2] - 1);
                children.push_back({50, ts, 1});
                types.push_back(50);
            }
        double view_ns = 0, plain_ns = 0;
        std::size_t sink = 0;
        for (auto _ : state) {
            view_ns += quor::bench::batch_ns(kBatch, [&] {
                CComPtr<ITestTreeChildNodeAvailabilityList> available;
                stm16.get_AvailableChildren(&available.p);
                LONG count = 0;
                available->get_Count(&count);
                sink += static_cast<std::size_t>(count);
            });
            plain_ns += quor::bench::batch_ns(kBatch, [&] { sink += PlainOffers(children, types); });
        }
        benchmark::DoNotOptimize(sink);
        state.counters["x_plain_loop"] = view_ns / plain_ns;
    }
    CoUninitialize();
}

// pugixml's text of the document, written as durably as the tree's save:
// a temporary file, synced, renamed over the target.
void SaveDurably(const pugi::xml_document& document, const std::string& path) {
    std::ostringstream text;
    document.save(text, "", pugi::format_raw | pugi::format_no_declaration);
    quor::win::io::write_atomically(path, text.str());
}

void BM_SaveRestore(benchmark::State& state, const Tree& tree) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        DemoApplication application;
        if (!application.Ready() || !AddTree(application.View(), tree)) state.SkipWithError("no tree");
        const std::string path = quor::win::map_path(kFile).value_or(std::filesystem::path()).string();
        const std::string copy = path + ".pugixml";
        TmSavedTest saved(application.Test());
        const std::vector<Placed> placed = PlacedApplications(application);
        double save_ns = 0, restore_ns = 0, pugi_save_ns = 0, pugi_parse_ns = 0, floor_ns = 0;
        bool failed = false;
        for (auto _ : state) {
            try {
                application.SetState(3);
                save_ns += quor::bench::batch_ns(kBatch, [&] { saved.SaveFile(kFile); });
                for (int i = 0; i < kBatch; ++i) {
                    if (!application.Clear()) throw std::runtime_error("the test was not cleared");
                    restore_ns += quor::bench::batch_ns(1, [&] { saved.RestoreFile(kFile); });
                }
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
                failed = true;
                break;
            }
            pugi::xml_document document;
            pugi_parse_ns += quor::bench::batch_ns(kBatch, [&] { document.load_file(path.c_str()); });
            pugi_save_ns += quor::bench::batch_ns(kBatch, [&] { SaveDurably(document, copy); });
            // The floor: the file parsed and the tree's applications placed
            // and mounted directly, into the cleared test; then the tree
            // comes back for the next save.
            if (!application.Clear()) {
                state.SkipWithError("the test was not cleared");
                failed = true;
                break;
            }
            for (int i = 0; i < kBatch; ++i) {
                // Under the database key, as the tree's restore and clear
                // are: the message task reaches the same records.
                DbOwner owner;
                floor_ns += quor::bench::batch_ns(1, [&] {
                    pugi::xml_document parsed;
                    parsed.load_file(path.c_str());
                    DbAccessKey key(application.Db());
                    PlainPlace(application, placed, owner);
                });
                DbAccessKey key(application.Db());
                PlainRelease(application, placed, owner);
            }
            saved.RestoreFile(kFile);
        }
        if (!failed) {
            state.counters["save_x_pugixml"] = save_ns / pugi_save_ns;
            state.counters["restore_x_pugixml"] = restore_ns / pugi_parse_ns;
            state.counters["restore_x_floor"] = restore_ns / floor_ns;
            state.counters["floor_x_pugixml"] = floor_ns / pugi_parse_ns;
            state.counters["applications"] = static_cast<double>(placed.size());
            state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
            // 1 when pugixml's save wrote the very bytes of the tree's.
            state.counters["pugixml_same_bytes"] =
                quor::win::io::read_file(path, TmSavedTest::kMaxBytes).bytes ==
                quor::win::io::read_file(copy, TmSavedTest::kMaxBytes).bytes;
            // Each one's mean time, in microseconds.
            const double runs = static_cast<double>(state.iterations()) * kBatch * 1000.0;
            state.counters["save_us"] = save_ns / runs;
            state.counters["restore_us"] = restore_ns / runs;
            state.counters["pugixml_save_us"] = pugi_save_ns / runs;
            state.counters["pugixml_parse_us"] = pugi_parse_ns / runs;
            state.counters["floor_us"] = floor_ns / runs;
        }
    }
    CoUninitialize();
}

const bool registered = [] {
    benchmark::RegisterBenchmark("Placements/Stm16Au4Tu12", BM_Placements)->Iterations(1);
    benchmark::RegisterBenchmark("Available/Widest", BM_Available);
    benchmark::RegisterBenchmark("AddRemove/Growth", BM_AddRemoveGrowth);
    for (const Tree& tree : Trees()) {
        benchmark::RegisterBenchmark((std::string("AddRemove/") + tree.name).c_str(), BM_AddRemove, tree);
        benchmark::RegisterBenchmark((std::string("SaveRestore/") + tree.name).c_str(), BM_SaveRestore, tree)
            ->Iterations(5);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
