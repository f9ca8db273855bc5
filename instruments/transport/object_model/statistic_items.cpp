/*
 * Hands stored alarm, error and counter records to clients as COM items: the record is given by
 * the caller or looked up by type, and HandOutItem does the rest.
 */
#include "instruments/transport/object_model/statistic_items.h"

namespace quor::transport {

namespace {

template <class Records>
auto find_record(const Records& records, std::uint32_t type) -> typename Records::mapped_type {
    // A type without a record gives null, which HandOutItem turns into E_INVALIDARG.
    const auto found = records.find(type);
    return found == records.end() ? nullptr : found->second;
}

}  // namespace

HRESULT GetAlarmItem(DbObject* object, const DbData<AlarmContainer>* alarm, IAlarm** out) {
    return HandOutItem<ComAlarm>(object, [&] { return alarm; }, out);
}

HRESULT GetErrorItem(DbObject* object, const DbData<ErrorContainer>* error, IError** out) {
    return HandOutItem<ComError>(object, [&] { return error; }, out);
}

HRESULT GetCounterItem(DbObject* object, const DbData<CounterContainer>* counter, ICounter** out) {
    return HandOutItem<ComCounter>(object, [&] { return counter; }, out);
}

HRESULT GetAlarmItem(DbBaseStatistic* statistic, std::uint32_t type, IAlarm** out) {
    // The search sits in a lambda so that it runs after HandOutItem has checked `statistic` for
    // null and taken its database key.
    return HandOutItem<ComAlarm>(statistic, [&] { return find_record(statistic->GetAlarms(), type); }, out);
}

HRESULT GetErrorItem(DbBaseStatistic* statistic, std::uint32_t type, IError** out) {
    return HandOutItem<ComError>(statistic, [&] { return find_record(statistic->GetErrors(), type); }, out);
}

}  // namespace quor::transport
