// The PMD results library stand-in's in-process server: the inspection,
// the module information and the parameters, each keeping its values in its
// simulation and its own record in a settings stream, and the name class of
// their control objects.
#include <atomic>

#include "outside/results_kx47/results_kx47.h"
#include "outside/results_kx47/value_record.h"
#include "platform/com/class_factory.h"
#include "platform/com/datetime.h"
#include "platform/com/registrar.h"
#include "platform/win/clock.h"

namespace quor::outside::pmd {
namespace {

using namespace RESULTSKX47Lib;

inline constexpr SimulationKind kResultsKind{"{A61F3E07-5C92-4B8D-B0E4-7D28C9F15A63}"_guid,
                                             u"Quor.ResultKx47Simulation:", u"ResultKx47"};
std::atomic<LONG> g_made{0};  // results objects made in the process
constexpr char kForcedModified[] = "Modified";

DATE Now() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    DATE date = 0.0;
    SystemTimeToVariantTime(&now, &date);
    return date + now.wMilliseconds / 86400000.0;
}

// What the three objects share: their values, the time of the last change,
// and their record in a stream.
template <class T, class... Interfaces>
class ResultObject : public SimulatedObject<T, kResultsKind, g_made, Interfaces..., IPersistStreamInit> {
public:
    static constexpr OptionalInterface kOptional[] = {{&IPersistStreamInit::iid, "PersistStreamInit"}};

    HRESULT FinalConstruct() {
        this->Start();
        return S_OK;
    }

    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = T::clsid;
        return sim_->Enter("GetClassID");
    }
    HRESULT IsDirty() override {
        const HRESULT entered = sim_->Enter("IsDirty");
        return FAILED(entered) ? entered : S_OK;
    }
    HRESULT Load(IStream* stream) override {
        HRESULT result = sim_->Enter("Load");
        if (FAILED(result)) return result;
        Values values;
        result = LoadRecord(stream, values);
        if (FAILED(result)) return result;
        sim_->Replace(std::move(values));
        Changed();
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL clear_dirty) override {
        const HRESULT entered = sim_->Enter("Save", Args(clear_dirty));
        return FAILED(entered) ? entered : SaveRecord(stream, Recorded());
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        const HRESULT entered = sim_->Enter("GetSizeMax");
        if (FAILED(entered)) return entered;
        size->QuadPart = 8 + EncodeRecord(Recorded()).size();
        return S_OK;
    }
    HRESULT InitNew() override { return sim_->Enter("InitNew"); }

protected:
    ResultObject() : ResultObject::SimulatedObject(Values{}) {}

    void Changed() { changed_.store(Now()); }
    HRESULT Keep(const char* operation, const char* name, const VARIANT& value, const std::string& arguments = {}) {
        const HRESULT kept = KeepValue(*sim_, operation, name, value, arguments);
        if (SUCCEEDED(kept)) Changed();
        return kept;
    }
    HRESULT KeepText(const char* operation, const char* name, BSTR text) {
        return Keep(operation, name, CComVariant(text ? text : u""));
    }
    HRESULT KeepArray(const char* operation, const char* name, VARTYPE element, SAFEARRAY* array) {
        CComVariant value;
        if (array && SUCCEEDED(SafeArrayCopy(array, &value.parray)))
            value.vt = static_cast<VARTYPE>(VT_ARRAY | element);
        return Keep(operation, name, value, Args(ElementCount(array)));
    }

    using ResultObject::SimulatedObject::sim_;
    std::atomic<DATE> changed_{0.0};

private:
    Values Recorded() const {
        Values values = sim_->Snapshot();
        values.erase(kForcedModified);
        return values;
    }
};

class Inspection : public ResultObject<Inspection, IInspection> {
public:
    static constexpr CLSID clsid = CLSID_Inspection;
};

class ModuleInformation : public ResultObject<ModuleInformation, IModuleInformation> {
public:
    static constexpr CLSID clsid = CLSID_ModuleInformation;

    HRESULT get_SerialNumber(BSTR* serial) override {
        return TextOut(*sim_, "get_SerialNumber", "SerialNumber", serial);
    }
    HRESULT put_SerialNumber(BSTR serial) override { return KeepText("put_SerialNumber", "SerialNumber", serial); }
    HRESULT get_DSPVersions(SAFEARRAY** versions) override {
        return ArrayOut(*sim_, "get_DSPVersions", "DSPVersions", versions);
    }
    HRESULT put_DSPVersions(SAFEARRAY* versions) override {
        return KeepArray("put_DSPVersions", "DSPVersions", VT_BSTR, versions);
    }
    HRESULT get_Identifier(BSTR* identifier) override {
        return TextOut(*sim_, "get_Identifier", "Identifier", identifier);
    }
    HRESULT put_Identifier(BSTR identifier) override { return KeepText("put_Identifier", "Identifier", identifier); }
};

class Parameters : public ResultObject<Parameters, IParameters> {
public:
    static constexpr CLSID clsid = CLSID_Parameters;

    HRESULT ResetToDefault() override {
        const HRESULT entered = sim_->Enter("ResetToDefault");
        if (SUCCEEDED(entered)) {
            sim_->Replace({});
            Changed();
        }
        return entered;
    }
    HRESULT IsModifiedSince(DATE since, VARIANT_BOOL* modified) override {
        if (!modified) return E_POINTER;
        const HRESULT entered = sim_->Enter("IsModifiedSince");
        if (FAILED(entered)) return entered;
        const CComVariant forced = sim_->Value(kForcedModified);
        const bool changed = forced.vt == VT_BOOL ? forced.boolVal != VARIANT_FALSE : changed_.load() > since;
        *modified = changed ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetModuleOffsets(SAFEARRAY** offsets) override {
        return ArrayOut(*sim_, "GetModuleOffsets", "Offsets", offsets);
    }
    HRESULT SetModuleOffsets(SAFEARRAY* offsets) override {
        return KeepArray("SetModuleOffsets", "Offsets", VT_UI2, offsets);
    }
};

const quor::com::ClassRegistration kClasses[] = {
    {.clsid = CLSID_Inspection,
     .description = "PMD inspection (simulated results)",
     .prog_id = "ResultKx47.Inspection.1",
     .version_independent_prog_id = "ResultKx47.Inspection",
     .threading_model = quor::com::ThreadingModel::both},
    {.clsid = CLSID_ModuleInformation,
     .description = "PMD module information (simulated results)",
     .prog_id = "ResultKx47.ModuleInformation.1",
     .version_independent_prog_id = "ResultKx47.ModuleInformation",
     .threading_model = quor::com::ThreadingModel::both},
    {.clsid = CLSID_Parameters,
     .description = "PMD measurement parameters (simulated results)",
     .prog_id = "ResultKx47.Parameters.1",
     .version_independent_prog_id = "ResultKx47.Parameters",
     .threading_model = quor::com::ThreadingModel::both},
    {.clsid = kResultsKind.name_class,
     .description = "Name of a simulated PMD results object's controls",
     .prog_id = "Quor.ResultKx47Simulation.1",
     .version_independent_prog_id = "Quor.ResultKx47Simulation",
     .threading_model = quor::com::ThreadingModel::both},
};

}  // namespace
}  // namespace quor::outside::pmd

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    using namespace quor::outside::pmd;
    return quor::com::GetClassObjectOf<Inspection, ModuleInformation, Parameters, SimulationName<kResultsKind>>(
        clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::pmd::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::pmd::kClasses); }
