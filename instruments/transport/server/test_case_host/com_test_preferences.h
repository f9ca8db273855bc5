/*
 * Declares the COM object through which a client lists the backgrounds and reads or writes the
 * four settings, each setting as a get and put pair. The lists can be read but not set. Results
 * come back through pointer arguments, while the HRESULT carries success or failure.
 */
#pragma once
// The client's view of the test preferences: the backgrounds that may be
// chosen, and the four settings.
#include <set>

#include "instruments/transport/object_model/com_base_configuration.h"
#include "instruments/transport/server/test_case_host/test_preferences_interfaces.h"

class DbTestPreferences;

namespace quor::transport {

class ComTestPreferences
    : public ComBaseConfiguration<ComTestPreferences, CLSID_ComTestPreferences, ITestPreferences,
                                  ITestPreferences::iid, LIBID_PirrowLib> {
public:
    HRESULT GetAvailableSdhHopBackground(ISdhBackgroundList** backgrounds) override;
    HRESULT GetAvailableSdhLopBackground(ISdhBackgroundList** backgrounds) override;
    HRESULT GetAvailablePdhBackground(IPdhBackgroundList** backgrounds) override;
    HRESULT get_SdhHopBackground(ESdhBackgrounds* background) override;
    HRESULT put_SdhHopBackground(ESdhBackgrounds background) override;
    HRESULT get_SdhLopBackground(ESdhBackgrounds* background) override;
    HRESULT put_SdhLopBackground(ESdhBackgrounds background) override;
    HRESULT get_PdhBackground(EPdhBackgrounds* background) override;
    HRESULT put_PdhBackground(EPdhBackgrounds background) override;
    HRESULT get_Sts1StuffColumnStatus(VARIANT_BOOL* overwritten) override;
    HRESULT put_Sts1StuffColumnStatus(VARIANT_BOOL overwritten) override;

private:
    // One form for list queries: `member` points to the DbTestPreferences accessor that yields the
    // wanted field by reference, so the same body can serve several fields. Itf and Member follow
    // from the arguments; List does not and must be named in the call.
    template <class List, class Itf, class Member>
    HRESULT Available(Itf** out, Member& (DbTestPreferences::*member)());
};

}  // namespace quor::transport
