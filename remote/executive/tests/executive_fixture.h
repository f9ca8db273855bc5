/*
 * Gives each test a clean process-wide state and the objects to run the executive's server entries
 * against. SetUp enters COM, empties the event records and installs a new central log; TearDown
 * takes these down in reverse. A test then makes entries and instruments with the static helpers,
 * steers an instrument through its public fields, and reads what was logged as plain texts.
 */
#pragma once
// What the executive's tests share: a fresh machine root with the central
// event log in use, server entries made as the resource provider makes them,
// and an instrument object whose state the test sets.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "ErrorHandling/Common/central_log.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/activation.h"
#include "platform/com/object.h"
#include "platform/win/tests/temp_root.h"
#include "remote/executive/internal_com_creator.h"
#include "remote/executive/tests/fake_instrument_base.h"
#include "remote/executive/kv_mono_server_ex.h"

namespace quor::remote::testing {

class FakeInstrument : public FakeInstrumentBase<FakeInstrument> {
public:
    HRESULT get_State(LONG* state) override {
        // Failed reads count too. With settle_after = 2, reads 1 and 2 report the state the test
        // set, and read 3 and later ones report IS_READY.
        ++reads;
        if (fail_reads) return E_FAIL;
        // Settles after `settle_after` reads when asked to.
        if (settle_after >= 0 && reads > settle_after) state_ = Tavrick::IS_READY;
        *state = state_;
        return S_OK;
    }
    // Atomic, so a test may change the state while another thread reads it; the plain fields below
    // have to be set before such reads begin.
    std::atomic<LONG> state_{Tavrick::IS_READY};
    std::atomic<int> reads{0};
    int settle_after = -1;
    bool fail_reads = false;
};

class ExecutiveTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        quor::outside::clear_event_log_records();
        ASSERT_EQ(quor::outside::create_event_log(&QuorError::CentralLog().log), S_OK);
        // Marks the log as in use; TearDown clears the count before it releases the log.
        QuorError::CentralLog().use_count = 1;
    }
    void TearDown() override {
        QuorError::CentralLog().use_count = 0;
        QuorError::CentralLog().log.Release();
        CoUninitialize();
        TempRootTest::TearDown();
    }
    static std::vector<std::string> LogTexts() {
        std::vector<std::string> texts;
        for (const auto& record : quor::outside::event_log_records()) texts.push_back(record.text);
        return texts;
    }
    static CComPtr<CKvMonoServerEx> NewEntry(LONG logical_index) {
        CComPtr<CKvMonoServerEx> entry(InternalComCreator<CKvMonoServerEx>::Create());
        entry->put_LogicalIndex(logical_index);
        return entry;
    }
    static CComPtr<FakeInstrument> NewInstrument(LONG state) {
        CComPtr<FakeInstrument> instrument;
        FakeInstrument::CreateInstance(&instrument);
        instrument->state_ = state;
        return instrument;
    }
};

}  // namespace quor::remote::testing
