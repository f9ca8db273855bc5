// The unit converter stand-in: one table of units, each with its quantity
// and its relation to the quantity's canonical unit.
#include "outside/unit_converter/unit_converter.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registrar.h"

namespace quor::outside {

namespace {

// Convert works only between units of one quantity, so this grouping decides which pairs are
// allowed. Power and ratio are separate, which keeps dBm from being converted to dB.
enum class Quantity { spectrum, current, time, temperature, power, ratio, rate, angle };

// canonical = factor * value + offset (linear), factor * 10^(value * offset
// / 10) (decibel, offset being the decibels per unit) or factor / value
// (reciprocal).
enum class Scale { linear, decibel, reciprocal };

struct Unit {
    LONG id;
    std::u16string name;
    Quantity quantity;
    Scale scale;
    double factor;
    double offset;
};

constexpr double kSpeedOfLight = 299792458.0;

// The fixed units. Wavelength and frequency are one quantity, the spectrum
// (canonical: the wavelength in metres), so that a spectrum is read in either.
const Unit kFixedUnits[] = {
    {0, u"m", Quantity::spectrum, Scale::linear, 1.0, 0.0},
    {1, u"nm", Quantity::spectrum, Scale::linear, 1e-9, 0.0},
    {2, u"\u00B5m", Quantity::spectrum, Scale::linear, 1e-6, 0.0},
    {150000, u"hz", Quantity::spectrum, Scale::reciprocal, kSpeedOfLight, 0.0},
    {150001, u"ghz", Quantity::spectrum, Scale::reciprocal, kSpeedOfLight / 1e9, 0.0},
    {150002, u"thz", Quantity::spectrum, Scale::reciprocal, kSpeedOfLight / 1e12, 0.0},
    {150003, u"khz", Quantity::spectrum, Scale::reciprocal, kSpeedOfLight / 1e3, 0.0},
    // As in SCPI suffixes, "mhz" is the megahertz.
    {150004, u"mhz", Quantity::spectrum, Scale::reciprocal, kSpeedOfLight / 1e6, 0.0},
    {20000, u"s", Quantity::time, Scale::linear, 1.0, 0.0},
    {20001, u"ms", Quantity::time, Scale::linear, 1e-3, 0.0},
    {20002, u"\u00B5s", Quantity::time, Scale::linear, 1e-6, 0.0},
    {160000, u"minute", Quantity::time, Scale::linear, 60.0, 0.0},
    {170000, u"hour", Quantity::time, Scale::linear, 3600.0, 0.0},
    {30000, u"a", Quantity::current, Scale::linear, 1.0, 0.0},
    {30001, u"ma", Quantity::current, Scale::linear, 1e-3, 0.0},
    {30002, u"\u00B5a", Quantity::current, Scale::linear, 1e-6, 0.0},
    {40000, u"cel", Quantity::temperature, Scale::linear, 1.0, 273.15},
    {100000, u"k", Quantity::temperature, Scale::linear, 1.0, 0.0},
    {110000, u"far", Quantity::temperature, Scale::linear, 5.0 / 9.0, 273.15 - 32.0 * 5.0 / 9.0},
    {140000, u"w", Quantity::power, Scale::linear, 1.0, 0.0},
    {220000, u"mw", Quantity::power, Scale::linear, 1e-3, 0.0},
    {220003, u"\u00B5w", Quantity::power, Scale::linear, 1e-6, 0.0},
    {120000, u"dbm", Quantity::power, Scale::decibel, 1e-3, 1.0},
    {130001, u"ratio", Quantity::ratio, Scale::linear, 1.0, 0.0},
    {130002, u"pct", Quantity::ratio, Scale::linear, 0.01, 0.0},
    {210000, u"db", Quantity::ratio, Scale::decibel, 1.0, 1.0},
    {210002, u"mdb", Quantity::ratio, Scale::decibel, 1.0, 1e-3},
    {230000, u"baud", Quantity::rate, Scale::linear, 1.0, 0.0},
    {250000, u"deg", Quantity::angle, Scale::linear, 3.14159265358979323846 / 180.0, 0.0},
    {260000, u"rad", Quantity::angle, Scale::linear, 1.0, 0.0},
};

// The bit rates 240000 + n (10^n bit/s) and 241000 + n (10^-n bit/s).
struct Prefix {
    // Also yields the identifier in BuildUnits, so it must stay unique in the table.
    int exponent;
    const char16_t* name;
};
const Prefix kPrefixes[] = {
    {0, u""},       {1, u"deca"},   {2, u"hecto"},   {3, u"kilo"},   {6, u"mega"},   {9, u"giga"},
    {12, u"tera"},  {15, u"peta"},  {18, u"exa"},    {21, u"zetta"}, {24, u"yotta"}, {-1, u"deci"},
    {-2, u"centi"}, {-3, u"milli"}, {-6, u"micro"},  {-9, u"nano"},  {-12, u"pico"}, {-15, u"femto"},
    {-18, u"atto"}, {-21, u"zepto"}, {-24, u"yocto"},
};

std::vector<Unit> BuildUnits() {
    std::vector<Unit> units(std::begin(kFixedUnits), std::end(kFixedUnits));
    for (const Prefix& prefix : kPrefixes) {
        // Subtracting a negative exponent adds its size: kilo (3) becomes 240003 and milli (-3)
        // becomes 241003. Zero takes the first branch, so the plain bit is 240000 and no unit has
        // 241000.
        const LONG id = prefix.exponent >= 0 ? 240000 + prefix.exponent : 241000 - prefix.exponent;
        units.push_back({id, std::u16string(prefix.name) + u"bit", Quantity::rate, Scale::linear,
                         std::pow(10.0, prefix.exponent), 0.0});
    }
    return units;
}

// Built on first use and constant afterwards, so the Unit pointers that FindUnit returns stay
// valid while the module is loaded.
const std::vector<Unit>& Units() {
    static const std::vector<Unit> units = BuildUnits();
    return units;
}

// Returns null for an unknown identifier. The first match wins, so a duplicate identifier would
// hide the later unit.
const Unit* FindUnit(LONG id) {
    for (const Unit& unit : Units())
        if (unit.id == id) return &unit;
    return nullptr;
}

// The match is exact, case included: "w" is found and "W" is not. An empty name finds nothing,
// since even the bit rate without a prefix is called "bit".
const Unit* FindUnit(std::u16string_view name) {
    for (const Unit& unit : Units())
        if (unit.name == name) return &unit;
    return nullptr;
}

// The first half of each conversion. 212 far gives 212 * 5/9 + 273.15 - 32 * 5/9 = 373.15 K, and
// 10 dBm gives 1e-3 * 10^(10 * 1 / 10) = 0.01 W. A reciprocal unit divides by the value, so zero
// yields infinity, which is passed on as it is.
double ToCanonical(const Unit& unit, double value) {
    switch (unit.scale) {
    case Scale::linear:
        return unit.factor * value + unit.offset;
    case Scale::decibel:
        return unit.factor * std::pow(10.0, value * unit.offset / 10.0);
    case Scale::reciprocal:
        return unit.factor / value;
    }
    return NAN;
}

// Undoes ToCanonical for the target unit: 373.15 K less 273.15 is 100 cel, and 1 W is 10 * log10(1
// / 1e-3) / 1 = 30 dBm. The reciprocal scale is its own inverse, so both functions use the same
// division.
double FromCanonical(const Unit& unit, double canonical) {
    switch (unit.scale) {
    case Scale::linear:
        return (canonical - unit.offset) / unit.factor;
    case Scale::decibel:
        // Zero and negative amounts have no logarithm; NAN makes Convert refuse them.
        return canonical > 0 ? 10.0 * std::log10(canonical / unit.factor) / unit.offset : NAN;
    case Scale::reciprocal:
        return unit.factor / canonical;
    }
    return NAN;
}

// Records the description as COM error information for the caller and gives the result code back,
// so that a refusal is a single return statement. Null output pointers are answered with E_POINTER
// without passing through here.
HRESULT Failure(const char16_t* description, HRESULT result) {
    return com::set_error_info(IUnitConverter::iid, u"Quor.UnitConverter", description, result);
}

// The object has no data members of its own, and the unit table does not change once built, so
// concurrent calls have nothing to disturb.
class UnitConverterObject : public com::ComObject<UnitConverterObject, IUnitConverter, ISupportErrorInfo> {
public:
    static constexpr CLSID clsid = UnitConverter::clsid;

    // Converts by way of the quantity's canonical unit, so a new unit needs only its own table row
    // and no pairwise rules. The output is written after the last check, which leaves it untouched
    // on failure.
    HRESULT Convert(DOUBLE value, LONG from, LONG to, DOUBLE* converted) override {
        if (!converted) return E_POINTER;
        const Unit* source = FindUnit(from);
        const Unit* target = FindUnit(to);
        if (!source || !target) return Failure(u"Unknown unit identifier", E_INVALIDARG);
        if (source->quantity != target->quantity) return Failure(u"The units measure different quantities", E_INVALIDARG);
        const double result = FromCanonical(*target, ToCanonical(*source, value));
        // Catches both NAN from a logarithm and infinity from a division or an overflow, for
        // example 0 W in dBm or 0 m in hz.
        if (!std::isfinite(result)) return Failure(u"The value has no counterpart in that unit", DISP_E_OVERFLOW);
        *converted = result;
        return S_OK;
    }
    HRESULT GetUnitId(BSTR name, LONG* id) override {
        if (!id) return E_POINTER;
        const Unit* unit = FindUnit(com::bstr_view(name));
        if (!unit) return Failure(u"Unknown unit name", E_INVALIDARG);
        *id = unit->id;
        return S_OK;
    }
    HRESULT GetUnitName(LONG id, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        // The output is already null at this point, so a caller that frees the name after a
        // failure frees nothing. On success the string belongs to the caller.
        const Unit* unit = FindUnit(id);
        if (!unit) return Failure(u"Unknown unit identifier", E_INVALIDARG);
        *name = com::bstr_from_utf16(unit->name);
        return *name ? S_OK : E_OUTOFMEMORY;
    }
};

// Registering and unregistering both read this one table, so what is removed matches what was
// entered. The threading model "both" lets the object live in either kind of apartment, which
// suits a class without state.
const com::ClassRegistration kClasses[] = {{
    .clsid = UnitConverter::clsid,
    .description = "QUOR unit converter",
    .prog_id = "Quor.UnitConverter.1",
    .version_independent_prog_id = "Quor.UnitConverter",
    .programmable = true,
    .threading_model = com::ThreadingModel::both,
    .type_library = std::nullopt,
}};

}  // namespace

// Makes the object without class factory or registry, for code linked with this module. The caller
// receives a reference and has to release it.
HRESULT create_unit_converter(IUnitConverter** converter) {
    return UnitConverterObject::CreateInstance(IUnitConverter::iid, reinterpret_cast<void**>(converter));
}

}  // namespace quor::outside

// The way in for COM clients, which reach the same class through its factory.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::com::GetClassObjectOf<quor::outside::UnitConverterObject>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::kClasses); }
