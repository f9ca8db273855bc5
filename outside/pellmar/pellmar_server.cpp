// The PMD analysis stand-in's in-process server: the analysis object with
// its sub-interfaces, and the name class of its control objects.
#include "outside/module_kx47/simulation.h"
#include "outside/pellmar/pellmar.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/registrar.h"

namespace quor::outside::pmd {
namespace {

using namespace PellmarLib;
using quor::com::ConnectionPoints;

inline constexpr SimulationKind kAnalysisKind{"{8C47D1B2-3E65-4A09-9F1C-D2B6A5E7043F}"_guid,
                                              u"Quor.PellmarSimulation:", u"Pellmar"};
std::atomic<LONG> g_made{0};  // analysis objects made in the process

Values AnalysisDefaults() {
    const FLOAT calibration[] = {1.5f, -2.0f, 0.25f};
    return {
        {"Progress", CComVariant(LONG{60})},
        {"CalibrationResult", ArrayValue(VT_R4, calibration, 3)},
        {"ReferenceLaserWavelength", CComVariant(1550.0)},
    };
}

class Analysis : public SimulatedObject<Analysis, kAnalysisKind, g_made, IPmdAnalysis, IAnalysisData,
                                        IAnalysisResult, IQualifProcess, IQualifParam, IQualifResult,
                                        ConnectionPoints<_IPmdAnalysisEvents>> {
public:
    static constexpr CLSID clsid = CLSID_PmdAnalysis;
    static constexpr OptionalInterface kOptional[] = {
        {&IAnalysisData::iid, "AnalysisData"}, {&IAnalysisResult::iid, "AnalysisResult"},
        {&IQualifProcess::iid, "QualifProcess"}, {&IQualifParam::iid, "QualifParam"},
        {&IQualifResult::iid, "QualifResult"},
    };

    Analysis() : SimulatedObject(AnalysisDefaults()) {}

    HRESULT FinalConstruct() {
        Start([this](LONG id, LONG code) { connection_point<_IPmdAnalysisEvents>().fire_each(id, code); });
        return S_OK;
    }
    HRESULT connection_made(const IID&, DWORD) override { return EventsConnected(); }
    HRESULT connection_ended(const IID&, DWORD) override { return EventsDisconnected(); }

    HRESULT get_Progress(LONG* progress) override {
        return NumberOut(*sim_, "get_Progress", "Progress", VT_I4, progress);
    }
    HRESULT EngineeringAccess(BSTR code) override {
        return sim_->Enter("EngineeringAccess", quor::com::to_utf8(quor::com::bstr_view(code)));
    }
    HRESULT SetCalibrationData(SAFEARRAY** data) override {
        return sim_->Enter("SetCalibrationData", Args(ElementCount(data ? *data : nullptr)));
    }
    HRESULT get_CalibrationResult(SAFEARRAY** values) override {
        return ArrayOut(*sim_, "get_CalibrationResult", "CalibrationResult", values);
    }
    HRESULT SetReferenceSpectrum(SAFEARRAY** spectrum, DOUBLE minWavelength, DOUBLE wavelengthStep) override {
        return sim_->Enter("SetReferenceSpectrum",
                           Args(ElementCount(spectrum ? *spectrum : nullptr), minWavelength, wavelengthStep));
    }
    HRESULT put_ReferenceLaserWavelength(DOUBLE wavelength) override {
        return KeepValue(*sim_, "put_ReferenceLaserWavelength", "ReferenceLaserWavelength", CComVariant(wavelength),
                         Args(wavelength));
    }
    HRESULT get_ReferenceLaserWavelength(DOUBLE* wavelength) override {
        return NumberOut(*sim_, "get_ReferenceLaserWavelength", "ReferenceLaserWavelength", VT_R8, wavelength);
    }
    HRESULT put_CalibrationSourceWavelength(DOUBLE wavelength) override {
        return sim_->Enter("put_CalibrationSourceWavelength", Args(wavelength));
    }
};

const quor::com::ClassRegistration kClasses[] = {
    {.clsid = CLSID_PmdAnalysis,
     .description = "PMD analysis (simulated)",
     .prog_id = "Pellmar.PmdAnalysis.1",
     .version_independent_prog_id = "Pellmar.PmdAnalysis",
     .threading_model = quor::com::ThreadingModel::both},
    {.clsid = kAnalysisKind.name_class,
     .description = "Name of a simulated PMD analysis's controls",
     .prog_id = "Quor.PellmarSimulation.1",
     .version_independent_prog_id = "Quor.PellmarSimulation",
     .threading_model = quor::com::ThreadingModel::both},
};

}  // namespace
}  // namespace quor::outside::pmd

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    using namespace quor::outside::pmd;
    return quor::com::GetClassObjectOf<Analysis, SimulationName<kAnalysisKind>>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::pmd::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::pmd::kClasses); }
