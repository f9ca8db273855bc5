// The test tree of a demo instrument: trees added and removed through the
// COM view, and the test saved to a file and restored from it, beside
// pugixml alone saving and parsing the same bytes, in alternating batches.
//
// AddRemove/<tree>: each interface of the tree added at its position and
// removed again through the test node's view, with every mount, structure
// entry, placement and key it brings ("trees_per_s").
// SaveRestore/<tree>: the stopped test saved to a file and, after a clear,
// restored from it; beside it pugixml's save_file of the parsed document and
// load_file of the same file. Counters: "save_x_pugixml" and
// "restore_x_pugixml". Aims: save within twice pugixml's save, restore
// within four times its parse.
//
// A tree is data: its interfaces by node type and one-based position; the
// line and path layers add theirs as rows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "bench/batch_timing.h"
#include "bench/fresh_root.h"
#include "instruments/transport/framework/application/apf_sub_app_factory.h"
#include "instruments/transport/framework/velm_wrapper_stub.h"
#include "instruments/transport/server/host/application_zq90_host.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/host/test_case_handler_host.h"
#include "instruments/transport/test_model/sub_app_test_manager.h"
#include "instruments/transport/test_model/tm_saved_test.h"
#include "instruments/transport/test_model/tm_test.h"
#include "platform/com/activation.h"
#include "platform/win/machine_root.h"

namespace {

constexpr char kFile[] = "C:\\Quor\\Config\\BenchTree.xml";
constexpr int kBatch = 20;

struct TreeNode {
    int type;
    LONG levels[5];
};
struct Tree {
    const char* name;
    std::vector<TreeNode> nodes;
};
const std::vector<Tree>& Trees() {
    static const std::vector<Tree> trees{
        {"Bnc", {{4, {1, 0, 0, 0, 0}}}},
        {"Bantam", {{2, {1, 0, 0, 0, 0}}}},
        {"Optical", {{6, {1, 0, 0, 0, 0}}}},
    };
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
    TmTest& Test() { return *test_; }
    ITestTreeNodeConfiguration& View() { return *view_; }
    // As the handler's processor sets it once the module reported.
    void SetState(unsigned char state) { handler_->GetTestState()->TestState().Set(state); }

private:
    ApfSubApplication* Find(const char* name) { return host_.GetSubAppFactory()->Find(ApfIdentifier(name, 0xFF, 0)); }

    VelmWrapperStub client_;
    ApplicationZq90Host host_;
    TmTest* test_ = nullptr;
    TestCaseHandlerHost* handler_ = nullptr;
    CComPtr<ITestTreeNodeConfiguration> view_;
};

bool AddTree(ITestTreeNodeConfiguration& test, const Tree& tree) {
    for (const TreeNode& node : tree.nodes) {
        CComPtr<ITestTreeNodeConfiguration> child;
        const LONG* l = node.levels;
        if (FAILED(test.AddChild(static_cast<ETestTreeNodeType>(node.type), l[0], l[1], l[2], l[3], l[4], &child.p)))
            return false;
    }
    return true;
}

bool RemoveTree(ITestTreeNodeConfiguration& test, const Tree& tree) {
    for (auto node = tree.nodes.rbegin(); node != tree.nodes.rend(); ++node) {
        const LONG* l = node->levels;
        if (FAILED(test.RemoveChild(static_cast<ETestTreeNodeType>(node->type), l[0], l[1], l[2], l[3], l[4])))
            return false;
    }
    return true;
}

void BM_AddRemove(benchmark::State& state, const Tree& tree) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        DemoApplication application;
        if (!application.Ready()) state.SkipWithError("no tree");
        for (auto _ : state) {
            if (!AddTree(application.View(), tree) || !RemoveTree(application.View(), tree)) {
                state.SkipWithError("a change was refused");
                break;
            }
        }
        state.counters["trees_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
    }
    CoUninitialize();
}

void BM_SaveRestore(benchmark::State& state, const Tree& tree) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        DemoApplication application;
        if (!application.Ready() || !AddTree(application.View(), tree)) state.SkipWithError("no tree");
        const std::string path = quor::win::map_path(kFile).value_or(std::filesystem::path()).string();
        const std::string copy = path + ".pugixml";
        TmSavedTest saved(application.Test());
        double save_ns = 0, restore_ns = 0, pugi_save_ns = 0, pugi_parse_ns = 0;
        bool failed = false;
        for (auto _ : state) {
            try {
                application.SetState(3);
                save_ns += quor::bench::batch_ns(kBatch, [&] { saved.SaveFile(kFile); });
                for (int i = 0; i < kBatch; ++i) {
                    application.Test().SetMountState(1);
                    restore_ns += quor::bench::batch_ns(1, [&] { saved.RestoreFile(kFile); });
                }
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
                failed = true;
                break;
            }
            pugi::xml_document document;
            pugi_parse_ns += quor::bench::batch_ns(kBatch, [&] { document.load_file(path.c_str()); });
            pugi_save_ns += quor::bench::batch_ns(
                kBatch, [&] { document.save_file(copy.c_str(), "", pugi::format_raw | pugi::format_no_declaration); });
        }
        if (!failed) {
            state.counters["save_x_pugixml"] = save_ns / pugi_save_ns;
            state.counters["restore_x_pugixml"] = restore_ns / pugi_parse_ns;
            state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
        }
    }
    CoUninitialize();
}

const bool registered = [] {
    for (const Tree& tree : Trees()) {
        benchmark::RegisterBenchmark((std::string("AddRemove/") + tree.name).c_str(), BM_AddRemove, tree);
        benchmark::RegisterBenchmark((std::string("SaveRestore/") + tree.name).c_str(), BM_SaveRestore, tree)
            ->Iterations(5);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
