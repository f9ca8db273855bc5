#pragma once
// A PMD analyser over the registered stand-ins of its module controller,
// analysis and results library, with the stand-ins' control objects and a
// sink on its completion events.
#include <algorithm>
#include <string>
#include <vector>

#include "instruments/pmd/tests/quellis_fixture.h"
#include "outside/module_kx47/simulation_control.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/moniker.h"
#include "platform/com/task_memory.h"
#include "hardware_access/model/tests/stand_in_loader.h"
#include "platform/win/reg_key.h"

namespace Quellis::testing {

using stand_in::RegisterStandIn;

class CompletionRecorder : public quor::com::ComObject<CompletionRecorder, _IPMDKx47InstrumentEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        std::lock_guard hold(lock);
        calls.push_back({id, params && params->cArgs == 1 ? params->rgvarg[0].lVal : 0});
        return S_OK;
    }
    std::vector<std::pair<DISPID, LONG>> Calls() {
        std::lock_guard hold(lock);
        return calls;
    }
    std::mutex lock;
    std::vector<std::pair<DISPID, LONG>> calls;
};

class QuellisModuleTest : public QuellisTest {
protected:
    void SetUp() override {
        QuellisTest::SetUp();
        ASSERT_EQ(RegisterStandIn(QUOR_MODULE_KX47), S_OK);
        ASSERT_EQ(RegisterStandIn(QUOR_PELLMAR), S_OK);
        if (register_results_) {
            ASSERT_EQ(RegisterStandIn(QUOR_RESULTS_KX47), S_OK);
        }
        ASSERT_EQ(CompletionRecorder::CreateInstance(&completions_), S_OK);
        CComPtr<IConnectionPoint> point;
        ASSERT_EQ(object_->FindConnectionPoint(_IPMDKx47InstrumentEvents::iid, &point), S_OK);
        ASSERT_EQ(point->Advise(completions_->GetUnknown(), &completion_cookie_), S_OK);
    }
    void TearDown() override {
        module_ = nullptr;
        analysis_ = nullptr;
        completions_ = nullptr;
        QuellisTest::TearDown();
    }

    // Initialises at 1.2.3.4 and binds the stand-ins' controls.
    HRESULT Init(const char* options = "SIMULATE") {
        BSTR text = Text(options);
        const HRESULT hr = object_->Initialize(1, 2, 3, 4, nullptr, text);
        SysFreeString(text);
        Bind();
        return hr;
    }
    void Bind() {
        module_ = ModuleAt(u"1.2.3.4");
        analysis_ = Latest(u"Quor.PellmarSimulation:");
        parameters_ = Latest(u"Quor.ResultKx47Simulation:", 3);
    }
    // The control of the module controller made for `location`, null when none.
    static CComPtr<PmdSimulation::IPmdSimulation> ModuleAt(const std::u16string& location) {
        CComPtr<PmdSimulation::IPmdSimulation> control;
        PmdSimulation::get_simulation((u"Quor.ModuleKx47Simulation:" + location).c_str(), &control);
        return control;
    }
    // The control of the newest object of a kind (the `back`th newest). The
    // stand-ins number their objects over the whole process, so the newest are
    // found among everything published, not below a fixed number.
    static CComPtr<PmdSimulation::IPmdSimulation> Latest(const std::u16string& prefix, int back = 1) {
        std::vector<unsigned long> numbers = PublishedNumbers(prefix);
        std::sort(numbers.begin(), numbers.end());
        if (back < 1 || int(numbers.size()) < back) return nullptr;
        CComPtr<PmdSimulation::IPmdSimulation> control;
        PmdSimulation::get_simulation(
            (prefix + quor::com::to_utf16(std::to_string(numbers[numbers.size() - back]))).c_str(), &control);
        return control;
    }
    // The numbers n of the running objects named `prefix` followed by n.
    static std::vector<unsigned long> PublishedNumbers(const std::u16string& prefix) {
        std::vector<unsigned long> numbers;
        CComPtr<IRunningObjectTable> table;
        CComPtr<IEnumMoniker> running;
        CComPtr<IBindCtx> context;
        if (FAILED(GetRunningObjectTable(0, &table)) || FAILED(table->EnumRunning(&running)) ||
            FAILED(CreateBindCtx(0, &context)))
            return numbers;
        for (CComPtr<IMoniker> name; running->Next(1, &name.p, nullptr) == S_OK; name = nullptr) {
            LPOLESTR text = nullptr;
            if (FAILED(name->GetDisplayName(context, nullptr, &text)) || !text) continue;
            const std::u16string shown(text);
            CoTaskMemFree(text);
            if (shown.size() <= prefix.size() || shown.compare(0, prefix.size(), prefix) != 0) continue;
            const std::u16string digits = shown.substr(prefix.size());
            if (digits.size() > 9 ||
                !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
                continue;
            numbers.push_back(std::stoul(quor::com::to_utf8(digits)));
        }
        return numbers;
    }
    // Until the module's events have all been delivered.
    void Settle() {
        ASSERT_TRUE(module_);
        ASSERT_EQ(module_->WaitForEvents(5000), S_OK);
    }
    HRESULT InitReady(const char* options = "SIMULATE") {
        const HRESULT hr = Init(options);
        Settle();
        return hr;
    }
    static std::vector<std::string> Log(PmdSimulation::IPmdSimulation* control) {
        return PmdSimulation::log_lines(control);
    }
    static bool Logged(PmdSimulation::IPmdSimulation* control, const std::string& line) {
        for (const std::string& logged : Log(control))
            if (logged == line) return true;
        return false;
    }
    static void Fail(PmdSimulation::IPmdSimulation* control, const char16_t* operation, HRESULT code,
                     LONG times = -1) {
        ASSERT_EQ(control->FailOperation(CComBSTR(operation), code, times), S_OK);
    }
    static void Set(PmdSimulation::IPmdSimulation* control, const char16_t* name, const CComVariant& value) {
        ASSERT_EQ(control->SetValue(CComBSTR(name), value), S_OK);
    }
    // The next module controller holds its events until told.
    static void HoldFirstEvents() {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QUOR\\Simulation\\ModuleKx47"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue(u"HoldEvents", 1), ERROR_SUCCESS);
    }
    // A second instrument, at 5.6.7.8, with `sink` on its `events` until it
    // goes, initialised with its module's first events held; `module` is
    // that module's control.
    void InitSecondHeld(CComPtr<CQuellis>& other, REFIID events, IUnknown* sink, const char* options,
                        CComPtr<PmdSimulation::IPmdSimulation>& module) {
        ASSERT_EQ(CQuellis::CreateInstance(&other), S_OK);
        CComPtr<IConnectionPoint> point;
        ASSERT_EQ(other->FindConnectionPoint(events, &point), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
        HoldFirstEvents();
        BSTR text = Text(options);
        const HRESULT initialised = other->Initialize(5, 6, 7, 8, nullptr, text);
        SysFreeString(text);
        ASSERT_EQ(initialised, S_OK);
        module = ModuleAt(u"5.6.7.8");
        ASSERT_TRUE(module);
    }
    void Release() {
        ASSERT_EQ(module_->HoldEvents(VARIANT_FALSE), S_OK);
        Settle();
    }
    LONG State() {
        LONG state = -1;
        object_->get_State(&state);
        return state;
    }

    bool register_results_ = true;
    CComPtr<PmdSimulation::IPmdSimulation> module_, analysis_, parameters_;
    CComPtr<CompletionRecorder> completions_;
    DWORD completion_cookie_ = 0;
};

}  // namespace Quellis::testing
