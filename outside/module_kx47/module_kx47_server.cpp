// The PMD module controller stand-in's in-process server: both controller
// classes simulate the module (the log says which class was made), and the
// name class of their control objects.
#include <string>

#include "outside/module_kx47/module_kx47.h"
#include "outside/module_kx47/simulation.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/registrar.h"

namespace quor::outside::pmd {
namespace {

using namespace ModuleKx47;
using quor::com::ComObject;
using quor::com::ConnectionPoints;

inline constexpr SimulationKind kModuleKind{"{5E9A0C3D-7B21-4F86-A4D9-0C6E2B7F1A38}"_guid,
                                            u"Quor.ModuleKx47Simulation:", u"ModuleKx47"};
std::atomic<LONG> g_made{0};  // controllers made in the process

Values ModuleDefaults() {
    const FLOAT calibration[] = {1.0f, 2.0f, 3.0f};
    const USHORT offsets[] = {512, 498};
    return {
        {"SerialNumber", CComVariant("PMD-0001")},
        {"Identifier", CComVariant("KX47-PMD")},
        {"DSPVersion", CComVariant("DSP 2.04")},
        {"CalibrationData", ArrayValue(VT_R4, calibration, 3)},
        {"Offsets", ArrayValue(VT_UI2, offsets, 2)},
        {"Power", CComVariant(-12.5f)},
        {"Progress", CComVariant(LONG{40})},
        {"AutoScaleInfo", CComVariant("scale 3")},
        {"InitResult", CComVariant(LONG{0})},
        {"NullingResult", CComVariant(LONG{0})},
        {"State", CComVariant(LONG{2})},
        {"ModuleFlag", CComVariant(false)},
    };
}

struct ControllerClass {
    CLSID clsid;
    const char* name;  // as the log and the "Class" value give it
};
inline constexpr ControllerClass kModuleClass{CLSID_ModuleController, "B8F12A1E"};
inline constexpr ControllerClass kSimulatedClass{CLSID_ModuleControllerSimulation, "63894621"};

// One simulated module; the two classes differ only in their identifier.
template <const ControllerClass& Class>
class Controller
    : public SimulatedObject<Controller<Class>, kModuleKind, g_made, Sondrel::IModuleController, IModuleProcess,
                             IModuleParam, IModuleResult, IModuleEngineering,
                             ConnectionPoints<_IModuleControllerEvents>> {
public:
    static constexpr CLSID clsid = Class.clsid;
    static constexpr OptionalInterface kOptional[] = {
        {&IModuleProcess::iid, "ModuleProcess"},
        {&IModuleParam::iid, "ModuleParam"},
        {&IModuleResult::iid, "ModuleResult"},
        {&IModuleEngineering::iid, "ModuleEngineering"},
    };

    Controller() : Controller::SimulatedObject(ModuleDefaults()) {}

    HRESULT FinalConstruct() {
        sim_->Store("Class", CComVariant(Class.name));
        sim_->Enter("Create", Class.name);
        this->Start([this](LONG id, LONG code) {
            this->template connection_point<_IModuleControllerEvents>().fire_each(id, code);
        });
        return S_OK;
    }

    HRESULT connection_made(const IID&, DWORD) override { return this->EventsConnected(); }
    HRESULT connection_ended(const IID&, DWORD) override { return this->EventsDisconnected(); }

    // ---- IModuleController

    HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, VARIANT_BOOL reserve) override {
        Simulation::CallScope scope;
        const HRESULT entered = sim_->Enter("Initialize", Args(card, link, unit, slot, reserve));
        if (FAILED(entered)) return entered;
        location_ = {USHORT(card), USHORT(link), USHORT(unit), USHORT(slot)};
        const std::string place = Args(card) + "." + Args(link) + "." + Args(unit) + "." + Args(slot);
        PublishSimulation<kModuleKind>(*sim_, {kModuleKind.prefix + quor::com::to_utf16(place)});
        sim_->Post(DISPID_InitCompleted, sim_->Value("InitResult").lVal);
        return entered;
    }
    HRESULT GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) override {
        if (!card || !link || !unit || !slot) return E_POINTER;
        const HRESULT entered = sim_->Enter("GetLocation");
        if (FAILED(entered)) return entered;
        *card = location_[0];
        *link = location_[1];
        *unit = location_[2];
        *slot = location_[3];
        return entered;
    }
    HRESULT RestoreDefaultConfig() override { return sim_->Enter("RestoreDefaultConfig"); }
    HRESULT get_SerialNumber(BSTR* serial) override {
        return TextOut(*sim_, "get_SerialNumber", "SerialNumber", serial);
    }
    HRESULT get_Identifier(BSTR* identifier) override {
        return TextOut(*sim_, "get_Identifier", "Identifier", identifier);
    }
    HRESULT get_State(LONG* state) override { return NumberOut(*sim_, "get_State", "State", VT_I4, state); }
    HRESULT PrepareForRemoval() override { return sim_->Enter("PrepareForRemoval"); }
    HRESULT get_ModuleFlag(VARIANT_BOOL* flag) override {
        return NumberOut(*sim_, "get_ModuleFlag", "ModuleFlag", VT_BOOL, flag);
    }
    HRESULT put_ModuleFlag(LONG flag) override {
        return KeepValue(*sim_, "put_ModuleFlag", "ModuleFlag", CComVariant(flag != 0), Args(flag));
    }
    HRESULT get_DSPVersions(BSTR* versions) override {
        return TextOut(*sim_, "get_DSPVersions", "DSPVersion", versions);
    }

    // ---- IModuleProcess

    HRESULT get_Progress(LONG* progress) override {
        return NumberOut(*sim_, "get_Progress", "Progress", VT_I4, progress);
    }
    HRESULT get_PowerValue(FLOAT* power) override {
        return NumberOut(*sim_, "get_PowerValue", "Power", VT_R4, power);
    }
    HRESULT put_PowerMode(VARIANT_BOOL on) override { return sim_->Enter("put_PowerMode", Args(on)); }
    HRESULT ExecuteOffsetNulling() override {
        Simulation::CallScope scope;
        const HRESULT entered = sim_->Enter("ExecuteOffsetNulling");
        if (SUCCEEDED(entered)) sim_->Post(DISPID_SettingCompleted, sim_->Value("NullingResult").lVal);
        return entered;
    }

    // ---- IModuleParam

    HRESULT get_CalibrationData(SAFEARRAY** data) override {
        return ArrayOut(*sim_, "get_CalibrationData", "CalibrationData", data);
    }
    HRESULT get_Offsets(SAFEARRAY** offsets) override { return ArrayOut(*sim_, "get_Offsets", "Offsets", offsets); }
    HRESULT SetOffsets(SAFEARRAY* offsets) override {
        CComVariant value;
        if (offsets && SUCCEEDED(SafeArrayCopy(offsets, &value.parray))) value.vt = VT_ARRAY | VT_UI2;
        return KeepValue(*sim_, "SetOffsets", "Offsets", value, Args(ElementCount(offsets)));
    }
    HRESULT EngineeringAccess(BSTR code) override {
        return sim_->Enter("EngineeringAccess", quor::com::to_utf8(quor::com::bstr_view(code)));
    }
    HRESULT put_SaveRawData(BOOL save) override { return sim_->Enter("put_SaveRawData", Args(save)); }

    // ---- IModuleEngineering

    HRESULT put_AutoScale(BOOL on) override { return sim_->Enter("put_AutoScale", Args(on)); }
    HRESULT put_ScaleIndex(LONG index) override { return sim_->Enter("put_ScaleIndex", Args(index)); }
    HRESULT WriteCalibrationToFlash(SAFEARRAY** values) override {
        SAFEARRAY* array = values ? *values : nullptr;
        CComVariant value;
        if (array && SUCCEEDED(SafeArrayCopy(array, &value.parray))) value.vt = VT_ARRAY | VT_R4;
        return KeepValue(*sim_, "WriteCalibrationToFlash", "Flash", value, Args(ElementCount(array)));
    }
    HRESULT get_AutoScaleInfo(BSTR* info) override {
        return TextOut(*sim_, "get_AutoScaleInfo", "AutoScaleInfo", info);
    }
    HRESULT CloseLaser() override { return sim_->Enter("CloseLaser"); }

private:
    using Controller::SimulatedObject::sim_;
    std::array<USHORT, 4> location_{};
};

using ModuleName = SimulationName<kModuleKind>;

const quor::com::ClassRegistration kClasses[] = {
    {.clsid = CLSID_ModuleController,
     .description = "PMD module controller Kx47 (simulated)",
     .prog_id = "ModuleKx47.ModuleController.1",
     .version_independent_prog_id = "ModuleKx47.ModuleController",
     .threading_model = quor::com::ThreadingModel::both},
    {.clsid = CLSID_ModuleControllerSimulation,
     .description = "PMD module controller Kx47, simulated module",
     .prog_id = "ModuleKx47.ModuleControllerSimulation.1",
     .version_independent_prog_id = "ModuleKx47.ModuleControllerSimulation",
     .threading_model = quor::com::ThreadingModel::both},
    {.clsid = kModuleKind.name_class,
     .description = "Name of a simulated PMD module's controls",
     .prog_id = "Quor.ModuleKx47Simulation.1",
     .version_independent_prog_id = "Quor.ModuleKx47Simulation",
     .threading_model = quor::com::ThreadingModel::both},
};

}  // namespace
}  // namespace quor::outside::pmd

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    using namespace quor::outside::pmd;
    return quor::com::GetClassObjectOf<Controller<kModuleClass>, Controller<kSimulatedClass>, ModuleName>(
        clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::pmd::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::pmd::kClasses); }
