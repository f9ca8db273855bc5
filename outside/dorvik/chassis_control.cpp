// The control object of the served chassis in the shared running object
// table. It holds the chassis weakly: the chassis goes with its last
// hardware object, and the entry with it.
#include "outside/dorvik/chassis_control.h"

#include "outside/dorvik/simulation.h"
#include "platform/com/marshal.h"

namespace quor::outside::dorvik {
namespace {

using namespace std::chrono_literals;

// How long a control call waits for the service's callback.
constexpr auto kCallbackBound = 10s;

class ChassisControl : public quor::com::ComObject<ChassisControl, Dorvik::IDorvikChassisControl> {
public:
    explicit ChassisControl(std::weak_ptr<Simulation> simulation) : simulation_(std::move(simulation)) {}

    HRESULT Plug(ULONG address) override {
        return with([&](Simulation& s) { return s.replug(address); });
    }
    HRESULT Pull(ULONG address) override {
        return with([&](Simulation& s) { return s.reachable(address) ? s.pull(address) : Dorvik::kNothingThere; });
    }
    HRESULT Press(ULONG address) override {
        return with([&](Simulation& s) {
            s.press(address);
            return S_OK;
        });
    }

private:
    template <class Action>
    HRESULT with(Action action) {
        const std::shared_ptr<Simulation> simulation = simulation_.lock();
        if (!simulation) return CO_E_OBJNOTCONNECTED;
        const HRESULT done = action(*simulation);
        if (FAILED(done)) return done;
        // Returns once the service has heard of it.
        return simulation->wait_for_callbacks(kCallbackBound) ? done : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }

    std::weak_ptr<Simulation> simulation_;
};

}  // namespace

DWORD publish_chassis_control(std::weak_ptr<Simulation> simulation) {
    quor::com::share_running_object_table();
    CComPtr<ChassisControl> control;
    if (FAILED(ChassisControl::ComObject::CreateInstance(&control.p, std::move(simulation)))) return 0;
    CComPtr<IRunningObjectTable> table;
    if (FAILED(GetRunningObjectTable(0, &table))) return 0;
    DWORD cookie = 0;
    const CComPtr<IMoniker> name = Dorvik::chassis_control_name();
    if (!name || FAILED(table->Register(0, control->GetUnknown(), name, &cookie))) return 0;
    return cookie;
}

void revoke_chassis_control(DWORD cookie) {
    if (cookie == 0) return;
    CComPtr<IRunningObjectTable> table;
    if (SUCCEEDED(GetRunningObjectTable(0, &table))) table->Revoke(cookie);
}

}  // namespace quor::outside::dorvik
