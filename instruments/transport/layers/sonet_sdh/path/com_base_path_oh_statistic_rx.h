/*
 * Reads one overhead byte for a client: the index is turned into a key, the record is locked and,
 * unless it is the owner, refreshed before its value is copied out. The layer's class supplies
 * just its identity and interface.
 */
#pragma once
// The path overhead bytes a path receiver reads, for a client, over its
// DbBasePathOhStatisticRx.
#include "instruments/transport/database/db_base_path_oh_statistic_rx.h"
#include "instruments/transport/layers/common/layer_named_rows.h"
#include "instruments/transport/layers/sonet_sdh/path/path_interfaces.h"
#include "instruments/transport/layers/sonet_sdh/path/path_keys.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf>
class ComBasePathOhStatisticRx : public LayerCom<T, Clsid, Itf, DbBasePathOhStatisticRx> {
public:
    QUOR_LAYER_METHODS(IBasePathOhStatisticRx)

    HRESULT GetOhByte(EPathOhByte byte, LONG* value) override {
        return this->Frame(IBasePathOhStatisticRx::iid, [&] {
            DbBasePathOhStatisticRx* statistic = this->Require(value);
            const auto key = static_cast<EPathOhByte>(PathKey(byte, kPathOhBytes, ClassNameOf<T>()));
            DbObjectKey hold(statistic);
            // Done under the key taken above and before the read, since a record that isn't the
            // owner could otherwise return an outdated byte.
            if (!statistic->IsOwner()) statistic->RequestUpdateFromOwner();
            *value = statistic->OhByte(key).GetValue();
        });
    }

protected:
    ComBasePathOhStatisticRx() = default;
};

}  // namespace quor::transport
