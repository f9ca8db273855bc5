#pragma once
// A layer below an interface until its class is built: it takes its data
// paths from the parent, keeps what the parent gave it and says when it
// was mounted. Entered as the maker of a node type for one test.
#include "instruments/transport/test_model/tm_child_makers.h"
#include "instruments/transport/test_model/tm_composite.h"

namespace tree_testing {

class StubLayer : public TmComposite {
public:
    StubLayer(TmComponent* parent, TmTest* test, const TmLayerInfo& info) : TmComposite(parent, info, test) {
        BuildDataPaths();
    }
    ~StubLayer() override { DeleteChildren(); }
    TmComponent* CreateChild(TmLayerInfo&) override { return nullptr; }
    void Mount() override { mounted = true; }
    bool mounted = false;
};

// The stub is the maker of the type while this lives; the type's own
// maker comes back after it.
class StubMaker {
public:
    explicit StubMaker(int type) : type_(type) {
        before_ = TmSetChildMaker(type, [](TmComponent* parent, TmTest* test, const TmLayerInfo& info) {
            return new StubLayer(parent, test, info);
        });
    }
    ~StubMaker() { TmSetChildMaker(type_, before_); }

private:
    int type_;
    TmChildMaker before_;
};

}  // namespace tree_testing
