#pragma once
// The module controller's contract (type library Sondrel), which the PMD
// analyser and the optical loss test set hold for their module. Called by
// vtable only, from inside the process.
#include "platform/com/automation_types.h"
#include "platform/com/unknown.h"

namespace Sondrel {

struct IModuleController : IUnknown {
    static constexpr IID iid = "{AD3FAF4D-1A9E-4BE4-B4E1-9369D664E1A5}"_guid;
    // Success means started; the end comes as the controller's event 1 where
    // the controller has events.
    virtual HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot,
                               VARIANT_BOOL reserveModule) = 0;                        // position 3
    virtual HRESULT GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) = 0;  // position 4
    virtual HRESULT RestoreDefaultConfig() = 0;                                        // position 5
    virtual HRESULT get_SerialNumber(BSTR* serial) = 0;                                // position 6
    virtual HRESULT get_Identifier(BSTR* identifier) = 0;                              // position 7
    virtual HRESULT get_State(LONG* state) = 0;                                        // position 8
    virtual HRESULT PrepareForRemoval() = 0;                                           // position 9
    virtual HRESULT get_ModuleFlag(VARIANT_BOOL* flag) = 0;                            // position 10
    virtual HRESULT put_ModuleFlag(LONG flag) = 0;                                     // position 11
    // The PMD module's controller answers its signal-processor versions as
    // one text here; the loss test set's controller hands an array of texts
    // through the same position (read it as SAFEARRAY* there).
    virtual HRESULT get_DSPVersions(BSTR* versions) = 0;                               // position 12

protected:
    ~IModuleController() = default;
};

}  // namespace Sondrel
