// A program that ends while a stand-in's thread delivers an event: the
// stand-in's library ends its threads and waits for them before its own
// statics go, so that no sink or last release still runs while the statics
// the program made before it go.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "hardware_access/model/tests/stand_in_loader.h"
#include "outside/module_kx47/module_kx47.h"
#include "outside/sondrel/module_controller.h"
#include "platform/com/activation.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/win/tests/temp_root.h"

namespace {

using namespace std::chrono_literals;

// How far the end has come, as the stand-in's thread and the program see it.
struct EndSteps {
    std::mutex lock;
    std::condition_variable changed;
    bool delivering = false;
    bool mainEnded = false;
    bool staticsGoing = false;

    void Set(bool EndSteps::*step, bool value) {
        std::lock_guard hold(lock);
        this->*step = value;
        changed.notify_all();
    }
    bool WaitFor(bool EndSteps::*step, std::chrono::milliseconds bound) {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, bound, [&] { return this->*step; });
    }
};

// Made before anything of the stand-in's library, so gone after it: a
// delivery still under way when it goes has outlived the library's statics.
struct Witness {
    EndSteps steps;
    ~Witness() {
        std::lock_guard hold(steps.lock);
        steps.staticsGoing = true;
        steps.changed.notify_all();
        if (!steps.delivering) return;
        std::fputs("the stand-in's thread still delivers while the program's statics go\n", stderr);
        std::_Exit(1);
    }
} g_witness;

// Made once the stand-in's library has made its statics: gone before them.
struct MainEnd {
    ~MainEnd() { g_witness.steps.Set(&EndSteps::mainEnded, true); }
};

// Holds the delivery from the program's end until its statics go, at most a
// second.
class Sink : public quor::com::ComObject<Sink, ModuleKx47::_IModuleControllerEvents> {
public:
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        EndSteps& steps = g_witness.steps;
        steps.Set(&EndSteps::delivering, true);
        if (steps.WaitFor(&EndSteps::mainEnded, 10s)) steps.WaitFor(&EndSteps::staticsGoing, 1s);
        steps.Set(&EndSteps::delivering, false);
        return S_OK;
    }
};

[[noreturn]] void Fail(const char* step, HRESULT hr) {
    std::fprintf(stderr, "%s: 0x%08X\n", step, static_cast<unsigned>(hr));
    std::_Exit(2);
}

// Starts the module's initialisation, whose event the stand-in's thread
// delivers, lets everything go while the sink holds the delivery, and ends.
[[noreturn]] void EndWhileDelivering() {
    if (const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED); FAILED(hr)) Fail("CoInitializeEx", hr);
    CComPtr<Sondrel::IModuleController> module;
    CComPtr<Sink> sink;
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    HRESULT hr = CoCreateInstance(ModuleKx47::CLSID_ModuleControllerSimulation, nullptr, CLSCTX_INPROC_SERVER,
                                  Sondrel::IModuleController::iid, reinterpret_cast<void**>(&module));
    if (SUCCEEDED(hr)) hr = Sink::CreateInstance(&sink);
    if (SUCCEEDED(hr))
        hr = module->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container));
    if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(ModuleKx47::_IModuleControllerEvents::iid, &point);
    if (SUCCEEDED(hr)) hr = point->Advise(sink->GetUnknown(), &cookie);
    if (SUCCEEDED(hr)) hr = module->Initialize(0, 0, 2, 0, VARIANT_FALSE);
    if (FAILED(hr)) Fail("the module", hr);
    if (!g_witness.steps.WaitFor(&EndSteps::delivering, 10s)) Fail("no event delivered", E_ABORT);
    static MainEnd mark;
    point = nullptr;
    container = nullptr;
    module = nullptr;
    sink = nullptr;
    CoUninitialize();
    std::exit(0);
}

class SimulationEnd : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_EQ(stand_in::RegisterStandIn(QUOR_MODULE_KX47), S_OK);
    }
};

TEST_F(SimulationEnd, AProgramEndingWhileAnEventIsDeliveredWaitsForTheStandInsThread) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps this root and makes the stand-in's statics
    EXPECT_EXIT(EndWhileDelivering(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
