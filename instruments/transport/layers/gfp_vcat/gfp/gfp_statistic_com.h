#pragma once
// What the GFP statistics classes share beyond the kit's rows: snapshots of
// a counter, error or alarm of their record. A key the record has no
// member of is E_INVALIDARG, and nothing is asked of the module.
#include "instruments/transport/framework/com/statistic_items.h"
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Db>
class GfpStatisticCom : public LayerCom<T, Clsid, Itf, Db> {
protected:
    GfpStatisticCom() = default;

    HRESULT CounterOf(LONG key, ICounter** counter) {
        return this->Frame(Itf::iid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            return Snapshot<ComCounter>(record, record->FindCounter(key), counter);
        });
    }
    // The member of `key` in one of the record's maps.
    template <class Item>
    HRESULT KeyedOf(LayerMap map, LONG key, typename Item::interface_type** item) {
        return this->Frame(Itf::iid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            return Snapshot<Item>(record, record->Members().FindKeyed(map, static_cast<int>(key)), item);
        });
    }

private:
    template <class Item>
    static HRESULT Snapshot(Db* record, DbDataBase* member, typename Item::interface_type** out) {
        using Record = DbData<typename Item::record_type>;
        return HandOutItem<Item>(
            record,
            [&]() -> const Record* {
                if (!member) return nullptr;
                if (!record->IsOwner()) record->RequestUpdateFromOwner();
                return static_cast<const Record*>(member);
            },
            out);
    }
};

}  // namespace quor::transport
