// The direct-access object's state and its completion events, over an
// owner that records what its clients would be told.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "instruments/pmd/DirectAccess.h"
#include "instruments/pmd/InstrumentBase.h"
#include "instruments/pmd/quellis_resources.h"
#include "platform/com/bstr.h"

namespace Quellis::testing {
namespace {

// Records each notification in order instead of passing it to a client. The text is converted to
// UTF-8 during the call, so the record does not depend on the BSTR afterwards.
class RecordingOwner : public quor::com::ComObject<RecordingOwner, CInstrumentBase> {
public:
    void NotifyState(LONG state, BSTR text) override {
        told.push_back({state, quor::com::to_utf8(quor::com::bstr_view(text))});
    }
    void FireCompletion(LONG dispid, LONG result) override { completions.push_back({dispid, result}); }
    std::vector<std::pair<LONG, std::string>> told;
    std::vector<std::pair<LONG, LONG>> completions;
};

class DirectAccessTest : public ::testing::Test {
protected:
    // Each test hands this owner to its CDirectAccess by reference. The fixture holds it, so it
    // outlives the object that is local to the test body.
    void SetUp() override { ASSERT_EQ(RecordingOwner::CreateInstance(&owner_), S_OK); }
    CComPtr<RecordingOwner> owner_;
};

}  // namespace

TEST_F(DirectAccessTest, CheckStateGivesTheCodeOfEachState) {
    CDirectAccess da(*owner_);
    // The position in the array is the state number: state 2 expects S_OK, state 5 the defective
    // code. States 0 and 6 share one code.
    const HRESULT expected[] = {QUELLIS_E_NOT_INITIALIZED, QUELLIS_E_INITIALIZING, S_OK, QUELLIS_E_BUSY,
                                QUELLIS_E_DISCONNECTED, QUELLIS_E_DEFECTIVE, QUELLIS_E_NOT_INITIALIZED};
    for (LONG state = 0; state < 7; ++state) {
        da.SetModuleState(state);
        EXPECT_EQ(da.CheckState(), expected[state]) << state;
    }
    // A number beyond the table gives the same code as state 0.
    da.SetModuleState(9);
    EXPECT_EQ(da.CheckState(), QUELLIS_E_NOT_INITIALIZED);
}

TEST_F(DirectAccessTest, AStateChangeIsToldOnceNumberThenText) {
    CDirectAccess da(*owner_);
    // Setting a state tells nobody, so the passing busy state never reaches the owner;
    // FireStateChanged tells the state it finds, and a repeat without a change adds nothing.
    da.SetModuleState(Tavrick::IS_BUSY);
    da.SetModuleState(Tavrick::IS_READY);
    da.FireStateChanged();
    da.FireStateChanged();
    EXPECT_EQ(owner_->told, (std::vector<std::pair<LONG, std::string>>{{2, "Ready"}}));
}

TEST_F(DirectAccessTest, InitialisationEndsMakeItDefectiveOrChangeNothing) {
    CDirectAccess da(*owner_);
    da.SetModuleState(Tavrick::IS_INITIALIZING);
    // A failure during the initialisation tells the defective state by itself, without a
    // FireStateChanged from the test.
    da.OnInitCompleted(static_cast<LONG>(0x80070057));
    EXPECT_TRUE(da.IsModuleState(Tavrick::IS_DEFECTIVE));
    EXPECT_EQ(owner_->told, (std::vector<std::pair<LONG, std::string>>{{5, "Defective"}}));
    // Outside the initialisation only the event goes out.
    da.OnInitCompleted(0);
    EXPECT_EQ(owner_->told.size(), 1u);
    EXPECT_EQ(owner_->completions, (std::vector<std::pair<LONG, LONG>>{{1, static_cast<LONG>(0x80070057)}, {1, 0}}));
    // A success without the module's objects to read cannot make it ready.
    da.SetModuleState(Tavrick::IS_INITIALIZING);
    // The 0 passed in reaches the owner as E_UNEXPECTED: the event carries the outcome, not the
    // argument.
    da.OnInitCompleted(0);
    EXPECT_TRUE(da.IsModuleState(Tavrick::IS_DEFECTIVE));
    EXPECT_EQ(owner_->completions.back(), (std::pair<LONG, LONG>{1, E_UNEXPECTED}));
}

TEST_F(DirectAccessTest, ASettingEndReadiesOnlyABusyInstrumentAndTellsNoState) {
    CDirectAccess da(*owner_);
    da.SetModuleState(Tavrick::IS_DEFECTIVE);
    // Puts one entry in told, so the size check below proves that the later change to ready was
    // not told.
    da.FireStateChanged();
    da.OnSettingCompleted(0);
    EXPECT_TRUE(da.IsModuleState(Tavrick::IS_DEFECTIVE));
    da.SetModuleState(Tavrick::IS_BUSY);
    // A failure code, yet the busy instrument becomes ready; the failure shows only in the
    // completion event.
    da.OnSettingCompleted(static_cast<LONG>(0xC5000012));
    EXPECT_TRUE(da.IsModuleState(Tavrick::IS_READY));
    EXPECT_EQ(owner_->told.size(), 1u);
    EXPECT_EQ(owner_->completions,
              (std::vector<std::pair<LONG, LONG>>{{5, 0}, {5, static_cast<LONG>(0xC5000012)}}));
    EXPECT_EQ(DirectAccessTest::owner_->told.back().first, 5);
}

}  // namespace Quellis::testing
