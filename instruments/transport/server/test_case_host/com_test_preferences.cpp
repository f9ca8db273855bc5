/*
 * Exposes the background and stuff column preferences of the bound DbTestPreferences record. Each
 * public method only names a record member by its accessor: the lists of valid values go through
 * Available, the getters and setters through GetMemberProperty and PutMemberProperty.
 */
#include "instruments/transport/server/test_case_host/com_test_preferences.h"

#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/test_case/db_test_preferences.h"

namespace quor::transport {

namespace {
using P = DbTestPreferences;
}  // namespace

// Builds the list of values a member accepts. List appears in no argument, so the caller must name
// it, while Itf and Member are deduced. A List pointer must convert to Itf, because the detached
// list is assigned to `*out`.
template <class List, class Itf, class Member>
HRESULT ComTestPreferences::Available(Itf** out, Member& (DbTestPreferences::*member)()) {
    return Frame(ITestPreferences::iid, [&]() -> HRESULT {
        if (!out) ComInstrumentErrorInfo::Throw(E_POINTER);
        *out = nullptr;
        DbTestPreferences* preferences = RequireDbObjectAs<DbTestPreferences>();
        std::set<BYTE> valid;
        {
            // The values are copied under the key, so the list is created and filled without
            // holding the record.
            DbObjectKey key(preferences);
            valid = (preferences->*member)().GetValidValues();
        }
        CComPtr<List> list;
        const HRESULT made = List::CreateInstance(&list.p);
        if (FAILED(made)) return made;
        // The local set is not needed again and is moved. `*out` is set only after this, so a
        // failed creation leaves it null.
        list->AddValues(std::move(valid));
        *out = list.Detach();
        return S_OK;
    });
}

HRESULT ComTestPreferences::GetAvailableSdhHopBackground(ISdhBackgroundList** backgrounds) {
    return Available<ComSdhBackgroundList>(backgrounds, &P::SdhHopBackground);
}
HRESULT ComTestPreferences::GetAvailableSdhLopBackground(ISdhBackgroundList** backgrounds) {
    return Available<ComSdhBackgroundList>(backgrounds, &P::SdhLopBackground);
}
// Only the list class differs from the SDH calls.
HRESULT ComTestPreferences::GetAvailablePdhBackground(IPdhBackgroundList** backgrounds) {
    return Available<ComPdhBackgroundList>(backgrounds, &P::PdhBackground);
}

HRESULT ComTestPreferences::get_SdhHopBackground(ESdhBackgrounds* background) {
    return GetMemberProperty(ITestPreferences::iid, &P::SdhHopBackground, background);
}
HRESULT ComTestPreferences::put_SdhHopBackground(ESdhBackgrounds background) {
    return PutMemberProperty(ITestPreferences::iid, &P::SdhHopBackground, background);
}
HRESULT ComTestPreferences::get_SdhLopBackground(ESdhBackgrounds* background) {
    return GetMemberProperty(ITestPreferences::iid, &P::SdhLopBackground, background);
}
HRESULT ComTestPreferences::put_SdhLopBackground(ESdhBackgrounds background) {
    return PutMemberProperty(ITestPreferences::iid, &P::SdhLopBackground, background);
}
HRESULT ComTestPreferences::get_PdhBackground(EPdhBackgrounds* background) {
    return GetMemberProperty(ITestPreferences::iid, &P::PdhBackground, background);
}
HRESULT ComTestPreferences::put_PdhBackground(EPdhBackgrounds background) {
    return PutMemberProperty(ITestPreferences::iid, &P::PdhBackground, background);
}
// The interface says Column and the record's accessor Columns; both name the same preference.
HRESULT ComTestPreferences::get_Sts1StuffColumnStatus(VARIANT_BOOL* overwritten) {
    return GetMemberProperty(ITestPreferences::iid, &P::Sts1StuffColumnsStatus, overwritten);
}
HRESULT ComTestPreferences::put_Sts1StuffColumnStatus(VARIANT_BOOL overwritten) {
    return PutMemberProperty(ITestPreferences::iid, &P::Sts1StuffColumnsStatus, overwritten);
}

}  // namespace quor::transport
