#pragma once
// What the loss test set's tests share: a fresh machine root with the
// controller stand-in registered and reset, one object made through the
// class's factory, the stand-in's log, and the error information left.
#include <gtest/gtest.h>

#include <string>

#include "instruments/loss_test/Ferrick.h"
#include "platform/com/tests/error_seen.h"
#include "platform/com/tests/registry_root.h"

namespace ferrick_testing {

class FerrickTest : public quor::com::testing::RegistryRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object through the class's factory, asked for `riid`.
    HRESULT create(REFIID riid, void** object) const;
    // The stand-in's log since the last call.
    std::string calls();
    void initialize(const char16_t* options = u"");
    LONG state() const;
    std::string state_text() const;

    CComPtr<ControlerWq31::IControllerWq31Simulation> control_;
    CComPtr<Tavrick::IMonoModuleInstrument> module_;
    CComPtr<Tavrick::IInstrument> instrument_;
    CComPtr<Tavrick::IInitializeInstrumentLocation> location_;

private:
    std::size_t seen_ = 0;
};

using quor::com::testing::ErrorSeen;
using quor::com::testing::take_error;
std::string text(BSTR value);

}  // namespace ferrick_testing
