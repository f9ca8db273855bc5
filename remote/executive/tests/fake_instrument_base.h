#pragma once
// The base of the executive tests' instrument objects: the instrument
// contract with only its state left to the test, and an automation
// interface without members, which gives the object the IDispatch that the
// executive binds (a fake answers Invoke itself where it needs to).
#include "outside/tavrick/instrument.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"

namespace quor::remote::testing {

struct IFakeAutomation : IDispatch {
    static constexpr IID iid = "{9A4C2E71-3B58-4D0F-A6E2-7C1B95D3F048}"_guid;

protected:
    ~IFakeAutomation() = default;
};

}  // namespace quor::remote::testing

template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<quor::remote::testing::IFakeAutomation>() {
    static const DispatchTable table{};
    return table;
}

namespace quor::remote::testing {

template <class T, class... More>
class FakeInstrumentBase : public quor::com::ComObject<T, IFakeAutomation, Tavrick::IInstrument, More...> {
public:
    HRESULT get_StateText(BSTR* text) override {
        *text = nullptr;
        return E_NOTIMPL;
    }
    HRESULT RestoreDefaultConfig() override { return E_NOTIMPL; }

protected:
    ~FakeInstrumentBase() = default;
};

}  // namespace quor::remote::testing
