/*
 * Set-up starts the instrument, subscribes two event sinks to it and empties the logs. Both sinks
 * write to one locked list, so a test can compare state changes and completion events as a single
 * sequence. Scan clears the logs, starts and settles before it returns; a test that must act in
 * mid-scan calls Start itself and Settle later. What a scan left behind is read back as the text
 * of the inspection's dump.
 */
#pragma once
// A ready PMD analyser over the stand-ins, with the inspection's control,
// one ordered record of the state changes and completion events, and the
// means to run a scan to its end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/pmd/tests/quellis_module_fixture.h"
#include "platform/com/safearray.h"

namespace Quellis::testing {

// State numbers as "state 3", events as "acquisition 0" and so on, in the
// order the clients are told.
class OrderedEvents {
public:
    void Add(std::string line) {
        // Events may arrive while the test reads, so the list is locked; Lines returns a copy,
        // which later additions don't disturb.
        std::lock_guard hold(lock_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> Lines() {
        std::lock_guard hold(lock_);
        return lines_;
    }
    void Clear() {
        std::lock_guard hold(lock_);
        lines_.clear();
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

class OrderedStateSink : public quor::com::ComObject<OrderedStateSink, Tavrick::IInstrumentEvents> {
public:
    explicit OrderedStateSink(OrderedEvents& to) : to_(to) {}
    HRESULT InstrumentStateChanged(LONG state) override {
        to_.Add("state " + std::to_string(state));
        return S_OK;
    }
    // Text changes are accepted without a record, so expected sequences hold state numbers and
    // completion events alone.
    HRESULT InstrumentStateTextChanged(BSTR) override { return S_OK; }

private:
    OrderedEvents& to_;
};

class OrderedCompletionSink : public quor::com::ComObject<OrderedCompletionSink, _IPMDKx47InstrumentEvents> {
public:
    explicit OrderedCompletionSink(OrderedEvents& to) : to_(to) {}
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        static const char* const kNames[] = {"", "init", "acquisition", "analysis", "abort", "setting"};
        // The ids start at 1, hence the empty first name; an id outside 1 to 5 becomes "event"
        // instead of reading past the table.
        std::string line = id >= 1 && id <= 5 ? kNames[id] : "event";
        if (params && params->cArgs == 1) {
            char code[16];
            // Going through 32 unsigned bits keeps a negative code at eight digits even where long
            // is wider: E_FAIL gives " 80004005" and zero gives " 0".
            std::snprintf(code, sizeof code, " %lX", static_cast<unsigned long>(static_cast<std::uint32_t>(params->rgvarg[0].lVal)));
            line += code;
        }
        to_.Add(line);
        return S_OK;
    }

private:
    OrderedEvents& to_;
};

class ScanTest : public QuellisModuleTest {
protected:
    static constexpr char kEngineering[] = "SIMULATE{5D21C7E4-9A3B-4F60-B8D2-71E0C4A93F58}";

    void SetUp() override {
        QuellisModuleTest::SetUp();
        // A fatal failure in the base returns from the base's SetUp alone, so it must be checked
        // here before its objects are used.
        if (HasFatalFailure()) return;
        ASSERT_EQ(InitReady(kEngineering), S_OK);
        inspection_ = Latest(u"Quor.ResultKx47Simulation:");
        ASSERT_TRUE(inspection_ && analysis_ && parameters_);
        ASSERT_EQ(OrderedStateSink::CreateInstance(&states_, events_), S_OK);
        ASSERT_EQ(OrderedCompletionSink::CreateInstance(&ends_, events_), S_OK);
        Advise(Tavrick::IInstrumentEvents::iid, states_->GetUnknown());
        Advise(_IPMDKx47InstrumentEvents::iid, ends_->GetUnknown());
        ClearLogs();
    }
    void TearDown() override {
        inspection_ = nullptr;
        states_ = nullptr;
        ends_ = nullptr;
        QuellisModuleTest::TearDown();
    }
    // The cookie isn't kept, so a test can't unsubscribe a sink that it has added.
    void Advise(REFIID iid, IUnknown* sink) {
        CComPtr<IConnectionPoint> point;
        ASSERT_EQ(object_->FindConnectionPoint(iid, &point), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
    }
    void ClearLogs() {
        module_->ClearLog();
        analysis_->ClearLog();
        inspection_->ClearLog();
        events_.Clear();
    }
    // Until both components have delivered what they started.
    void Settle() {
        // The end of the acquisition is what starts the analysis, so the module comes first. The
        // second wait on it takes in a scan that a client started from the analysis event.
        ASSERT_EQ(module_->WaitForEvents(5000), S_OK);
        ASSERT_EQ(analysis_->WaitForEvents(5000), S_OK);
        ASSERT_EQ(module_->WaitForEvents(5000), S_OK);
    }
    HRESULT Start(const char* dut = "DUT-7", BOOL same = FALSE) {
        // A null name goes on as a null BSTR, which the instrument tells apart from an empty one.
        BSTR text = dut ? Text(dut) : nullptr;
        const HRESULT started = object_->Start(text, same);
        SysFreeString(text);
        return started;
    }
    // A whole scan; its events and logs start empty.
    HRESULT Scan(const char* dut = "DUT-7", BOOL same = FALSE) {
        ClearLogs();
        const HRESULT started = Start(dut, same);
        Settle();
        // This is the answer to the start alone: a scan that fails later still returns S_OK here
        // and shows its failure in the events.
        return started;
    }
    std::string Dump() {
        CComVariant dump;
        inspection_->GetValue(CComBSTR(u"Dump"), &dump);
        // A value that is no string reads as an empty dump, just as a simulation without DUTs
        // does.
        return dump.vt == VT_BSTR ? quor::com::to_utf8(quor::com::bstr_view(dump.bstrVal)) : std::string();
    }
    // The DUT lines of the dump (records left out).
    std::vector<std::string> DUTs() {
        std::vector<std::string> lines;
        std::istringstream in(Dump());
        // Record lines are indented by two spaces. A DUT line is cut before its parameters, so "1
        // "DUT-7" parameters:" gives "1 "DUT-7"".
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("  ")) lines.push_back(line.substr(0, line.find(" parameters:")));
        return lines;
    }
    std::vector<std::string> Events() { return events_.Lines(); }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Lines of `log` from the first that starts with `from`.
    static std::vector<std::string> From(std::vector<std::string> log, const std::string& from) {
        // Without a match the result is empty.
        auto at = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(from); });
        return {at, log.end()};
    }
    void SetProcess(eScanProcess process) { ASSERT_EQ(object_->put_ScanProcess(process), S_OK); }
    static CComVariant Samples(std::vector<USHORT> values, LONG lower = 0) {
        SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lower};
        CComVariant made;
        made.parray = SafeArrayCreate(VT_UI2, 1, &bound);
        void* data = nullptr;
        if (!values.empty() && SUCCEEDED(SafeArrayAccessData(made.parray, &data))) {
            std::memcpy(data, values.data(), values.size() * sizeof(USHORT));
            SafeArrayUnaccessData(made.parray);
        }
        // Until the type is set the variant counts as empty; from here its destructor frees the
        // array.
        made.vt = VT_ARRAY | VT_UI2;
        return made;
    }

    static CComVariant ArrayOf(VARTYPE type, const void* data, ULONG count) {
        CComVariant made;
        made.parray = quor::com::safe_array_of(type, data, count);
        // When no array could be made the variant stays VT_EMPTY and claims none.
        if (made.parray) made.vt = static_cast<VARTYPE>(VT_ARRAY | type);
        return made;
    }
    static LONG Count(SAFEARRAY* array) {
        LONG lower = 0, upper = -1;
        if (!array || FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
            return 0;
        // Both bounds are inclusive: 1 to 3 gives 3, and an empty array's 0 to -1 gives 0.
        return upper - lower + 1;
    }

    CComPtr<PmdSimulation::IPmdSimulation> inspection_;
    // Declared before the sinks, which hold references to it, so that it is destroyed after their
    // pointers.
    OrderedEvents events_;
    CComPtr<OrderedStateSink> states_;
    CComPtr<OrderedCompletionSink> ends_;
};

}  // namespace Quellis::testing
