#pragma once
// What the statistics of the physical interfaces give a client beyond the
// kit's rows: their 64-bit rates as VT_CY holding the bit/s unscaled, the
// offset 0 while nothing is received, and snapshots of an alarm or error
// by its exact type, E_INVALIDARG and no item for a type of no member.
// `Db` keeps its rates in Wide().
#include "instruments/transport/object_model/statistic_items.h"
#include "instruments/transport/layers/common/layer_com.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Db>
class ComPhysicalStatistic : public LayerCom<T, Clsid, Itf, Db> {
protected:
    HRESULT ReadRate(const char* member, VARIANT* value) {
        return this->Frame(Itf::iid, [&] {
            Db* record = this->Require(value);
            DbObjectKey key(record);
            Refresh(*record);
            Answer(record->Wide().Value(member), value);
        });
    }
    HRESULT ReadOffset(VARIANT* value) {
        return this->Frame(Itf::iid, [&] {
            Db* record = this->Require(value);
            DbObjectKey key(record);
            Refresh(*record);
            const auto& wide = record->Wide();
            Answer(wide.Value("Frequency") == 0 ? 0 : wide.Value("FrequencyOffset"), value);
        });
    }
    template <class Item>
    HRESULT Snapshot(LONG type, typename Item::interface_type** out) {
        return this->Frame(Itf::iid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            return HandOutItem<Item>(
                record,
                [&] {
                    Refresh(*record);
                    constexpr LayerMap map =
                        std::is_same_v<typename Item::record_type, AlarmContainer> ? LayerMap::Alarm : LayerMap::Error;
                    return static_cast<const DbData<typename Item::record_type>*>(
                        record->Members().FindKeyed(map, static_cast<int>(type)));
                },
                out);
        });
    }

private:
    static void Refresh(DbObject& record) {
        if (!record.IsOwner()) record.RequestUpdateFromOwner();
    }
    static void Answer(std::int64_t rate, VARIANT* value) {
        value->vt = VT_CY;
        value->cyVal.int64 = rate;
    }
};

}  // namespace quor::transport
