// The PMD module controller stand-in's in-process server: both controller
// classes simulate the module (the log says which class was made), and the
// name class of their control objects.
#include <algorithm>
#include <cstdint>
#include <cstring>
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
// One counter for both controller classes, since both instantiations take this same variable as
// their template argument.
std::atomic<LONG> g_made{0};  // controllers made in the process

// The stored type matters as much as the value: many readers below take `lVal` without converting,
// so whole numbers must be LONG, and the scan information record tells floats from integers by
// VT_R4.
Values ModuleDefaults() {
    const FLOAT calibration[] = {1.0f, 2.0f, 3.0f};
    const USHORT offsets[] = {512, 498};
    return {
        {"SerialNumber", CComVariant("PMD-0001")},
        {"Identifier", CComVariant("5123")},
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
        // The scans: how long an acquisition takes, its end code, its
        // samples, and the fields of the scan information record.
        {"AcquisitionTime", CComVariant(LONG{0})},
        {"AcquisitionResult", CComVariant(LONG{0})},
        {"SampleCount", CComVariant(LONG{65536})},
        {"HeNeFrequency", CComVariant(LONG{7})},
        {"AnalogScale1", CComVariant(LONG{200})},
        {"AnalogScale2", CComVariant(LONG{100})},
        {"Slope1", CComVariant(1.25f)},
        {"Y01", CComVariant(-0.5f)},
        {"Slope2", CComVariant(1.5f)},
        {"Y02", CComVariant(0.25f)},
        {"Speed", CComVariant(LONG{1000})},
        {"PowerLevel", CComVariant(-10.5f)},
        {"VcselNum", CComVariant(LONG{3})},
        {"VcselDen", CComVariant(LONG{4})},
    };
}

// The scan information record's fields: offset, width, name; a 4-byte field
// named as a float value is written as a float, else as an integer.
struct ScanInfoField {
    int offset;
    int width;
    const char* name;
};
// Bytes 0, 2 to 6 and 25 to 29 belong to no field and stay zero. The writing loop does not check
// bounds, so offset plus width of a new field must stay within kScanInfoBytes.
constexpr ScanInfoField kScanInfoFields[] = {
    {1, 1, "HeNeFrequency"}, {7, 1, "AnalogScale1"}, {8, 1, "AnalogScale2"}, {9, 4, "Slope1"},
    {13, 4, "Y01"},          {17, 4, "Slope2"},      {21, 4, "Y02"},          {30, 4, "Speed"},
    {34, 4, "PowerLevel"},   {38, 1, "VcselNum"},    {39, 1, "VcselDen"},
};
// The last field ends here: offset 39 plus width 1.
constexpr ULONG kScanInfoBytes = 40;

std::vector<BYTE> ScanInfoBytes(Simulation& sim) {
    std::vector<BYTE> bytes(kScanInfoBytes, 0);
    for (const ScanInfoField& field : kScanInfoFields) {
        const CComVariant value = sim.Value(field.name);
        std::uint32_t bits = 0;
        // A float's bits are copied, not its value converted: 1.25f is 0x3FA00000, so "Slope1"
        // puts 00 00 A0 3F at offsets 9 to 12.
        if (value.vt == VT_R4)
            std::memcpy(&bits, &value.fltVal, 4);
        else
            bits = static_cast<std::uint32_t>(value.lVal);
        // Writes the lowest byte first: a "Speed" of 1000 (0x3E8) becomes E8 03 00 00 at offset
        // 30. A one-byte field keeps only the low eight bits, so 200 fits but 300 would be stored
        // as 44.
        for (int i = 0; i < field.width; ++i) bytes[field.offset + i] = static_cast<BYTE>(bits >> (8 * i));
    }
    return bytes;
}

// The default samples: a fixed pattern of 16-bit values.
std::vector<USHORT> DefaultSamples(LONG count) {
    // A negative count gives no samples instead of a huge size.
    std::vector<USHORT> samples(static_cast<std::size_t>(std::max<LONG>(count, 0)));
    // The value depends on the index alone, so a test can compute what to expect: samples 0, 1 and
    // 2 are 62, 2593 and 5125. The cast keeps the low 16 bits.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<USHORT>((i * 40503u + 1000u) >> 4);
    return samples;
}

// Converts instead of reading one union member, so a value set as a float, an integer or numeric
// text works alike; what cannot be converted counts as 0.0.
DOUBLE DoubleOf(const CComVariant& value) {
    CComVariant converted;
    return SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_R8)) ? converted.dblVal : 0.0;
}

struct ControllerClass {
    CLSID clsid;
    const char* name;  // as the log and the "Class" value give it
};
// These objects are template arguments by reference, so each one makes a separate Controller class
// with its own identifier.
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
    // Arrays handed out by AcquisitionData die with the controller, so a client must not use them
    // after its last release.
    ~Controller() { FreeHandedArrays(); }

    HRESULT FinalConstruct() {
        sim_->Store("Class", CComVariant(Class.name));
        sim_->Enter("Create", Class.name);
        // The end of the posted work: Initialize, ExecuteOffsetNulling and Scan post an event's
        // DISPID with a result code, and this function fires that pair to the connected event
        // sinks.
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
        // The pattern of the methods here: a failure from Enter ends the call before state changes
        // or an event is posted, and the code from Enter, not a plain S_OK, is what a successful
        // call returns.
        if (FAILED(entered)) return entered;
        // Kept unsigned because GetLocation hands out USHORT: a card of -1 comes back as 65535.
        // The name below is built from the signed arguments instead.
        location_ = {USHORT(card), USHORT(link), USHORT(unit), USHORT(slot)};
        const std::string place = Args(card) + "." + Args(link) + "." + Args(unit) + "." + Args(slot);
        // The published name is the kind's prefix followed by card, link, unit and slot joined by
        // dots, so it exists only once a client has initialised the controller.
        PublishSimulation<kModuleKind>(*sim_, {kModuleKind.prefix + quor::com::to_utf16(place)});
        // "InitResult" is read now, so a test must set it before the client calls Initialize. A
        // failing code here still leaves the call itself successful; the client learns of it from
        // the event.
        sim_->Post(DISPID_InitCompleted, sim_->Value("InitResult").lVal);
        return entered;
    }
    HRESULT GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) override {
        // Checked before Enter, so a call with a null pointer is turned down without being entered
        // in the simulation. Before Initialize the four numbers are zero.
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
        // The kept value is only true or false, while the call's argument text is made from the
        // number as given: a flag of 5 is kept as true.
        return KeepValue(*sim_, "put_ModuleFlag", "ModuleFlag", CComVariant(flag != 0), Args(flag));
    }
    HRESULT get_DSPVersions(BSTR* versions) override {
        return TextOut(*sim_, "get_DSPVersions", "DSPVersion", versions);
    }

    // ---- IModuleProcess

    HRESULT get_Progress(LONG* progress) override { return ProgressOut(*sim_, progress); }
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

    HRESULT put_ScanMode(LONG mode) override {
        // Kept for a test to look at; Scan and the result methods below do not read it, so the
        // mode changes neither the samples nor the end code.
        return KeepValue(*sim_, "put_ScanMode", "ScanMode", CComVariant(mode), Args(mode));
    }
    // The acquisition runs for "AcquisitionTime" ms, then ends with
    // "AcquisitionResult"; the arrays handed out for the last one go.
    HRESULT Scan() override {
        Simulation::CallScope scope;
        const HRESULT entered = sim_->Enter("Scan");
        if (FAILED(entered)) return entered;
        // Done only after Enter has accepted the scan, so a refused one leaves the earlier arrays
        // valid. From here on, pointers from AcquisitionData are dead, even before the new
        // acquisition ends.
        FreeHandedArrays();
        const LONG time = sim_->Value("AcquisitionTime").lVal;
        // The end code and the time are both read at the start, so changing them while the scan
        // runs has no effect on it. A negative time counts as 0; a time of 250 posts event 2 after
        // 250 ms.
        sim_->PostAfter(DISPID_AcquisitionCompleted, sim_->Value("AcquisitionResult").lVal,
                        std::chrono::milliseconds(std::max<LONG>(time, 0)));
        return entered;
    }

    // ---- IModuleParam

    HRESULT put_MotorSpeed(LONG speed) override { return sim_->Enter("put_MotorSpeed", Args(speed)); }
    HRESULT put_PLLNum(LONG numerator) override { return sim_->Enter("put_PLLNum", Args(numerator)); }
    HRESULT put_PLLDen(LONG denominator) override { return sim_->Enter("put_PLLDen", Args(denominator)); }
    HRESULT put_HighestSamplingFrequency(VARIANT_BOOL highest) override {
        return sim_->Enter("put_HighestSamplingFrequency", Args(highest));
    }

    HRESULT get_CalibrationData(SAFEARRAY** data) override {
        return ArrayOut(*sim_, "get_CalibrationData", "CalibrationData", data);
    }
    HRESULT get_Offsets(SAFEARRAY** offsets) override { return ArrayOut(*sim_, "get_Offsets", "Offsets", offsets); }
    HRESULT SetOffsets(SAFEARRAY* offsets) override {
        CComVariant value;
        // The caller keeps its array and a copy is stored. The type is set only once the copy
        // exists, because from then on the variant owns and frees it; with a null array or a
        // failed copy the value stays empty. The element type is not checked, so the array must
        // hold USHORT values.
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
        // Both the pointer and the array it points to may be null. The caller's array is only
        // read, and the copy is kept as "Flash", so get_CalibrationData goes on giving
        // "CalibrationData".
        SAFEARRAY* array = values ? *values : nullptr;
        CComVariant value;
        if (array && SUCCEEDED(SafeArrayCopy(array, &value.parray))) value.vt = VT_ARRAY | VT_R4;
        return KeepValue(*sim_, "WriteCalibrationToFlash", "Flash", value, Args(ElementCount(array)));
    }
    HRESULT get_AutoScaleInfo(BSTR* info) override {
        return TextOut(*sim_, "get_AutoScaleInfo", "AutoScaleInfo", info);
    }
    HRESULT CloseLaser() override { return sim_->Enter("CloseLaser"); }
    HRESULT GetOffsetsForScan(USHORT* offset1, USHORT* offset2) override {
        if (!offset1 || !offset2) return E_POINTER;
        const HRESULT entered = sim_->Enter("GetOffsetsForScan");
        if (FAILED(entered)) return entered;
        const CComVariant offsets = sim_->Value("Offsets");
        // The zeros stand for offsets that are not there: with no array the loop does not run, and
        // an index beyond a one-element array fails and leaves its zero. Indexes start at 0, so
        // the array needs lower bound 0. The defaults give 512 and 498.
        USHORT read[2] = {0, 0};
        for (LONG i = 0; i < 2 && (offsets.vt & VT_ARRAY) && offsets.parray; ++i)
            SafeArrayGetElement(offsets.parray, &i, &read[i]);
        *offset1 = read[0];
        *offset2 = read[1];
        return entered;
    }

    // ---- IModuleResult

    // "ScanInfo" (bytes a test gives) or the record of the fields.
    HRESULT ScanInfo(SAFEARRAY** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        const HRESULT entered = sim_->Enter("ScanInfo");
        if (FAILED(entered)) return entered;
        const CComVariant given = sim_->Value("ScanInfo");
        // Three cases: VT_NULL succeeds with a null array, an array is copied for the caller, and
        // otherwise the record is built from the single fields.
        if (given.vt == VT_NULL) return entered;
        // An array type without an array also succeeds with null; otherwise the result is that of
        // the copy, not the code from Enter.
        if (given.vt & VT_ARRAY) return given.parray ? SafeArrayCopy(given.parray, info) : entered;
        const std::vector<BYTE> bytes = ScanInfoBytes(*sim_);
        *info = quor::com::safe_array_of(VT_UI1, bytes.data(), static_cast<ULONG>(bytes.size()));
        return *info ? entered : E_OUTOFMEMORY;
    }
    // "AcquisitionData" (an array a test gives, VT_NULL for none) or
    // "SampleCount" samples of the fixed pattern; kept until the next scan.
    HRESULT AcquisitionData(SAFEARRAY** data) override {
        if (!data) return E_POINTER;
        *data = nullptr;
        const HRESULT entered = sim_->Enter("AcquisitionData");
        if (FAILED(entered)) return entered;
        const CComVariant given = sim_->Value("AcquisitionData");
        SAFEARRAY* made = nullptr;
        if (given.vt & VT_ARRAY) {
            // An array type without an array leaves `made` null, and the call succeeds with no
            // data, as it does for VT_NULL.
            if (given.parray && FAILED(SafeArrayCopy(given.parray, &made))) return E_OUTOFMEMORY;
        } else if (given.vt != VT_NULL) {
            const LONG count = sim_->Value("SampleCount").lVal;
            // Held to the end of this block only. The mutex is not recursive, so the block must
            // close before the lock is taken again below.
            std::lock_guard hold(handedLock_);
            // The samples are rebuilt only when the count changes, which spares making 65536
            // values on each call with the defaults.
            if (static_cast<LONG>(samples_.size()) != count) samples_ = DefaultSamples(count);
            made = quor::com::safe_array_of(VT_UI2, samples_.data(), static_cast<ULONG>(samples_.size()));
            if (!made) return E_OUTOFMEMORY;
        }
        if (made) {
            std::lock_guard hold(handedLock_);
            // Unlike the array of ScanInfo, this one stays the controller's: the client must not
            // destroy it. Two calls after one scan hand out two arrays, and both are remembered
            // here until they are freed together.
            handed_.push_back(made);
        }
        *data = made;
        return entered;
    }
    HRESULT GetElectricalDataForScan(DOUBLE* slope1, DOUBLE* y01, DOUBLE* slope2, DOUBLE* y02) override {
        if (!slope1 || !y01 || !slope2 || !y02) return E_POINTER;
        const HRESULT entered = sim_->Enter("GetElectricalDataForScan");
        if (FAILED(entered)) return entered;
        *slope1 = DoubleOf(sim_->Value("Slope1"));
        *y01 = DoubleOf(sim_->Value("Y01"));
        *slope2 = DoubleOf(sim_->Value("Slope2"));
        *y02 = DoubleOf(sim_->Value("Y02"));
        return entered;
    }
    // "Speed" serves this method, GetVcselParam and the scan information record, so the three
    // agree. The values are read as LONG without conversion, so a test must set them with that
    // type.
    HRESULT GetHeNeParam(LONG* frequency, LONG* speed) override {
        if (!frequency || !speed) return E_POINTER;
        const HRESULT entered = sim_->Enter("GetHeNeParam");
        if (FAILED(entered)) return entered;
        *frequency = sim_->Value("HeNeFrequency").lVal;
        *speed = sim_->Value("Speed").lVal;
        return entered;
    }
    HRESULT GetVcselParam(LONG* numerator, LONG* denominator, LONG* speed) override {
        if (!numerator || !denominator || !speed) return E_POINTER;
        const HRESULT entered = sim_->Enter("GetVcselParam");
        if (FAILED(entered)) return entered;
        *numerator = sim_->Value("VcselNum").lVal;
        *denominator = sim_->Value("VcselDen").lVal;
        *speed = sim_->Value("Speed").lVal;
        return entered;
    }

private:
    void FreeHandedArrays() {
        std::vector<SAFEARRAY*> handed;
        {
            // The list is taken over under the lock and the arrays are destroyed after it, so the
            // lock is held briefly and two calls at once cannot free the same array twice.
            std::lock_guard hold(handedLock_);
            handed.swap(handed_);
        }
        for (SAFEARRAY* array : handed) SafeArrayDestroy(array);
    }

    using Controller::SimulatedObject::sim_;
    // In the order card, link, unit, slot, which GetLocation relies on.
    std::array<USHORT, 4> location_{};
    // Guards both the list of handed-out arrays and the cached samples, as AcquisitionData may run
    // on several threads.
    std::mutex handedLock_;
    std::vector<SAFEARRAY*> handed_;  // the acquisitions handed out since the last scan
    std::vector<USHORT> samples_;      // the default samples of the last count
};

using ModuleName = SimulationName<kModuleKind>;

// The registry side of the server. A class must stand both here and in the list in
// DllGetClassObject: without the first it is not registered, without the second it cannot be made.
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
    // The template looks for `clsid` among these three classes; the last makes the name objects,
    // registered under the kind's name class.
    return quor::com::GetClassObjectOf<Controller<kModuleClass>, Controller<kSimulatedClass>, ModuleName>(
        clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::pmd::kClasses); }
// Uses the same table as the registration, so both work on the same set of classes.
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::pmd::kClasses); }
