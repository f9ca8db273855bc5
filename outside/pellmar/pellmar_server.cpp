// The PMD analysis stand-in's in-process server: the analysis object with
// its sub-interfaces, and the name class of its control objects.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "outside/module_kx47/simulation.h"
#include "outside/pellmar/pellmar.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/registrar.h"

namespace quor::outside::pmd {
namespace {

using namespace PellmarLib;
using quor::com::ConnectionPoints;

// The kind is a template argument of both Analysis and SimulationName, and its name_class is
// registered in kClasses. Changing the GUID here therefore changes the served and the registered
// name class together.
inline constexpr SimulationKind kAnalysisKind{"{8C47D1B2-3E65-4A09-9F1C-D2B6A5E7043F}"_guid,
                                              u"Quor.PellmarSimulation:", u"Pellmar"};
std::atomic<LONG> g_made{0};  // analysis objects made in the process

// The envelope the analysis answers by default: a Gaussian of `count`
// points whose width is the PMD delay.
CComVariant GaussianEnvelope(std::size_t count, double start, double step, double width) {
    // The width divides each position, so it must not be zero.
    std::vector<DOUBLE> points(count);
    for (std::size_t i = 0; i < count; ++i) {
        // x is the position measured in widths, which puts the peak of 1 at position 0 and about
        // 0.61 one width away. With the defaults the first point has x = -2 / 0.35 = -5.71 and a
        // value near 8e-8, so the curve starts practically at zero.
        const double x = (start + step * static_cast<double>(i)) / width;
        points[i] = std::exp(-0.5 * x * x);
    }
    return ArrayValue(VT_R8, points.data(), static_cast<ULONG>(count));
}

// The names here are the keys that the getters of Analysis look up, so renaming one means changing
// its getter too. Types matter as well: entries read through lVal have to hold a LONG, while
// entries read through DoubleOf may hold anything that converts to a double.
Values AnalysisDefaults() {
    const FLOAT calibration[] = {1.5f, -2.0f, 0.25f};
    const LONG peaks[] = {12, 345, 678};
    // 1024 points have 1023 gaps between them, so a step of 4.0 / 1023 puts the last point at -2 +
    // 1023 * step = 2. Dividing by 1024 would end the curve short of 2. A change to the count of
    // 1024 below has to be matched here.
    constexpr double kPmd = 0.35, kStart = -2.0, kStep = 4.0 / 1023;
    return {
        {"Progress", CComVariant(LONG{60})},
        {"CalibrationResult", ArrayValue(VT_R4, calibration, 3)},
        {"ReferenceLaserWavelength", CComVariant(1550.0)},
        // A computation or test runs for "AnalysisTime" ms and ends with
        // "AnalysisResult"; then the getters answer these.
        {"AnalysisTime", CComVariant(LONG{0})},
        {"AnalysisResult", CComVariant(LONG{0})},
        {"Pmd", CComVariant(kPmd)},
        {"EnvelopeStart", CComVariant(kStart)},
        {"EnvelopeStep", CComVariant(kStep)},
        {"Envelope", GaussianEnvelope(1024, kStart, kStep, kPmd)},
        {"WaveCenter", CComVariant(1550.0)},
        {"WaveMin", CComVariant(1530.0)},
        {"WaveMax", CComVariant(1570.0)},
        {"PeakMagnitude", CComVariant(0.875)},
        {"GaussianFactor", CComVariant(0.96)},
        {"AveragingCount", CComVariant(LONG{4})},
        {"Peaks", ArrayValue(VT_I4, peaks, 3)},
        {"PeaksResult", CComVariant(LONG{0})},
        {"MinDelay", CComVariant(-1.5)},
        {"MaxDelay", CComVariant(1.5)},
        {"OpticalRangeResult", CComVariant(LONG{0})},
        {"Modulation", CComVariant(0.8)},
        {"ModulationResult", CComVariant(LONG{0})},
        {"Fluctuation", CComVariant(0.05)},
        {"FluctuationResult", CComVariant(LONG{0})},
        {"MeanBaseline", CComVariant(0.02)},
        {"BaselineResult", CComVariant(LONG{0})},
        {"MeanSpeed", CComVariant(10.0)},
        {"StanDevSpeed", CComVariant(0.1)},
        {"MeanSpeedResult", CComVariant(LONG{0})},
        {"StanDevSpeedResult", CComVariant(LONG{0})},
        {"MinMaxDevSpeed", CComVariant(0.3)},
        {"MinMaxDevSpeedResult", CComVariant(LONG{0})},
    };
}

// Converts instead of reading dblVal directly, so an integer or a numeric string kept under a name
// still reads as a number. A value that does not convert becomes 0.0, and the caller gets no error
// for it.
DOUBLE DoubleOf(const CComVariant& value) {
    CComVariant converted;
    return SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_R8)) ? converted.dblVal : 0.0;
}

// One object carries the main interface, its five sub-interfaces and the event source, so all of
// them work on the same sim_. Setters hand their arguments to sim_->Enter under the operation's
// name and return its result; getters read named values that start as AnalysisDefaults. Inputs do
// not shape the results: apart from the reference laser wavelength, no setter here stores a value
// that a getter reads.
class Analysis : public SimulatedObject<Analysis, kAnalysisKind, g_made, IPmdAnalysis, IAnalysisData,
                                        IAnalysisResult, IQualifProcess, IQualifParam, IQualifResult,
                                        ConnectionPoints<_IPmdAnalysisEvents>> {
public:
    static constexpr CLSID clsid = CLSID_PmdAnalysis;
    // Pairs the iid of each sub-interface with a name. IPmdAnalysis is not listed, so it does not
    // count as optional.
    static constexpr OptionalInterface kOptional[] = {
        {&IAnalysisData::iid, "AnalysisData"}, {&IAnalysisResult::iid, "AnalysisResult"},
        {&IQualifProcess::iid, "QualifProcess"}, {&IQualifParam::iid, "QualifParam"},
        {&IQualifResult::iid, "QualifResult"},
    };

    // The table is built anew for each object, so no two objects start from a shared set of
    // values.
    Analysis() : SimulatedObject(AnalysisDefaults()) {}

    // Connects the simulation to the event source: what it reports as id and code is fired to the
    // connected sinks. The callback holds a plain this and no reference, so it must not run once
    // the object is gone.
    HRESULT FinalConstruct() {
        Start([this](LONG id, LONG code) { connection_point<_IPmdAnalysisEvents>().fire_each(id, code); });
        return S_OK;
    }
    // Both arguments can be ignored because the object has a single event interface; a second one
    // would need the IID to tell them apart.
    HRESULT connection_made(const IID&, DWORD) override { return EventsConnected(); }
    HRESULT connection_ended(const IID&, DWORD) override { return EventsDisconnected(); }

    HRESULT get_Progress(LONG* progress) override { return ProgressOut(*sim_, progress); }
    HRESULT EngineeringAccess(BSTR code) override {
        return sim_->Enter("EngineeringAccess", quor::com::to_utf8(quor::com::bstr_view(code)));
    }
    HRESULT SetCalibrationData(SAFEARRAY** data) override {
        // Either level of the pointer may be null; a null outer pointer is counted as a null array
        // and not dereferenced. The element count is passed on, not the contents.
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
        // Uses the same key as the getter below, which answers the default 1550.0 until a value is
        // put here.
        return KeepValue(*sim_, "put_ReferenceLaserWavelength", "ReferenceLaserWavelength", CComVariant(wavelength),
                         Args(wavelength));
    }
    HRESULT get_ReferenceLaserWavelength(DOUBLE* wavelength) override {
        return NumberOut(*sim_, "get_ReferenceLaserWavelength", "ReferenceLaserWavelength", VT_R8, wavelength);
    }
    HRESULT put_CalibrationSourceWavelength(DOUBLE wavelength) override {
        // Unlike the reference laser wavelength this value goes to Enter alone, as the interface
        // has no getter for it.
        return sim_->Enter("put_CalibrationSourceWavelength", Args(wavelength));
    }

    // ---- computations: they end with event 1 after "AnalysisTime" ms

    HRESULT Compute() override { return Begin("Compute", {}); }
    // The process number is passed to Enter but selects nothing: each test takes the same time and
    // ends with the same result code as Compute. A client waiting on event 1 cannot tell from the
    // event which of the two has ended.
    HRESULT ExecuteQualificationTest(LONG process) override {
        return Begin("ExecuteQualificationTest", Args(process));
    }
    // Calibration and the reference laser call Enter directly and not Begin, so they post no
    // completion event. The caller can go on as soon as they return.
    HRESULT ExecuteCalibration() override { return sim_->Enter("ExecuteCalibration"); }
    HRESULT ExecuteRefLaser() override { return sim_->Enter("ExecuteRefLaser"); }

    // ---- IAnalysisData: logged with their arguments (an array as its count)

    HRESULT put_AnalysisMode(LONG mode) override { return sim_->Enter("put_AnalysisMode", Args(mode)); }
    HRESULT SetData(SAFEARRAY** data) override {
        return sim_->Enter("SetData", Args(ElementCount(data ? *data : nullptr)));
    }
    HRESULT SetElectricalData(DOUBLE slope1, DOUBLE y01, DOUBLE slope2, DOUBLE y02, LONG speed) override {
        return sim_->Enter("SetElectricalData", Args(slope1, y01, slope2, y02, speed));
    }
    HRESULT put_UserCouplingMode(LONG dutType) override {
        return sim_->Enter("put_UserCouplingMode", Args(dutType));
    }
    HRESULT put_UserWavelengthBand(LONG band) override {
        return sim_->Enter("put_UserWavelengthBand", Args(band));
    }
    HRESULT SetHeNeParam(LONG frequency) override { return sim_->Enter("SetHeNeParam", Args(frequency)); }
    HRESULT SetVcselParam(LONG numerator, LONG denominator) override {
        return sim_->Enter("SetVcselParam", Args(numerator, denominator));
    }
    HRESULT SetOffsetNullingValues(FLOAT offset1, FLOAT offset2) override {
        return sim_->Enter("SetOffsetNullingValues", Args(offset1, offset2));
    }

    // ---- IQualifParam

    HRESULT SetOpticalCourseAndPeakAmplitudeParam(DOUBLE minPosition, DOUBLE maxPosition,
                                                  DOUBLE maxAmplitude) override {
        return sim_->Enter("SetOpticalCourseAndPeakAmplitudeParam", Args(minPosition, maxPosition, maxAmplitude));
    }
    HRESULT SetInterferenceFringeAmpParam(DOUBLE modulationRatio, DOUBLE fluctuationRatio) override {
        return sim_->Enter("SetInterferenceFringeAmpParam", Args(modulationRatio, fluctuationRatio));
    }
    HRESULT SetBaselineParam(DOUBLE source) override { return sim_->Enter("SetBaselineParam", Args(source)); }
    HRESULT SetSpeedTestParam(DOUBLE mean, DOUBLE standDev, DOUBLE meanTolerance, DOUBLE minMaxDeviation) override {
        return sim_->Enter("SetSpeedTestParam", Args(mean, standDev, meanTolerance, minMaxDeviation));
    }

    // ---- IAnalysisResult

    HRESULT get_Pmd(DOUBLE* delay) override { return Doubles("get_Pmd", {{delay, "Pmd"}}); }
    HRESULT PmdEnvelop(DOUBLE* abscissStart, DOUBLE* abscissInc, SAFEARRAY** data) override {
        // This curve, RefEnvelop and SpeedCurve all answer the one "Envelope" array; they differ
        // in the operation name, which lets each be told apart.
        return Curve("PmdEnvelop", "Envelope", abscissStart, abscissInc, data);
    }
    HRESULT RefEnvelop(DOUBLE* abscissStart, DOUBLE* abscissInc, SAFEARRAY** data) override {
        return Curve("RefEnvelop", "Envelope", abscissStart, abscissInc, data);
    }
    HRESULT SpeedCurve(DOUBLE* abscissStart, DOUBLE* abscissInc, SAFEARRAY** data) override {
        return Curve("SpeedCurve", "Envelope", abscissStart, abscissInc, data);
    }
    HRESULT SignalWavlength(DOUBLE* center, DOUBLE* minimum, DOUBLE* maximum) override {
        return Doubles("SignalWavlength", {{center, "WaveCenter"}, {minimum, "WaveMin"}, {maximum, "WaveMax"}});
    }
    HRESULT get_PeakMagnetude(DOUBLE* magnitude) override {
        return Doubles("get_PeakMagnetude", {{magnitude, "PeakMagnitude"}});
    }
    HRESULT get_GaussianComplianceFactor(DOUBLE* factor) override {
        return Doubles("get_GaussianComplianceFactor", {{factor, "GaussianFactor"}});
    }
    HRESULT get_NbAveragingCount(LONG* count) override {
        return NumberOut(*sim_, "get_NbAveragingCount", "AveragingCount", VT_I4, count);
    }

    // ---- IQualifResult

    HRESULT GetMPIDPeaks(SAFEARRAY** peaks, LONG* result) override {
        // ArrayOut is given peaks but not result, so result is tested here, before an array is
        // made that the caller would then have to free.
        if (!result) return E_POINTER;
        const HRESULT read = ArrayOut(*sim_, "GetMPIDPeaks", "Peaks", peaks);
        // The result code is written once the array has been handed out; on failure the caller's
        // variable keeps its old value.
        if (SUCCEEDED(read)) *result = sim_->Value("PeaksResult").lVal;
        return read;
    }
    HRESULT GetOpticalRange(DOUBLE* minimum, DOUBLE* maximum, LONG* result) override {
        return Doubles("GetOpticalRange", {{minimum, "MinDelay"}, {maximum, "MaxDelay"}},
                       {{result, "OpticalRangeResult"}});
    }
    HRESULT GetModulationRatio(DOUBLE* ratio, LONG* result) override {
        return Doubles("GetModulationRatio", {{ratio, "Modulation"}}, {{result, "ModulationResult"}});
    }
    HRESULT GetMagnitudeVariation(DOUBLE* variation, LONG* result) override {
        return Doubles("GetMagnitudeVariation", {{variation, "Fluctuation"}}, {{result, "FluctuationResult"}});
    }
    HRESULT GetBaselineQualityResult(DOUBLE* mean, LONG* result) override {
        return Doubles("GetBaselineQualityResult", {{mean, "MeanBaseline"}}, {{result, "BaselineResult"}});
    }
    HRESULT GetQuickFluctuationSpeedResult(DOUBLE* mean, DOUBLE* standDev, LONG* rMean, LONG* rStandDev) override {
        // The doubles and the result codes travel in two lists because they are read differently.
        // Each pointer stands beside its key, so the order within a list has no effect on which
        // value goes where.
        return Doubles("GetQuickFluctuationSpeedResult", {{mean, "MeanSpeed"}, {standDev, "StanDevSpeed"}},
                       {{rMean, "MeanSpeedResult"}, {rStandDev, "StanDevSpeedResult"}});
    }
    HRESULT GetSlowFluctuationSpeedResult(DOUBLE* deviation, LONG* result) override {
        return Doubles("GetSlowFluctuationSpeedResult", {{deviation, "MinMaxDevSpeed"}},
                       {{result, "MinMaxDevSpeedResult"}});
    }

private:
    // Pairs a caller's pointer with the key of the value to store there. It owns neither, and the
    // lists built from it last just for the call to Doubles.
    template <class T>
    struct Out {
        T* to;
        const char* name;
    };

    // Enters the operation and, if that succeeds, schedules event 1. Time and result code are both
    // read now, so changing "AnalysisTime" or "AnalysisResult" later does not alter a run already
    // begun.
    HRESULT Begin(const char* operation, const std::string& arguments) {
        Simulation::CallScope scope;
        const HRESULT entered = sim_->Enter(operation, arguments);
        // A refused start posts nothing, so a client that got a failure must not wait for the
        // event.
        if (FAILED(entered)) return entered;
        const LONG time = sim_->Value("AnalysisTime").lVal;
        // A negative time counts as none: -5 becomes 0 ms, while 250 stays 250 ms.
        sim_->PostAfter(DISPID_AnalysisCompleted, sim_->Value("AnalysisResult").lVal,
                        std::chrono::milliseconds(std::max<LONG>(time, 0)));
        return entered;
    }
    // A logged getter of doubles and 32-bit values.
    HRESULT Doubles(const char* operation, std::initializer_list<Out<DOUBLE>> doubles,
                    std::initializer_list<Out<LONG>> longs = {}) {
        // All pointers are tested before Enter and before the first write. A call with one null
        // pointer therefore changes none of the other outputs and is not entered as an operation.
        for (const auto& out : doubles)
            if (!out.to) return E_POINTER;
        for (const auto& out : longs)
            if (!out.to) return E_POINTER;
        const HRESULT entered = sim_->Enter(operation);
        // On a failure from Enter the outputs stay as the caller left them.
        if (FAILED(entered)) return entered;
        for (const auto& out : doubles) *out.to = DoubleOf(sim_->Value(out.name));
        // lVal is read without conversion, so these values have to be kept as 32-bit integers.
        for (const auto& out : longs) *out.to = sim_->Value(out.name).lVal;
        return entered;
    }
    // The name selects the array alone; start and step come from "EnvelopeStart" and
    // "EnvelopeStep" for every curve. They are written after the array has been read, so a failure
    // leaves them untouched.
    HRESULT Curve(const char* operation, const char* name, DOUBLE* start, DOUBLE* step, SAFEARRAY** data) {
        if (!start || !step || !data) return E_POINTER;
        const HRESULT read = ArrayOut(*sim_, operation, name, data);
        if (FAILED(read)) return read;
        *start = DoubleOf(sim_->Value("EnvelopeStart"));
        *step = DoubleOf(sim_->Value("EnvelopeStep"));
        return read;
    }
};

// Registration and removal both work from this table. Its two class ids have to match the classes
// that DllGetClassObject serves, or a registered class could not be created.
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
    // Analysis answers for its own clsid and SimulationName for the kind's name class; a new class
    // needs an entry both here and in kClasses.
    return quor::com::GetClassObjectOf<Analysis, SimulationName<kAnalysisKind>>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::pmd::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::pmd::kClasses); }
