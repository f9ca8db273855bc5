#pragma once
// The class of an injection that transmits a trace
// (QUOR_TRACED_INJECTION_METHODS): beside LayerInjectionCom's methods, the
// trace of a format, a trace set always to the present format and cut to
// its length, and a format put after which the new format's trace is
// applied again, cut and sent (the format change alone decides the
// result). The trace of the present format is bounded by its length: 0 to
// 15 or 62. `Db` has the rows "TraceFormat", "Trace16" and "Trace64" and
// the operations GetTraceFormat(), GetTrace(format) and SetTrace(format,
// text).
#include <cstdint>
#include <string>

#include "instruments/transport/layers/common/layer_injection_com.h"
#include "instruments/transport/layers/common/layer_traces.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Db, class ErrorType, class AlarmType>
class LayerTracedCom : public LayerInjectionCom<T, Clsid, Itf, Db, ErrorType, AlarmType> {
public:
    HRESULT put_TraceFormat(ETraceFormat format) override {
        return this->Change(Itf::iid, [&] {
            Db* injection = this->template RequireDbObjectAs<Db>();
            DbObjectKey key(injection);
            layer_com_detail::StoreAndSend(*injection, injection->Get(kFormat), static_cast<std::uint8_t>(format));
            BSTR trace = nullptr;
            if (SUCCEEDED(GetTrace(format, &trace))) SetTrace(format, trace);
            SysFreeString(trace);
        });
    }
    HRESULT GetTrace(ETraceFormat format, BSTR* trace) override {
        return this->Frame(Itf::iid, [&] {
            Db* injection = this->Require(trace);
            DbObjectKey key(injection);
            const StringContainer text(injection->GetTrace(static_cast<std::uint8_t>(format)));
            layer_com_detail::ToClient(text, 0, trace);
        });
    }
    HRESULT SetTrace(ETraceFormat, BSTR trace) override {
        return this->Change(Itf::iid, [&] {
            Db* injection = this->template RequireDbObjectAs<Db>();
            DbObjectKey key(injection);
            WritePresentTrace(*injection, trace);
        });
    }

protected:
    LayerTracedCom() = default;

    bool OwnBound(Db& injection, const std::string& member, bool maximum, VARIANT* value) override {
        return PresentTraceBound(injection.Get(kFormat).GetValue(), member, "Trace16", "Trace64", maximum, value);
    }

private:
    static constexpr auto kFormat = LayerMemberOf<DbDataValidList<std::uint8_t>>(Db::kMembers, "TraceFormat");
};

}  // namespace quor::transport
