/*
 * Prepares what each PMD analyser test starts from and takes it down again. QuellisTest starts
 * COM, empties the event log records and makes the central log, then creates the analyser and
 * connects a StateSink to it, so that a test drives object_ and reads back what sink_ and the log
 * recorded. The order matters both ways: objects are made after COM is started and go before it is
 * closed.
 */
#pragma once
// A fresh machine root with the central event log, and a new PMD analyser
// object with a sink on each of its event sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorHandling/Common/central_log.h"
#include "instruments/pmd/Instrument.h"
#include "outside/event_log/event_log.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/win/tests/temp_root.h"

namespace Quellis::testing {

class StateSink : public quor::com::ComObject<StateSink, Tavrick::IInstrumentEvents> {
public:
    HRESULT InstrumentStateChanged(LONG state) override {
        states.push_back(state);
        return S_OK;
    }
    HRESULT InstrumentStateTextChanged(BSTR text) override {
        // Kept as a converted copy: the BSTR is the caller's and may be gone after the call.
        texts.push_back(quor::com::to_utf8(quor::com::bstr_view(text)));
        return S_OK;
    }
    std::vector<LONG> states;
    std::vector<std::string> texts;
};

class QuellisTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        quor::outside::clear_event_log_records();
        ASSERT_EQ(quor::outside::create_event_log(&QuorError::CentralLog().log), S_OK);
        // The fixture counts as one user of the central log, so an instrument that ends does not
        // take the log with it.
        QuorError::CentralLog().use_count = 1;
        ASSERT_EQ(CQuellis::CreateInstance(&object_), S_OK);
        ASSERT_EQ(StateSink::CreateInstance(&sink_), S_OK);
        CComPtr<IConnectionPoint> point;
        ASSERT_EQ(object_->FindConnectionPoint(Tavrick::IInstrumentEvents::iid, &point), S_OK);
        ASSERT_EQ(point->Advise(sink_->GetUnknown(), &cookie_), S_OK);
    }
    void TearDown() override {
        // The instrument goes first, so that neither its sink nor the log is missing while it
        // shuts down.
        object_ = nullptr;
        sink_ = nullptr;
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
    template <class I>
    CComPtr<I> As() {
        CComPtr<I> out;
        EXPECT_EQ(object_->QueryInterface(I::iid, reinterpret_cast<void**>(&out)), S_OK);
        return out;
    }
    static BSTR Text(const char* text) { return quor::com::bstr_from_utf8(text); }

    CComPtr<CQuellis> object_;
    CComPtr<StateSink> sink_;
    DWORD cookie_ = 0;
};

}  // namespace Quellis::testing
