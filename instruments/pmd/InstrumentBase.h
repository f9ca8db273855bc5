#pragma once
// The part of the PMD analyser object that answers the platform's contract
// for an instrument on one module. It owns the direct-access object, which
// the initialisation makes; before that, what needs it answers E_UNEXPECTED.
#include <memory>

#include "instruments/pmd/DirectAccess.h"
#include "outside/tavrick/instrument.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/object.h"

namespace Quellis {

class CInstrumentBase : public Tavrick::IMonoModuleInstrument, public Tavrick::IInstrument {
public:
    using com_interfaces = quor::com::interfaces<Tavrick::IInstrument, Tavrick::IMonoModuleInstrument>;

    // ---- IMonoModuleInstrument
    HRESULT GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) override;
    HRESULT RestoreDefaultConfig() override;
    HRESULT get_SerialNumber(BSTR* value) override;
    HRESULT get_Identifier(BSTR* value) override;
    HRESULT PrepareForRemoval() override;
    HRESULT get_ModuleFlag(VARIANT_BOOL* value) override;
    HRESULT put_ModuleFlag(VARIANT_BOOL value) override;
    HRESULT get_DSPVersions(BSTR* value) override;

    // ---- IInstrument
    HRESULT get_State(LONG* state) override;
    HRESULT get_StateText(BSTR* text) override;

    virtual ~CInstrumentBase();
    virtual void Lock() {}
    virtual void Unlock() {}
    // Tells the instrument-state clients of a state and its text.
    virtual void NotifyState(LONG state, BSTR text) = 0;
    // Sends a completion event (InitCompleted...) to the instrument's clients.
    virtual void FireCompletion(LONG dispid, LONG result) = 0;

protected:
    CInstrumentBase() = default;
    // The direct-access object; E_UNEXPECTED (as an exception) before the
    // initialisation made it.
    CDirectAccess& DA() const;

    std::unique_ptr<CDirectAccess> m_da;
};

}  // namespace Quellis
