// The PMD results library stand-in's in-process server: the inspection,
// the module information and the parameters, each keeping its values in its
// simulation and its own record in a settings stream, and the name class of
// their control objects.
#include <atomic>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "outside/results_kx47/results_kx47.h"
#include "outside/results_kx47/value_record.h"
#include "platform/com/class_factory.h"
#include "platform/com/datetime.h"
#include "platform/com/registrar.h"
#include "platform/com/safearray.h"
#include "platform/win/clock.h"

namespace quor::outside::pmd {
namespace {

using namespace RESULTSKX47Lib;

// The three object classes share this one kind. Its `name_class` is a fourth creatable class,
// listed in kClasses and served through SimulationName in DllGetClassObject.
inline constexpr SimulationKind kResultsKind{"{A61F3E07-5C92-4B8D-B0E4-7D28C9F15A63}"_guid,
                                             u"Quor.ResultKx47Simulation:", u"ResultKx47"};
std::atomic<LONG> g_made{0};  // results objects made in the process
// The threads making a DUT's own objects (a table rather than thread
// storage: LeakSanitizer misreads that of libraries loaded at run time).
std::mutex g_dutMakersLock;
std::set<std::thread::id> g_dutMakers;

// The answer holds for the calling thread alone, so an object that another thread makes at the
// same moment is still started as usual.
bool MakingForDUT() {
    std::lock_guard hold(g_dutMakersLock);
    return g_dutMakers.count(std::this_thread::get_id()) != 0;
}
// The table holds a thread once and does not count nesting: one call with false ends the mark,
// however often true was set before.
void SetMakingForDUT(bool making) {
    std::lock_guard hold(g_dutMakersLock);
    if (making)
        g_dutMakers.insert(std::this_thread::get_id());
    else
        g_dutMakers.erase(std::this_thread::get_id());
}
// Name of a value that overrides the answer of IsModifiedSince. Recorded() leaves it out, so it is
// neither saved nor carried along by Copy.
constexpr char kForcedModified[] = "Modified";

// The local time as an automation date, in days. SystemTimeToVariantTime drops the milliseconds,
// so they are added back as a fraction of a day of 86400000 ms: 500 ms adds about 0.0000000058.
// Without them two changes within a second would carry the same time.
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

    // A DUT's own objects are not published: tests reach them through it.
    HRESULT FinalConstruct() {
        // Runs on the thread that called CreateInstance, which is why a mark kept by thread
        // reaches it from DUT::FinalConstruct.
        if (!MakingForDUT()) this->Start();
        return S_OK;
    }

    // The derived class must supply `clsid`. The result is written before the call is entered, so
    // it is filled in even when Enter returns a failure.
    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = T::clsid;
        return sim_->Enter("GetClassID");
    }
    // S_OK means "changed" here, where S_FALSE would mean "unchanged". No dirty state is tracked,
    // so a container that asks is told to save.
    HRESULT IsDirty() override {
        const HRESULT entered = sim_->Enter("IsDirty");
        return FAILED(entered) ? entered : S_OK;
    }
    // The record is read into a local set first, so a stream that fails to load leaves the present
    // values and the time of change as they were. A successful load counts as a change.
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
    // `clear_dirty` goes into the log and has no other effect, since IsDirty keeps no state that
    // it could clear.
    HRESULT Save(IStream* stream, BOOL clear_dirty) override {
        const HRESULT entered = sim_->Enter("Save", Args(clear_dirty));
        return FAILED(entered) ? entered : SaveRecord(stream, Recorded());
    }
    // The record is encoded anew to measure it, so the size holds for the values of this moment. A
    // value kept between this call and Save can make it differ.
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        const HRESULT entered = sim_->Enter("GetSizeMax");
        if (FAILED(entered)) return entered;
        size->QuadPart = 8 + EncodeRecord(Recorded()).size();
        return S_OK;
    }
    HRESULT InitNew() override { return sim_->Enter("InitNew"); }

    std::shared_ptr<Simulation> GetSimulation() const { return sim_; }

protected:
    ResultObject() : ResultObject::SimulatedObject(Values{}) {}

    // To be called after the values were replaced, never before a step that can still fail:
    // IsModifiedSince relies on this time alone unless an answer is forced.
    void Changed() { changed_.store(Now()); }
    // The single way by which the setters of the derived classes store a value. The time of change
    // moves only when the value was kept, so a failed call does not make the object look modified.
    HRESULT Keep(const char* operation, const char* name, const VARIANT& value, const std::string& arguments = {}) {
        const HRESULT kept = KeepValue(*sim_, operation, name, value, arguments);
        if (SUCCEEDED(kept)) Changed();
        return kept;
    }
    // A null BSTR is kept as an empty text, so the value exists afterwards with type VT_BSTR.
    HRESULT KeepText(const char* operation, const char* name, BSTR text) {
        return Keep(operation, name, CComVariant(text ? text : u""));
    }
    // Takes over what `other` saves in its record.
    HRESULT CopyFrom(IUnknown* other) {
        // The call is entered before `other` is checked, so a null argument still shows in the
        // log. The copy goes through the other object's own Save and not through its members, so
        // whatever answers IPersistStreamInit with a readable record will do.
        const HRESULT entered = sim_->Enter("Copy");
        if (FAILED(entered)) return entered;
        if (!other) return E_POINTER;
        CComPtr<IPersistStreamInit> persist;
        HRESULT done = other->QueryInterface(IPersistStreamInit::iid, reinterpret_cast<void**>(&persist));
        CComPtr<IStream> stream;
        if (SUCCEEDED(done)) done = quor::com::create_memory_stream(&stream);
        if (SUCCEEDED(done)) done = persist->Save(stream, FALSE);
        // Save leaves the stream positioned behind the record. Without going back to the start,
        // LoadRecord would find nothing to read.
        if (SUCCEEDED(done)) done = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        // The values are decoded apart from the object, and each step runs only if the one before
        // succeeded. A failure at any point returns before Replace and leaves this object
        // unchanged.
        Values values;
        if (SUCCEEDED(done)) done = LoadRecord(stream, values);
        if (FAILED(done)) return done;
        sim_->Replace(std::move(values));
        Changed();
        return S_OK;
    }
    // The element type is the caller's word and is not read from the array. The variant gets its
    // type only after the copy succeeded, because from then on it owns and frees the array. With a
    // null array or a failed copy an empty value is kept.
    HRESULT KeepArray(const char* operation, const char* name, VARTYPE element, SAFEARRAY* array) {
        CComVariant value;
        if (array && SUCCEEDED(SafeArrayCopy(array, &value.parray)))
            value.vt = static_cast<VARTYPE>(VT_ARRAY | element);
        return Keep(operation, name, value, Args(ElementCount(array)));
    }

    using ResultObject::SimulatedObject::sim_;
    // A date as Now() gives it, 0.0 until the first change, so a new object is unmodified since
    // any present-day date. It is atomic because IsModifiedSince reads it without a lock.
    std::atomic<DATE> changed_{0.0};

private:
    // The values that belong in a record. The erase works on a copy, so a forced answer stays in
    // force in the object itself.
    Values Recorded() const {
        Values values = sim_->Snapshot();
        values.erase(kForcedModified);
        return values;
    }
};

// The text of a value in the inspection's dump.
std::string DumpText(const VARIANT& value) {
    // Tested before the switch because an array's type is VT_ARRAY combined with its element type
    // and would match none of the cases. An array of 1001 doubles prints as [1001].
    if (value.vt & VT_ARRAY) return "[" + std::to_string(ElementCount(value.parray)) + "]";
    switch (value.vt) {
        case VT_R8: return LogNumber(value.dblVal);
        case VT_R4: return LogNumber(value.fltVal);
        case VT_UI4: return std::to_string(value.ulVal);
        case VT_BSTR: return quor::com::to_utf8(quor::com::bstr_view(value.bstrVal));
        case VT_BOOL: return value.boolVal ? "true" : "false";
        default: return std::to_string(value.lVal);
    }
}

// Each pair starts with a space, so the text can follow a label directly: one value Validity of 1
// gives " Validity=1", and no values give an empty text.
std::string DumpValues(const Values& values) {
    std::string text;
    for (const auto& [name, value] : values) text += " " + name + "=" + DumpText(value);
    return text;
}

// An acquisition record of a DUT; its calls go to the inspection's log.
class Acquisition : public quor::com::ComObject<Acquisition, IAcquisition> {
public:
    // Sharing the simulation keeps it alive for a client that still holds the acquisition after it
    // was removed or after the inspection was released.
    explicit Acquisition(std::shared_ptr<Simulation> sim) : sim_(std::move(sim)) {}

    HRESULT SetElectricalData(DOUBLE slope1, DOUBLE y01, DOUBLE slope2, DOUBLE y02) override {
        return Keep("SetElectricalData", Args(slope1, y01, slope2, y02),
                    {{"Slope1", CComVariant(slope1)}, {"Y01", CComVariant(y01)}, {"Slope2", CComVariant(slope2)},
                     {"Y02", CComVariant(y02)}});
    }
    HRESULT SetHeNeParam(ULONG frequency, ULONG speed) override {
        // SetVcselParam keeps its speed under the same name "Speed", so the later of the two calls
        // decides the value.
        return Keep("SetHeNeParam", Args(frequency, speed),
                    {{"HeNeFrequency", Unsigned(frequency)}, {"Speed", Unsigned(speed)}});
    }
    HRESULT SetVcselParam(ULONG numerator, ULONG denominator, ULONG speed) override {
        return Keep("SetVcselParam", Args(numerator, denominator, speed),
                    {{"VcselNum", Unsigned(numerator)}, {"VcselDen", Unsigned(denominator)}, {"Speed", Unsigned(speed)}});
    }
    HRESULT put_PowerLevel(DOUBLE level) override { return Keep1("put_PowerLevel", "PowerLevel", level); }
    HRESULT put_AnalogicScale1(LONG scale) override { return Keep1("put_AnalogicScale1", "AnalogicScale1", scale); }
    HRESULT put_AnalogicScale2(LONG scale) override { return Keep1("put_AnalogicScale2", "AnalogicScale2", scale); }
    HRESULT put_Validity(LONG validity) override { return Keep1("put_Validity", "Validity", validity); }
    HRESULT put_PMDDelay(DOUBLE delay) override { return Keep1("put_PMDDelay", "PMDDelay", delay); }
    HRESULT get_PMDDelay(DOUBLE* delay) override {
        if (!delay) return E_POINTER;
        const HRESULT entered = sim_->Enter("get_PMDDelay");
        if (FAILED(entered)) return entered;
        std::lock_guard hold(lock_);
        // Looked up here and not through Read, which gives 0 for a missing value: a delay written
        // as 0 has to differ from one never written.
        const auto found = values_.find("PMDDelay");
        *delay = found == values_.end() ? kNoDelay : found->second.dblVal;
        return entered;
    }
    HRESULT DataSet(DOUBLE abscissStart, DOUBLE abscissInc, SAFEARRAY** data) override {
        // Both the outer pointer and the array may be null. An empty "Data" value is then kept in
        // place of any earlier array, and DataGet succeeds with a null array.
        SAFEARRAY* given = data ? *data : nullptr;
        CComVariant copy;
        if (given && SUCCEEDED(SafeArrayCopy(given, &copy.parray))) {
            // Unlike KeepArray, the element type is taken from the array given, so DataGet hands
            // back whatever type the client stored.
            VARTYPE element = VT_EMPTY;
            SafeArrayGetVartype(given, &element);
            copy.vt = static_cast<VARTYPE>(VT_ARRAY | element);
        }
        // The copy is moved in: a list of values would copy the array twice more.
        Values kept;
        kept.emplace("DataStart", CComVariant(abscissStart));
        kept.emplace("DataStep", CComVariant(abscissInc));
        kept.emplace("Data", std::move(copy));
        return Keep("DataSet", Args(abscissStart, abscissInc, ElementCount(given)), std::move(kept));
    }
    HRESULT SetWavelengthBandInfo(DOUBLE center, DOUBLE minimum, DOUBLE maximum) override {
        return Keep("SetWavelengthBandInfo", Args(center, minimum, maximum),
                    {{"WaveCenter", CComVariant(center)}, {"WaveMin", CComVariant(minimum)},
                     {"WaveMax", CComVariant(maximum)}});
    }
    HRESULT put_PeakMagnetude(DOUBLE magnitude) override {
        // The value's name is spelled differently from the method's. get_PeakMagnetude has to read
        // this same name, or it would find nothing and return 0.
        return Keep1("put_PeakMagnetude", "PeakMagnitude", magnitude);
    }
    HRESULT put_GaussianComplianceFactor(DOUBLE factor) override {
        return Keep1("put_GaussianComplianceFactor", "GaussianFactor", factor);
    }
    HRESULT put_NbAveragingCount(LONG count) override {
        return Keep1("put_NbAveragingCount", "AveragingCount", count);
    }

    HRESULT get_Validity(LONG* validity) override {
        // Null is refused before Enter, so such a call leaves no entry in the log. The other
        // getters keep the same order.
        if (!validity) return E_POINTER;
        const HRESULT entered = sim_->Enter("get_Validity");
        if (SUCCEEDED(entered)) *validity = Read("Validity").lVal;
        return entered;
    }
    HRESULT DataGet(DOUBLE* abscissStart, DOUBLE* abscissInc, SAFEARRAY** data) override {
        if (!abscissStart || !abscissInc || !data) return E_POINTER;
        *data = nullptr;
        const HRESULT entered = sim_->Enter("DataGet");
        if (FAILED(entered)) return entered;
        *abscissStart = Read("DataStart").dblVal;
        *abscissInc = Read("DataStep").dblVal;
        const CComVariant kept = Read("Data");
        // `kept` is already a copy and frees its array on return, so the caller gets a further
        // copy to own. With no data stored the call succeeds and leaves the null set above.
        return (kept.vt & VT_ARRAY) && kept.parray ? SafeArrayCopy(kept.parray, data) : entered;
    }
    HRESULT GetWavelengthBandInfo(DOUBLE* center, DOUBLE* minimum, DOUBLE* maximum) override {
        if (!center || !minimum || !maximum) return E_POINTER;
        const HRESULT entered = sim_->Enter("GetWavelengthBandInfo");
        if (FAILED(entered)) return entered;
        *center = Read("WaveCenter").dblVal;
        *minimum = Read("WaveMin").dblVal;
        *maximum = Read("WaveMax").dblVal;
        return entered;
    }
    HRESULT get_PeakMagnetude(DOUBLE* magnitude) override {
        if (!magnitude) return E_POINTER;
        const HRESULT entered = sim_->Enter("get_PeakMagnetude");
        if (SUCCEEDED(entered)) *magnitude = Read("PeakMagnitude").dblVal;
        return entered;
    }
    HRESULT get_GaussianComplianceFactor(DOUBLE* factor) override {
        if (!factor) return E_POINTER;
        const HRESULT entered = sim_->Enter("get_GaussianComplianceFactor");
        if (SUCCEEDED(entered)) *factor = Read("GaussianFactor").dblVal;
        return entered;
    }

    std::string Dump() const {
        std::lock_guard hold(lock_);
        return DumpValues(values_);
    }
    Values Snapshot() const {
        std::lock_guard hold(lock_);
        return values_;
    }

    static constexpr DOUBLE kNoDelay = -5000.0;

private:
    // A kept value; an empty one (all zeros) for one never written.
    CComVariant Read(const char* name) const {
        // The value is copied out while the lock is held, so the caller can use it after another
        // thread has replaced the original.
        std::lock_guard hold(lock_);
        const auto found = values_.find(name);
        if (found != values_.end()) return found->second;
        CComVariant none;
        none.dblVal = 0.0;  // zero bits for every reading
        return none;
    }
    // Tagged VT_UI4 so that the dump prints it unsigned: 4294967295 appears as such and not as -1.
    static CComVariant Unsigned(ULONG value) {
        CComVariant made;
        made.vt = VT_UI4;
        made.ulVal = value;
        return made;
    }
    template <class V>
    HRESULT Keep1(const char* operation, const char* name, V value) {
        // The variant's type follows the argument's: a DOUBLE is kept as VT_R8, a LONG as VT_I4.
        // The getters read the matching member without a check or conversion, so changing a
        // setter's type means changing its getter too.
        return Keep(operation, Args(value), {{name, CComVariant(value)}});
    }
    HRESULT Keep(const char* operation, const std::string& arguments, Values kept) {
        const HRESULT entered = sim_->Enter(operation, arguments);
        if (FAILED(entered)) return entered;
        // The lock is taken after Enter, and all the values of one call go in under it. A dump
        // made meanwhile shows either none or all of them, and a failed call stores nothing.
        std::lock_guard hold(lock_);
        // Assignment replaces what an earlier call kept under the same name, where emplace would
        // leave the old value standing.
        for (auto& [name, value] : kept) values_[name] = std::move(value);
        return entered;
    }

    std::shared_ptr<Simulation> sim_;
    mutable std::mutex lock_;
    Values values_;
};

// Objects kept at positions from 1, whose calls are logged with `noun`.
template <class I, class T>
class Positions {
public:
    LONG Count() const {
        std::lock_guard hold(lock_);
        return static_cast<LONG>(items_.size());
    }
    HRESULT Item(Simulation& sim, const char* operation, LONG position, I** out) const {
        if (!out) return E_POINTER;
        *out = nullptr;
        const HRESULT entered = sim.Enter(operation, Args(position));
        if (FAILED(entered)) return entered;
        // The lock covers the range check, the read and the AddRef together, so a Remove on
        // another thread cannot release the object before the caller has its reference. With three
        // items, positions 1 to 3 are valid, while 0 and 4 give E_INVALIDARG.
        std::lock_guard hold(lock_);
        if (position < 1 || position > static_cast<LONG>(items_.size())) return E_INVALIDARG;
        *out = items_[position - 1];
        (*out)->AddRef();
        return entered;
    }
    // The list takes a reference of its own here. The one the caller holds stays the caller's.
    void Append(T* item) {
        std::lock_guard hold(lock_);
        items_.emplace_back(item);
    }
    // Later objects move down by one: after removing position 2 of 3, the former third is at
    // position 2. A client that removes several should go from the highest position down.
    HRESULT Remove(Simulation& sim, const char* operation, LONG position) {
        const HRESULT entered = sim.Enter(operation, Args(position));
        if (FAILED(entered)) return entered;
        // Declared before the lock so that it is destroyed after it. If this was the last
        // reference, the object is torn down with the lock already free.
        CComPtr<T> removed;
        std::lock_guard hold(lock_);
        if (position < 1 || position > static_cast<LONG>(items_.size())) return E_INVALIDARG;
        removed = items_[position - 1];
        items_.erase(items_.begin() + (position - 1));
        return entered;
    }
    // A copy with references of its own, so a caller can walk it without the lock while other
    // threads append or remove.
    std::vector<CComPtr<T>> Items() const {
        std::lock_guard hold(lock_);
        return items_;
    }

private:
    mutable std::mutex lock_;
    std::vector<CComPtr<T>> items_;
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
    HRESULT Copy(IModuleInformation* other) override { return CopyFrom(other); }
    HRESULT get_Identifier(LONG* identifier) override {
        if (!identifier) return E_POINTER;
        const HRESULT entered = sim_->Enter("get_Identifier");
        if (FAILED(entered)) return entered;
        // The number is worked out from the stored text on each call, so it follows every
        // put_Identifier, Copy and Load. A value that is missing or not text reads as 0.
        const CComVariant text = sim_->Value("Identifier");
        *identifier = text.vt == VT_BSTR ? IdentifierNumber(quor::com::to_utf8(quor::com::bstr_view(text.bstrVal))) : 0;
        return entered;
    }

    // Decimal or 0x-hexadecimal, all of the text; 0 otherwise.
    static LONG IdentifierNumber(const std::string& text) {
        // "0x" alone has no digits and is not taken as hexadecimal. It is then read as decimal,
        // stops at the x and gives 0.
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        const char* begin = text.data() + (hex ? 2 : 0);
        const char* end = text.data() + text.size();
        // Unsigned, so the full 32 bits are accepted: "0x1403" and "5123" both give 5123, and
        // "0xFFFFFFFF" gives -1 as a LONG. "4294967296" is out of range and "-5" has a sign that
        // from_chars refuses here, so both give 0.
        std::uint32_t value = 0;
        const auto read = std::from_chars(begin, end, value, hex ? 16 : 10);
        return read.ec == std::errc() && read.ptr == end && begin != end ? static_cast<LONG>(value) : 0;
    }
};


class Parameters : public ResultObject<Parameters, IParameters> {
public:
    static constexpr CLSID clsid = CLSID_Parameters;

    HRESULT Copy(IParameters* other) override { return CopyFrom(other); }
    // The DUT type and band are the values a test stored, 0 and 2 without.
    HRESULT get_DUTType(LONG* type) override { return Setting("get_DUTType", "DUTType", 0, type); }
    HRESULT get_WavelengthBand(LONG* band) override {
        return Setting("get_WavelengthBand", "WavelengthBand", 2, band);
    }

private:
    // `unset` is returned only when no value is stored. A stored one is read as a LONG whatever
    // its type, so a test should store it as one.
    HRESULT Setting(const char* operation, const char* name, LONG unset, LONG* out) {
        if (!out) return E_POINTER;
        const HRESULT entered = sim_->Enter(operation);
        if (FAILED(entered)) return entered;
        const CComVariant value = sim_->Value(name);
        *out = value.vt == VT_EMPTY ? unset : value.lVal;
        return entered;
    }

public:

    HRESULT ResetToDefault() override {
        const HRESULT entered = sim_->Enter("ResetToDefault");
        if (SUCCEEDED(entered)) {
            // No defaults are written: with the values gone, get_DUTType and get_WavelengthBand
            // fall back to their unset values, 0 and 2. The reset itself counts as a change.
            sim_->Replace({});
            Changed();
        }
        return entered;
    }
    HRESULT IsModifiedSince(DATE since, VARIANT_BOOL* modified) override {
        if (!modified) return E_POINTER;
        const HRESULT entered = sim_->Enter("IsModifiedSince");
        if (FAILED(entered)) return entered;
        // Only a VT_BOOL value forces the answer. Otherwise the time of change decides, and
        // `since` has to be local time, as Now() is.
        const CComVariant forced = sim_->Value(kForcedModified);
        // A change in the millisecond of `since` counts: it may have come after it.
        const bool changed = forced.vt == VT_BOOL ? forced.boolVal != VARIANT_FALSE : changed_.load() >= since;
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

// A device under test: made by the inspection, with parameters and module
// information of its own; its calls go to the inspection's log.
class DUT : public quor::com::ComObject<DUT, IDUT> {
public:
    explicit DUT(std::shared_ptr<Simulation> sim) : sim_(std::move(sim)) {}

    HRESULT FinalConstruct() {
        // The mark must be set before the first CreateInstance and taken off on every path. There
        // is no early return between, since a mark left behind would keep later objects of this
        // thread from being started.
        SetMakingForDUT(true);
        HRESULT made = Parameters::CreateInstance(&parameters_.p);
        if (SUCCEEDED(made)) made = ModuleInformation::CreateInstance(&information_.p);
        SetMakingForDUT(false);
        return made;
    }

    HRESULT get_Identification(BSTR* identification) override {
        if (!identification) return E_POINTER;
        *identification = nullptr;
        const HRESULT entered = sim_->Enter("get_Identification");
        if (FAILED(entered)) return entered;
        std::lock_guard hold(lock_);
        // A DUT never named gives S_OK with a null BSTR, while one named with an empty text gives
        // an empty BSTR.
        if (named_) *identification = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
        return entered;
    }
    HRESULT put_Identification(BSTR identification) override {
        const HRESULT entered = sim_->Enter("put_Identification", Name(identification));
        if (FAILED(entered)) return entered;
        std::lock_guard hold(lock_);
        // Kept apart from the text because an empty name_ alone could not tell a null
        // identification from an empty one.
        named_ = identification != nullptr;
        name_ = identification ? std::u16string(quor::com::bstr_view(identification)) : std::u16string();
        return entered;
    }
    HRESULT get_Parameters(IUnknown** parameters) override {
        return Handed("get_Parameters", parameters_->GetUnknown(), parameters);
    }
    HRESULT get_ModuleInformation(IUnknown** information) override {
        return Handed("get_ModuleInformation", information_->GetUnknown(), information);
    }
    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        // The prefix tells this call from the inspection's own get_Count, as both go to the same
        // log.
        const HRESULT entered = sim_->Enter("DUT::get_Count");
        if (SUCCEEDED(entered)) *count = records_.Count();
        return entered;
    }
    HRESULT get_Item(LONG position, IAcquisition** acquisition) override {
        return records_.Item(*sim_, "DUT::get_Item", position, acquisition);
    }
    HRESULT NewAcquisition(IAcquisition** acquisition) override {
        if (!acquisition) return E_POINTER;
        *acquisition = nullptr;
        const HRESULT entered = sim_->Enter("NewAcquisition");
        if (FAILED(entered)) return entered;
        Acquisition* made = nullptr;
        const HRESULT created = Acquisition::CreateInstance(&made, sim_);
        if (FAILED(created)) return created;
        // The list adds a reference of its own, and the one that came with the new object passes
        // to the caller, which is why no AddRef follows.
        records_.Append(made);
        *acquisition = made;
        return entered;
    }
    HRESULT RemoveAcquisition(LONG position) override {
        return records_.Remove(*sim_, "RemoveAcquisition", position);
    }

    // "DUT-7 band=2 id=5123" then one line per acquisition.
    std::string Dump() const {
        std::string text;
        {
            // Held for the name only and released before the other objects are asked, which take
            // locks of their own. A name is quoted, so a DUT named null differs from one without a
            // name.
            std::lock_guard hold(lock_);
            text = named_ ? "\"" + quor::com::to_utf8(name_) + "\"" : std::string("null");
        }
        // Read straight from the simulations and not through the COM getters, so a dump adds no
        // calls to the log. A forced "Modified" value shows here, as Snapshot does not leave it
        // out.
        const Values parameters = parameters_->GetSimulation()->Snapshot();
        const Values information = information_->GetSimulation()->Snapshot();
        text += " parameters:" + DumpValues(parameters) + " information:" + DumpValues(information) + "\n";
        int position = 0;
        for (const auto& record : records_.Items())
            text += "  " + std::to_string(++position) + ":" + record->Dump() + "\n";
        return text;
    }

private:
    static std::string Name(BSTR text) {
        return text ? quor::com::to_utf8(quor::com::bstr_view(text)) : std::string("(null)");
    }
    // Hands out the DUT's own object and not a copy: what the client changes through it is changed
    // in the DUT. The caller gets a reference of its own to release.
    HRESULT Handed(const char* operation, IUnknown* object, IUnknown** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        const HRESULT entered = sim_->Enter(operation);
        if (FAILED(entered)) return entered;
        *out = object;
        object->AddRef();
        return entered;
    }

    // The inspection's simulation, shared, so a DUT still held by a client can log its calls after
    // the inspection is gone.
    std::shared_ptr<Simulation> sim_;
    CComPtr<Parameters> parameters_;
    CComPtr<ModuleInformation> information_;
    mutable std::mutex lock_;
    bool named_ = false;
    std::u16string name_;
    Positions<IAcquisition, Acquisition> records_;
};

// The devices under test; its "Dump" value describes them all.
class Inspection : public ResultObject<Inspection, IInspection> {
public:
    static constexpr CLSID clsid = CLSID_Inspection;

    HRESULT FinalConstruct() {
        const HRESULT started = ResultObject::FinalConstruct();
        // The text is made anew each time "Dump" is asked for, and other names get an empty value.
        // The function holds a plain pointer to this object, so it must not outlive it.
        sim_->SetComputed([this](const std::string& name) {
            return name == "Dump" ? CComVariant(Dump().c_str()) : CComVariant();
        });
        return started;
    }
    void FinalRelease() {
        // Must come first: DUTs and acquisitions still held elsewhere keep the simulation alive,
        // and a later request for "Dump" would otherwise reach a destroyed inspection.
        sim_->SetComputed(nullptr);
        ResultObject::FinalRelease();
    }

    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        const HRESULT entered = sim_->Enter("get_Count");
        if (SUCCEEDED(entered)) *count = duts_.Count();
        return entered;
    }
    HRESULT get_Item(LONG position, IDUT** dut) override { return duts_.Item(*sim_, "get_Item", position, dut); }
    HRESULT NewDUT(IDUT** dut) override {
        if (!dut) return E_POINTER;
        *dut = nullptr;
        const HRESULT entered = sim_->Enter("NewDUT");
        if (FAILED(entered)) return entered;
        DUT* made = nullptr;
        const HRESULT created = DUT::CreateInstance(&made, sim_);
        if (FAILED(created)) return created;
        // As in DUT::NewAcquisition, the list holds its own reference and the caller receives the
        // one from creation.
        duts_.Append(made);
        *dut = made;
        return entered;
    }
    HRESULT RemoveDUT(LONG position) override { return duts_.Remove(*sim_, "RemoveDUT", position); }

    // A single DUT named DUT-7 with one acquisition of validity 1 gives the line `1 "DUT-7"
    // parameters: information:` and below it `  1: Validity=1`. The numbers are the positions that
    // get_Item takes at that moment.
    std::string Dump() const {
        std::string text;
        int position = 0;
        for (const auto& dut : duts_.Items()) text += std::to_string(++position) + " " + dut->Dump();
        return text;
    }

private:
    Positions<IDUT, DUT> duts_;
};

// The table for registering and unregistering. A class added here must also be added to the list
// in DllGetClassObject, or it would be registered without being creatable.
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
    // The class is chosen by comparing `clsid` with those of the listed types, which is why each
    // object class carries a static `clsid`.
    return quor::com::GetClassObjectOf<Inspection, ModuleInformation, Parameters, SimulationName<kResultsKind>>(
        clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
// Registering and unregistering use the same table, so what one enters the other takes out.
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::pmd::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::pmd::kClasses); }
