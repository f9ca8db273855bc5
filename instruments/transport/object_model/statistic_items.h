#pragma once
// What every statistic object's GetAlarm, GetError and GetCounter does, run
// inside the method's frame: check the database object and the out-pointer
// (E_POINTER), create the item (its failure is the answer), copy the record
// under the database key, and hand the item out with one reference for the
// caller. A type the statistic object has no record of is E_INVALIDARG.
#include <cstdint>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_counter.h"
#include "instruments/transport/object_model/com_error.h"

namespace quor::transport {

// The record that `lookup()` finds, under the database key of `object`.
template <class Item, class Lookup>
HRESULT HandOutItem(DbObject* object, Lookup&& lookup, typename Item::interface_type** out) {
    if (!object || !out) ComInstrumentErrorInfo::Throw(E_POINTER);
    *out = nullptr;
    CComPtr<Item> item;
    const HRESULT created = Item::CreateInstance(&item.p);
    if (FAILED(created)) return created;
    {
        DbAccessKey key(object);
        const DbData<typename Item::record_type>* record = lookup();
        if (!record) ComInstrumentErrorInfo::Throw(E_INVALIDARG);
        item->SetRecord(record->GetValue());
    }
    *out = item.Detach();
    return S_OK;
}

// A record of a statistic object's own.
HRESULT GetAlarmItem(DbObject* object, const DbData<AlarmContainer>* alarm, IAlarm** out);
HRESULT GetErrorItem(DbObject* object, const DbData<ErrorContainer>* error, IError** out);
HRESULT GetCounterItem(DbObject* object, const DbData<CounterContainer>* counter, ICounter** out);
// The alarm or error registered under `type` in a layer's statistic object.
HRESULT GetAlarmItem(DbBaseStatistic* statistic, std::uint32_t type, IAlarm** out);
HRESULT GetErrorItem(DbBaseStatistic* statistic, std::uint32_t type, IError** out);

}  // namespace quor::transport
