/*
 * Hands a client single alarms and errors of the multiplex section receiver as COM items. Both
 * getters differ only in the collection they search and the member they read; HandOutKnown does
 * the rest.
 */
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_statistic_rx.h"

#include <cstdint>

#include "instruments/transport/framework/com/statistic_items.h"

namespace quor::transport {

namespace {

// The item of the member `read` gives, if `records` holds the type's low byte.
template <class Item, class Records, class Read>
HRESULT HandOutKnown(DbMsStatisticRx* record, const Records& records, LONG type, Read read,
                     typename Item::interface_type** out) {
    // Only the low byte selects a member: 0x102 looks up 2, and -1 looks up 255.
    const auto key = static_cast<std::uint32_t>(type) & 0xFF;
    return HandOutItem<Item>(
        record,
        [&] {
            // The key is looked up before `read` runs, so an unknown type ends here.
            if (!records.contains(key)) ComInstrumentErrorInfo::Throw(E_UNEXPECTED);
            return &read(key);
        },
        out);
}

}  // namespace

HRESULT ComMultiplexSectionStatisticRx::GetAlarm(EMultiplexSectionAlarmType type, IAlarm** alarm) {
    return Frame(IMultiplexSectionStatisticRx::iid, [&] {
        DbMsStatisticRx* record = RequireDbObjectAs<DbMsStatisticRx>();
        // The `auto&` return matters: HandOutKnown takes the address of the result, which must be
        // the record's member and not a temporary.
        return HandOutKnown<ComAlarm>(
            record, record->GetAlarms(), type, [&](std::uint32_t key) -> auto& { return record->GetAlarm(key); },
            alarm);
    });
}

HRESULT ComMultiplexSectionStatisticRx::GetError(EMultiplexSectionErrorType type, IError** error) {
    return Frame(IMultiplexSectionStatisticRx::iid, [&] {
        DbMsStatisticRx* record = RequireDbObjectAs<DbMsStatisticRx>();
        return HandOutKnown<ComError>(
            record, record->GetErrors(), type, [&](std::uint32_t key) -> auto& { return record->GetError(key); },
            error);
    });
}

}  // namespace quor::transport
