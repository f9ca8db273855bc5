/*
 * Gives the helper tests a live owner, a recording sink and a COM apartment around each test.
 * HelpersTest makes a PointOwner, tests connect StateSinks to its point through Advise, fire
 * events at the point and then read the sinks' vectors.
 */
#pragma once
// An owner of the helpers as the instrument objects are: a recursive lock,
// a container of one multi-threaded point, the framed stream with the
// template's default hooks; and a sink that records what reaches it.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instruments/pmd/helpers/mt_events_proxy.h"
#include "instruments/pmd/helpers/persist_stream_init_impl.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"

namespace SelvarTools::testing {

// The point calls Lock and Unlock through its proxy and counts its references on this object, so
// the point is a plain member and needs no deletion of its own.
class PointOwner : public quor::com::ComObject<PointOwner, IConnectionPointContainer,
                                               TIPersistStreamInitImpl<PointOwner, 1, 0>> {
public:
    static constexpr CLSID clsid = "{9C1E5B3A-2F44-4D7E-8A61-3B5C7D9E0F12}"_guid;

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // The interface asked for is not looked at: any IID gets the one point. The reference taken
    // here is counted on the owner.
    HRESULT FindConnectionPoint(REFIID, IConnectionPoint** out) override {
        point_.AddRef();
        *out = &point_;
        return S_OK;
    }

    CProxyIInstrumentEvents<PointOwner>& point() { return point_; }
    std::recursive_mutex lock_;

private:
    CProxyIInstrumentEvents<PointOwner> point_{this};
};

// The mutex guards one sink's own vectors while an event is recorded. The tests read them without
// it, so a firing thread must have been joined first.
class StateSink : public quor::com::ComObject<StateSink, Tavrick::IInstrumentEvents> {
public:
    explicit StateSink(int name = 0) : name_(name) {}
    HRESULT InstrumentStateChanged(LONG state) override {
        std::lock_guard guard(mutex_);
        states.push_back(state);
        threads.push_back(std::this_thread::get_id());
        // Several sinks may share one list, which shows the order of calls across them; a null
        // pointer records none.
        if (order) order->push_back(name_);
        return S_OK;
    }
    HRESULT InstrumentStateTextChanged(BSTR text) override {
        std::lock_guard guard(mutex_);
        texts.push_back(quor::com::to_utf8(quor::com::bstr_view(text)));
        return S_OK;
    }
    std::vector<LONG> states;
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
    std::vector<int>* order = nullptr;

private:
    int name_;
    std::mutex mutex_;
};

class HelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(PointOwner::CreateInstance(&owner_), S_OK);
    }
    void TearDown() override {
        // The owner goes before COM is closed, because its point's destructor still revokes
        // entries in the interface table.
        owner_ = nullptr;
        CoUninitialize();
    }
    // Answers 0 after a failed Advise, with the failure recorded but the test still running.
    DWORD Advise(StateSink* sink) {
        DWORD cookie = 0;
        EXPECT_EQ(owner_->point().Advise(sink->GetUnknown(), &cookie), S_OK);
        return cookie;
    }
    CComPtr<PointOwner> owner_;
};

}  // namespace SelvarTools::testing
