/*
 * Answers clients by copying from the database's DbAlarmSummaryStatistic into new COM objects.
 * Each request runs inside Frame, fetches the summary, refuses a null out-pointer and clears it,
 * then reads the summary while a DbObjectKey on it exists. The result stays in a smart pointer
 * until it is complete and is detached only then, so a failure on the way frees it and leaves the
 * client's pointer null.
 */
#include "instruments/transport/server/test_case_host/com_alarm_summary.h"

#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/test_case/db_alarm_summary_statistic.h"
#include "instruments/transport/server/test_case_host/com_alarm_summary_layer.h"

namespace quor::transport {

namespace {

// The snapshot must come in empty, since CreateInstance writes to the raw pointer without
// releasing an earlier object. Both callers hold the summary's key during the call.
HRESULT Snapshot(const AlarmSummaryLayer& record, CComPtr<ComAlarmSummaryLayer>& snapshot) {
    const HRESULT made = ComAlarmSummaryLayer::CreateInstance(&snapshot.p);
    if (SUCCEEDED(made)) snapshot->Refresh(record);
    return made;
}

}  // namespace

HRESULT ComAlarmSummary::GetAvailableAlarmSummaryLayers(IAlarmSummaryLayerIdList** layers) {
    return Frame(IAlarmSummary::iid, [&]() -> HRESULT {
        // Fetched before the pointer check, so a failure here is reported ahead of E_POINTER.
        DbAlarmSummaryStatistic* summary = RequireDbObjectAs<DbAlarmSummaryStatistic>();
        if (!layers) ComInstrumentErrorInfo::Throw(E_POINTER);
        *layers = nullptr;
        std::set<BYTE> supported;
        {
            // The key lasts only for this block; the list is created and filled from the copied
            // set after the key is gone.
            DbObjectKey key(summary);
            supported = summary->GetSupportedLayers();
        }
        CComPtr<ComAlarmSummaryLayerIdList> list;
        const HRESULT made = ComAlarmSummaryLayerIdList::CreateInstance(&list.p);
        if (FAILED(made)) return made;
        list->AddValues(std::move(supported));
        *layers = list.Detach();
        return S_OK;
    });
}

HRESULT ComAlarmSummary::GetAlarmSummaryLayer(EAlarmSummaryLayer layer, IAlarmSummaryLayer** snapshot) {
    return Frame(IAlarmSummary::iid, [&]() -> HRESULT {
        DbAlarmSummaryStatistic* summary = RequireDbObjectAs<DbAlarmSummaryStatistic>();
        if (!snapshot) ComInstrumentErrorInfo::Throw(E_POINTER);
        *snapshot = nullptr;
        CComPtr<ComAlarmSummaryLayer> item;
        {
            // The key covers the lookup and the copy, because member points to a layer of the
            // summary.
            DbObjectKey key(summary);
            const DbAlarmSummaryStatistic::Layer* member = summary->GetLayer(layer);
            // A null member means that the summary has no such layer; the client's pointer is
            // already null at this throw.
            if (!member) throw ExceptionInvalidArgumentError("Layer not supported", "ComAlarmSummary", __LINE__);
            const HRESULT made = Snapshot(member->GetValue(), item);
            if (FAILED(made)) return made;
        }
        *snapshot = item.Detach();
        return S_OK;
    });
}

// The common path of the four alarm getters, which differ only in the member function they pass as
// get. The COM object is made before the key is taken, so the key is held just for the copy.
HRESULT ComAlarmSummary::GetAlarm(IAlarm** alarm, AlarmGetter get) {
    return Frame(IAlarmSummary::iid, [&]() -> HRESULT {
        DbAlarmSummaryStatistic* summary = RequireDbObjectAs<DbAlarmSummaryStatistic>();
        if (!alarm) ComInstrumentErrorInfo::Throw(E_POINTER);
        *alarm = nullptr;
        CComPtr<ComAlarm> item;
        const HRESULT made = ComAlarm::CreateInstance(&item.p);
        if (FAILED(made)) return made;
        {
            DbObjectKey key(summary);
            item->SetAlarm((summary->*get)().GetValue());
        }
        *alarm = item.Detach();
        return S_OK;
    });
}

HRESULT ComAlarmSummary::GetGlobalAlarm(IAlarm** alarm) { return GetAlarm(alarm, &DbAlarmSummaryStatistic::GetGlobalAlarm); }
HRESULT ComAlarmSummary::GetSdtAlarm(IAlarm** alarm) { return GetAlarm(alarm, &DbAlarmSummaryStatistic::GetSdtAlarm); }
HRESULT ComAlarmSummary::GetLogFullAlarm(IAlarm** alarm) {
    return GetAlarm(alarm, &DbAlarmSummaryStatistic::GetLogFullAlarm);
}
HRESULT ComAlarmSummary::GetLocAlarm(IAlarm** alarm) { return GetAlarm(alarm, &DbAlarmSummaryStatistic::GetLocAlarm); }

HRESULT ComAlarmSummary::GetAlarmSummaryLayerList(IAlarmSummaryLayerList** layers) {
    return Frame(IAlarmSummary::iid, [&]() -> HRESULT {
        DbAlarmSummaryStatistic* summary = RequireDbObjectAs<DbAlarmSummaryStatistic>();
        if (!layers) ComInstrumentErrorInfo::Throw(E_POINTER);
        *layers = nullptr;
        CComPtr<ComAlarmSummaryLayerList> list;
        const HRESULT made = ComAlarmSummaryLayerList::CreateInstance(&list.p);
        if (FAILED(made)) return made;
        // Held to the end of the walk, since the loop follows pointers to the summary's layers.
        // Declared after the list, it is given up before the list is released on an early return.
        DbObjectKey key(summary);
        for (const DbAlarmSummaryStatistic::Layer* member : summary->GetLayerList()) {
            // Unused layers are skipped, so a position in the list is no layer number: if only the
            // second and fifth layers are in use, they become the first and second items.
            if (!member->GetValue().IsUsed()) continue;
            CComPtr<ComAlarmSummaryLayer> item;
            const HRESULT snapped = Snapshot(member->GetValue(), item);
            // One failure drops the whole list, with the items already added, rather than handing
            // out a part.
            if (FAILED(snapped)) return snapped;
            list->Add(item);
        }
        *layers = list.Detach();
        return S_OK;
    });
}

}  // namespace quor::transport
