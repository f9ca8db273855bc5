// The platform object, its module collection, modules and instrument
// descriptions, made from the chassis description.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/ccombstr.h"
#include "platform/com/enumerator.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IBasicPlatform>() {
    static const DispatchTable table{prop_get(1, "Modules", &IBasicPlatform::get_Modules)};
    return table;
}
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IBasicPlatform2>() {
    static const DispatchTable table{
        prop_get(1, "Modules", &IBasicPlatform2::get_Modules),
        prop_get(2, "Units", &IBasicPlatform2::get_Units),
        method(3, "SetRemoteMode", &IBasicPlatform2::SetRemoteMode),
    };
    return table;
}
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IUnitCollection>() {
    static const DispatchTable table{prop_get(DISPID_NEWENUM, "_NewEnum", &IUnitCollection::get__NewEnum)};
    return table;
}
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IUnitEx>() {
    static const DispatchTable table{
        prop_get(1, "SerialNumber", &IUnitEx::get_SerialNumber),
        prop_get(2, "UnitType", &IUnitEx::get_UnitType, {VT_I4}),
    };
    return table;
}
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleCollection>() {
    static const DispatchTable table{
        prop_get(1, "Count", &IModuleCollection::get_Count),
        prop_get(DISPID_NEWENUM, "_NewEnum", &IModuleCollection::get__NewEnum),
    };
    return table;
}
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleEx2>() {
    static const DispatchTable table{
        prop_get(1, "LogicalNumber", &IModuleEx2::get_LogicalNumber),
        prop_get(2, "UserGivenName", &IModuleEx2::get_UserGivenName),
        prop_get(3, "InstrumentEx", &IModuleEx2::get_InstrumentEx),
    };
    return table;
}
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IInstrumentEx>() {
    static const DispatchTable table{
        prop_get(1, "Name", &IInstrumentEx::get_Name),
        prop_get(2, "Identifier", &IInstrumentEx::get_Identifier),
        prop_get(3, "IsMonoInstrument", &IInstrumentEx::get_IsMonoInstrument, {VT_BOOL}),
        prop_get(4, "IsExecAdapter", &IInstrumentEx::get_IsExecAdapter, {VT_BOOL}),
        prop_get(5, "ClassId", &IInstrumentEx::get_ClassId),
        prop_get(6, "Enable", &IInstrumentEx::get_Enable, {VT_BOOL}),
    };
    return table;
}

namespace quor::outside::vesk {
namespace {

using quor::com::ComObject;

HRESULT CopyText(const std::u16string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

template <class T>
HRESULT CopyValue(T value, T* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// One new `Item` (an IDispatch in a VARIANT) per description.
template <class Item, class Description>
HRESULT MakeItems(const std::vector<Description>& descriptions, std::vector<CComVariant>& items) {
    for (const auto& d : descriptions) {
        CComPtr<IDispatch> item;
        if (HRESULT hr = Item::CreateInstance(IDispatch::iid, reinterpret_cast<void**>(&item), d); FAILED(hr))
            return hr;
        items.emplace_back(item.p);
    }
    return S_OK;
}

// An enumerator of one new `Item` per description.
template <class Item, class Description>
HRESULT Enumerate(const std::vector<Description>& descriptions, IUnknown** enumerator) {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    std::vector<CComVariant> items;
    if (HRESULT hr = MakeItems<Item>(descriptions, items); FAILED(hr)) return hr;
    CComPtr<IEnumVARIANT> e;
    if (HRESULT hr = quor::com::CreateEnumerator(items, &e); FAILED(hr)) return hr;
    return e->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(enumerator));
}

class InstrumentDescription : public ComObject<InstrumentDescription, IInstrumentEx> {
public:
    explicit InstrumentDescription(ChassisInstrument d) : d_(std::move(d)) {}
    HRESULT get_Name(BSTR* name) override { return CopyText(d_.name, name); }
    HRESULT get_Identifier(LONG* id) override { return CopyValue(d_.identifier, id); }
    HRESULT get_IsMonoInstrument(VARIANT_BOOL* mono) override { return CopyValue(Bool(d_.mono), mono); }
    HRESULT get_IsExecAdapter(VARIANT_BOOL* adapter) override { return CopyValue(Bool(d_.exec_adapter), adapter); }
    HRESULT get_ClassId(BSTR* class_id) override { return CopyText(d_.class_id, class_id); }
    HRESULT get_Enable(VARIANT_BOOL* enabled) override { return CopyValue(Bool(d_.enable), enabled); }

private:
    ChassisInstrument d_;
};

class Module : public ComObject<Module, IModuleEx2> {
public:
    explicit Module(ChassisModule m) : m_(std::move(m)) {}
    HRESULT get_LogicalNumber(LONG* number) override { return CopyValue(m_.logical_number, number); }
    HRESULT get_UserGivenName(BSTR* name) override { return CopyText(m_.user_given_name, name); }
    HRESULT get_InstrumentEx(IInstrumentEx** instrument) override {
        if (!instrument) return E_POINTER;
        *instrument = nullptr;
        if (!m_.instrument) return S_OK;
        return InstrumentDescription::CreateInstance(IInstrumentEx::iid, reinterpret_cast<void**>(instrument),
                                                     *m_.instrument);
    }

private:
    ChassisModule m_;
};

class ModuleCollection : public ComObject<ModuleCollection, IModuleCollection> {
public:
    explicit ModuleCollection(std::vector<ChassisModule> modules) : modules_(std::move(modules)) {}
    HRESULT get_Count(LONG* count) override { return CopyValue(static_cast<LONG>(modules_.size()), count); }
    HRESULT get__NewEnum(IUnknown** enumerator) override { return Enumerate<Module>(modules_, enumerator); }

private:
    std::vector<ChassisModule> modules_;
};

class Unit : public ComObject<Unit, IUnitEx> {
public:
    explicit Unit(ChassisUnit u) : u_(std::move(u)) {}
    HRESULT get_SerialNumber(BSTR* serial) override { return CopyText(u_.serial_number, serial); }
    HRESULT get_UnitType(CindralLib::EUnitType* type) override {
        return CopyValue(static_cast<CindralLib::EUnitType>(u_.type), type);
    }

private:
    ChassisUnit u_;
};

using UnitItems = std::vector<CComPtr<IDispatch>>;

// Hands out the collection's units, each as a new reference in a VARIANT,
// without copying the list: the units never change once made.
class UnitEnumerator : public ComObject<UnitEnumerator, IEnumVARIANT> {
public:
    explicit UnitEnumerator(std::shared_ptr<const UnitItems> units, std::size_t position = 0)
        : units_(std::move(units)), position_(position) {}

    HRESULT Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        if (!out || (count != 1 && !fetched)) return E_POINTER;
        const std::size_t at = Take(count);
        const auto n = static_cast<ULONG>(std::min<std::size_t>(count, units_->size() - at));
        for (ULONG i = 0; i < n; ++i) {
            IDispatch* unit = (*units_)[at + i];
            unit->AddRef();
            out[i].vt = VT_DISPATCH;
            out[i].pdispVal = unit;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        const std::size_t at = Take(count);
        return units_->size() - at >= count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        position_.exchange(0, std::memory_order_acq_rel);
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override {
        if (!copy) return E_POINTER;
        UnitEnumerator* made = nullptr;
        const HRESULT created = CreateInstance(&made, units_, position_.load(std::memory_order_acquire));
        *copy = made;
        return created;
    }

private:
    // Moves past up to `count` units and gives where they start. Every
    // change of the place is a read-modify-write that orders: the collection
    // hands an enumerator out again and resets it after its last holder's
    // release, and that reset then follows the holder's last move.
    std::size_t Take(ULONG count) {
        std::size_t at = position_.load(std::memory_order_acquire);
        while (!position_.compare_exchange_weak(at, at + std::min<std::size_t>(count, units_->size() - at),
                                                std::memory_order_acq_rel, std::memory_order_acquire)) {
        }
        return at;
    }

    const std::shared_ptr<const UnitItems> units_;
    std::atomic<std::size_t> position_;
};

// The units are made with the collection and shared by its enumerators. The
// executive enumerates them for every identification and lets go of each
// enumerator before the next: one no one else holds is handed out again.
class UnitCollection : public ComObject<UnitCollection, IUnitCollection> {
public:
    explicit UnitCollection(std::vector<ChassisUnit> units) : described_(std::move(units)) {}
    HRESULT FinalConstruct() {
        auto made = std::make_shared<UnitItems>();
        made->reserve(described_.size());
        for (const ChassisUnit& u : described_) {
            CComPtr<IDispatch> unit;
            if (HRESULT hr = Unit::CreateInstance(IDispatch::iid, reinterpret_cast<void**>(&unit), u); FAILED(hr))
                return hr;
            made->push_back(std::move(unit));
        }
        units_ = std::move(made);
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown** enumerator) override {
        if (!enumerator) return E_POINTER;
        *enumerator = nullptr;
        std::lock_guard hold(lock_);
        // Only this collection can add a reference to its kept enumerator,
        // under the lock: a count of two after ours means it was idle.
        if (!kept_ || kept_->AddRef() != 2) {
            if (kept_) {
                kept_->Release();
                kept_->Release();
                kept_ = nullptr;
            }
            if (HRESULT hr = UnitEnumerator::CreateInstance(&kept_, units_); FAILED(hr)) return hr;
            kept_->AddRef();
        }
        kept_->Reset();
        *enumerator = static_cast<IEnumVARIANT*>(kept_);
        return S_OK;
    }
    ~UnitCollection() {
        if (kept_) kept_->Release();
    }

private:
    const std::vector<ChassisUnit> described_;
    std::shared_ptr<const UnitItems> units_;
    std::mutex lock_;
    UnitEnumerator* kept_ = nullptr;
};

class Platform : public ComObject<Platform, IBasicPlatform2, IPlatformOption> {
public:
    HRESULT get_Modules(IModuleCollection** modules) override {
        if (!modules) return E_POINTER;
        *modules = nullptr;
        return ModuleCollection::CreateInstance(IModuleCollection::iid, reinterpret_cast<void**>(modules),
                                                CurrentChassis().modules);
    }
    // One collection for each chassis served, kept until the next one.
    HRESULT get_Units(IUnitCollection** units) override {
        if (!units) return E_POINTER;
        *units = nullptr;
        std::lock_guard hold(units_lock_);
        const std::uint64_t served = ServedChassisNumber();
        if (!units_ || served != units_chassis_) {
            if (HRESULT hr = MakeUnits(); FAILED(hr)) return hr;
            units_chassis_ = served;
        }
        *units = units_;
        units_->AddRef();
        return S_OK;
    }
    HRESULT SetRemoteMode(LONG mode) override {
        if (mode < kRemoteModeLocal || mode > kRemoteModeLocalWithLockout) return E_INVALIDARG;
        NoteRemoteMode(mode);
        return S_OK;
    }
    HRESULT get_Enabled(LONG* enabled) override { return CopyValue(LONG{OptionEnabled() ? 1 : 0}, enabled); }
    HRESULT put_Enabled(LONG enabled) override {
        NoteOption(enabled != 0);
        return S_OK;
    }

private:
    // A new collection of the chassis' units, made only when the chassis
    // served changes: kept apart from the look-up each identification makes.
    [[gnu::noinline]] HRESULT MakeUnits() {
        CComPtr<IUnitCollection> made;
        if (HRESULT hr = UnitCollection::CreateInstance(IUnitCollection::iid, reinterpret_cast<void**>(&made),
                                                        CurrentChassis().units);
            FAILED(hr))
            return hr;
        units_ = made;
        return S_OK;
    }

    std::mutex units_lock_;
    CComPtr<IUnitCollection> units_;
    std::uint64_t units_chassis_ = 0;
};

}  // namespace

HRESULT CreatePlatform(IUnknown** platform) {
    return Platform::CreateInstance(IUnknown::iid, reinterpret_cast<void**>(platform));
}

}  // namespace quor::outside::vesk
