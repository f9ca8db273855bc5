/*
 * Gives the tests their handles on the simulated GPIB hardware and device manager. Both live in
 * libraries that are loaded by name at run time, so a fixture sets the module folder to
 * `StandInFolder` before it first calls `Bus` or `TakeStateChanges`. Each of these two looks its
 * function up once and keeps the result for the whole process, so the tests of one program share a
 * single bus. `FakeGpibSettings` is independent of them and feeds the channel its setup from
 * public fields.
 */
#pragma once
// What the GPIB tests share: the stand-in libraries loaded from the build's
// lib folder (beside the tests folder), the simulated bus's controller, the
// device manager's record of state changes, and GPIB settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outside/ni_device/ni_controller.h"
#include "outside/ni_device/setupapi.h"
#include "platform/com/object.h"
#include "platform/win/library.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote::testing {

// The build's lib folder: the test programs live in <build>/tests.
inline std::filesystem::path StandInFolder() {
    // Follows the link to the running program: from build/tests/name the two parent steps lead to
    // build/tests and then build, to which lib is added.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "lib";
}

template <class Function>
Function* StandInFunction(const char* library, const char* name) {
    HMODULE module = LoadLibraryA(library);
    EXPECT_NE(module, nullptr) << library;
    if (!module) return nullptr;
    // The detour through `void (*)()` is the generic form that GCC's warning about function casts
    // lets pass.
    auto* function = reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    EXPECT_NE(function, nullptr) << name;
    return function;
}

inline nidevice::IGpibController& Bus() {
    static nidevice::IGpibController* bus =
        StandInFunction<nidevice::ControllerFunction>(nidevice::kLibraryName, nidevice::kControllerFunction)();
    return *bus;
}

inline std::vector<std::string> TakeStateChanges() {
    static auto* take =
        StandInFunction<setupapi::StateChangesFunction>(setupapi::kLibraryName, setupapi::kStateChanges);
    std::vector<std::string> changes;
    take(&changes);
    return changes;
}

// Has values for just the four settings with a field; the other getters and all setters return
// E_NOTIMPL. A test therefore writes the fields before it starts the channel.
class FakeGpibSettings : public quor::com::ComObject<FakeGpibSettings, LINDRELLib::IKvGpibConfig> {
public:
    static CComPtr<FakeGpibSettings> Create() {
        CComPtr<FakeGpibSettings> settings;
        FakeGpibSettings::CreateInstance(&settings);
        return settings;
    }

    HRESULT RestoreGpibDefaults() override { return E_NOTIMPL; }
    HRESULT get_SystemController(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_SystemController(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_EndSequenceOnWrite(LINDRELLib::EGpibWriteEnd* v) override { return Give(write_end, v); }
    HRESULT put_EndSequenceOnWrite(LINDRELLib::EGpibWriteEnd) override { return E_NOTIMPL; }
    HRESULT get_EndSequenceOnRead(LINDRELLib::EGpibReadEnd*) override { return E_NOTIMPL; }
    HRESULT put_EndSequenceOnRead(LINDRELLib::EGpibReadEnd) override { return E_NOTIMPL; }
    HRESULT get_HighSpeed488(VARIANT_BOOL* v) override { return Give(high_speed, v); }
    HRESULT put_HighSpeed488(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_PrimaryAddress(LONG* v) override { return Give(primary, v); }
    HRESULT put_PrimaryAddress(LONG) override { return E_NOTIMPL; }
    HRESULT get_SecondaryAddress(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SecondaryAddress(LONG) override { return E_NOTIMPL; }
    HRESULT get_BoardIndex(LONG*) override { return E_NOTIMPL; }
    HRESULT put_BoardIndex(LONG) override { return E_NOTIMPL; }
    HRESULT get_BusTimeout(LINDRELLib::EBusTimeout*) override { return E_NOTIMPL; }
    HRESULT put_BusTimeout(LINDRELLib::EBusTimeout) override { return E_NOTIMPL; }
    HRESULT get_BusTiming(LINDRELLib::EBusTiming* v) override { return Give(timing, v); }
    HRESULT put_BusTiming(LINDRELLib::EBusTiming) override { return E_NOTIMPL; }

    LINDRELLib::EGpibWriteEnd write_end = LINDRELLib::LAST_WRITE_EOS_EOI;
    VARIANT_BOOL high_speed = VARIANT_FALSE;
    LONG primary = 5;
    LINDRELLib::EBusTiming timing = LINDRELLib::DELAY_500NS;

private:
    // Both arguments must agree on the type, as `T` is deduced from each; a null `out` gives
    // E_POINTER.
    template <class T>
    static HRESULT Give(T value, T* out) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
};

}  // namespace quor::remote::testing
