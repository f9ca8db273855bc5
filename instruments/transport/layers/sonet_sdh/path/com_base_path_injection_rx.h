#pragma once
// What every path receiver expects, for a client, over its
// DbBasePathInjectionRx, which the object owns: the expected trace of
// each format and which format is compared, the expected signal label,
// and the TIM and PLM monitoring switches. A layer's class is this
// template with its own identity.
#include "instruments/transport/database/db_base_path_injection_rx.h"
#include "instruments/transport/layers/common/layer_named_rows.h"
#include "instruments/transport/layers/sonet_sdh/path/path_interfaces.h"
#include "instruments/transport/layers/common/layer_traces.h"
#include "instruments/transport/layers/sonet_sdh/path/path_keys.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf>
class ComBasePathInjectionRx
    : public LayerNamedRows<LayerCom<T, Clsid, Itf, DbBasePathInjectionRx, LayerComKind::Owner>,
                            IBasePathInjectionRx::iid> {
public:
    QUOR_LAYER_METHODS(IBasePathInjectionRx)

    HRESULT GetExpectedTrace(ETraceFormat format, BSTR* trace) override {
        return this->Frame(IBasePathInjectionRx::iid, [&] {
            DbBasePathInjectionRx* injection = this->Require(trace);
            DbObjectKey key(injection);
            layer_com_detail::ToClient(StringContainer(injection->GetExpectedTrace(FormatOf(format))), 0, trace);
        });
    }
    // Stored as it comes, whatever its length; the default trace is then
    // no longer used.
    HRESULT SetExpectedTrace(ETraceFormat format, BSTR trace) override {
        return this->Change(IBasePathInjectionRx::iid, [&] {
            DbBasePathInjectionRx* injection = this->template RequireDbObjectAs<DbBasePathInjectionRx>();
            const std::uint8_t key = FormatOf(format);
            DbObjectKey hold(injection);
            injection->SetExpectedTrace(key, WideToAnsi(quor::com::bstr_view(trace)));
        });
    }

protected:
    ComBasePathInjectionRx() = default;

    // The expected trace of the present format: 0 to 15 or 62.
    bool OwnBound(DbBasePathInjectionRx& injection, const std::string& member, bool maximum,
                  VARIANT* value) override {
        return PresentTraceBound(injection.ExpectedTraceFormat().GetValue(), member, "ExpectedTrace16",
                                 "ExpectedTrace64", maximum, value);
    }

private:
    static std::uint8_t FormatOf(LONG format) { return PathKey(format, 2, ClassNameOf<T>()); }
};

}  // namespace quor::transport
