#pragma once
// What every path transmitter injects, for a client, over its
// DbBasePathInjection: the error type of each generation mode and the
// alarm type (those of the section injections, with the path's types),
// and the path trace: its format, the trace of each format and whether it
// is sent. A layer's class is this template with its own identity.
#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/layers/common/layer_injection_com.h"
#include "instruments/transport/layers/common/layer_named_rows.h"
#include "instruments/transport/layers/common/layer_traces.h"
#include "instruments/transport/layers/sonet_sdh/path/path_interfaces.h"
#include "instruments/transport/layers/sonet_sdh/path/path_keys.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf>
class ComBasePathInjection
    : public LayerNamedRows<LayerInjectionCom<T, Clsid, Itf, DbBasePathInjection, EPathErrorType, EPathAlarmType>,
                            IBasePathInjection::iid> {
public:
    QUOR_LAYER_METHODS(IBasePathInjection)

    // The trace of that format, whatever the present one.
    HRESULT GetTrace(ETraceFormat format, BSTR* trace) override {
        return this->Frame(IBasePathInjection::iid, [&] {
            DbBasePathInjection* injection = this->Require(trace);
            const std::uint8_t key = PathKey(format, 2, ClassNameOf<T>());
            DbObjectKey hold(injection);
            layer_com_detail::ToClient(StringContainer(injection->GetTrace(key)), 0, trace);
        });
    }
    // Always the trace of the present format, cut to its length.
    HRESULT SetTrace(ETraceFormat, BSTR trace) override {
        return this->Change(IBasePathInjection::iid, [&] {
            DbBasePathInjection* injection = this->template RequireDbObjectAs<DbBasePathInjection>();
            DbObjectKey key(injection);
            WritePresentTrace(*injection, trace);
        });
    }

protected:
    ComBasePathInjection() = default;

    // The trace of the present format: 0 to 15 or 62.
    bool OwnBound(DbBasePathInjection& injection, const std::string& member, bool maximum,
                  VARIANT* value) override {
        return PresentTraceBound(injection.TraceFormat().GetValue(), member, "Trace16", "Trace64", maximum, value);
    }
};

}  // namespace quor::transport
