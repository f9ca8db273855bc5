#pragma once
// What every GFP-F adapter controller knows of the client layer below the
// adapter: whether one is attached and whether it is a test pattern (the
// adapter then makes its own packets). None evaluates a rule before a
// client is attached.
#include "instruments/transport/layers/common/layer_rules.h"

template <class Base>
class GfpAdapterClientRules : public Base {
public:
    using Base::Base;

    // Stored, marked attached; evaluated at once.
    void SetClient(bool pattern) {
        pattern_ = pattern;
        client_ = true;
        this->Update(nullptr, nullptr);
    }
    // Both cleared, nothing evaluated.
    void ClearClient() { pattern_ = client_ = false; }

    bool IsReady() override { return client_ && Base::IsReady(); }

protected:
    bool IsPatternClient() const { return pattern_; }

private:
    bool pattern_ = false;
    bool client_ = false;
};
