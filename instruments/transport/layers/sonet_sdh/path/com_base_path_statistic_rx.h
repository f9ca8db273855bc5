#pragma once
// What every path receiver measures, for a client, over its
// DbBasePathStatisticRx: alarms and errors as snapshots (each call hands
// out a new item holding a copy, current from the module), the received
// trace with its format and validity, and the received signal label.
//
// Its precondition failures are reported rather than raised: no record is
// E_POINTER with the source "ComBasePathStatisticRx" and message 57, a
// null out-pointer the same with message 3. The record is checked first,
// but in the bounds, which check the pointer first. They name the layer's
// interface, but for alarms and errors IBasePathStatisticRx.
#include "instruments/transport/database/db_base_path_statistic_rx.h"
#include "instruments/transport/layers/common/layer_named_rows.h"
#include "instruments/transport/layers/sonet_sdh/path/path_interfaces.h"
#include "instruments/transport/layers/sonet_sdh/path/path_keys.h"

namespace quor::transport {

// The statistics object's reports: the source and the texts of messages
// 57 and 3, which the server's resources do not hold.
inline constexpr const char* kPathStatisticSource = "ComBasePathStatisticRx";
inline constexpr const char* kNoPathStatistic = "No statistics object is bound";
inline constexpr const char* kBadPathPointer = "Invalid pointer";

template <class T, CLSID Clsid, class Itf>
class ComBasePathStatisticRx : public LayerCom<T, Clsid, Itf, DbBasePathStatisticRx> {
    using Base = LayerCom<T, Clsid, Itf, DbBasePathStatisticRx>;

public:
    QUOR_LAYER_METHODS(IBasePathStatisticRx)

    HRESULT GetAlarm(EPathAlarmType type, IAlarm** alarm) override {
        return HandOutPath<ComAlarm>(type, DbBasePathStatisticRx::kAlarms, &DbBasePathStatisticRx::GetAlarms, alarm);
    }
    HRESULT GetError(EPathErrorType type, IError** error) override {
        return HandOutPath<ComError>(type, 2, &DbBasePathStatisticRx::GetErrors, error);
    }
    HRESULT GetMemberMinValue(BSTR memberId, VARIANT* value) override {
        return Checked(Itf::iid, true, value, [&](DbBasePathStatisticRx&) { return S_OK; }, [&] {
            return Base::GetMemberMinValue(memberId, value);
        });
    }
    HRESULT GetMemberMaxValue(BSTR memberId, VARIANT* value) override {
        return Checked(Itf::iid, true, value, [&](DbBasePathStatisticRx&) { return S_OK; }, [&] {
            return Base::GetMemberMaxValue(memberId, value);
        });
    }

protected:
    ComBasePathStatisticRx() = default;

    template <class Out>
    HRESULT ReadNamed(const char* name, Out* out) {
        return Checked(Itf::iid, false, out, [&](DbBasePathStatisticRx& statistic) {
            if (!statistic.IsOwner()) statistic.RequestUpdateFromOwner();
            using Value = typename NamedValueOf<Out>::type;
            layer_com_detail::ToClient(NamedMember<DbData<Value>>(statistic, name).GetValue(), 0xFFFFFFFF, out);
            return S_OK;
        });
    }

private:
    // The checks in their order, then `body` under the database key and,
    // when it succeeded, `after` outside the frame.
    template <class Out, class Body, class After = HRESULT (*)()>
    HRESULT Checked(REFIID iid, bool pointerFirst, Out* out, Body&& body, After after = [] { return S_OK; }) {
        const HRESULT checked = this->Frame(iid, [&]() -> HRESULT {
            if (pointerFirst && !out) return Report(iid, kBadPathPointer);
            auto* statistic = dynamic_cast<DbBasePathStatisticRx*>(this->GetDbObject());
            if (!statistic) return Report(iid, kNoPathStatistic);
            if (!out) return Report(iid, kBadPathPointer);
            DbObjectKey key(statistic);
            return body(*statistic);
        });
        return FAILED(checked) ? checked : after();
    }
    HRESULT Report(REFIID iid, const char* text) {
        return this->ErrorReport().ReportError(kPathStatisticSource, iid, true, E_POINTER, text);
    }
    // A key the record holds no member of is "Invalid value", and no item
    // is made.
    template <class Item, class Map>
    HRESULT HandOutPath(LONG type, int count, const Map& (DbBasePathStatisticRx::*map)() const,
                        typename Item::interface_type** out) {
        return Checked(IBasePathStatisticRx::iid, false, out, [&](DbBasePathStatisticRx& statistic) {
            *out = nullptr;
            const auto key = PathKey(type, count, ClassNameOf<T>());
            if (!statistic.IsOwner()) statistic.RequestUpdateFromOwner();
            const auto* member = (statistic.*map)().at(key);
            return HandOutItem<Item>(&statistic, [member] { return member; }, out);
        });
    }
};

}  // namespace quor::transport
