#pragma once
// The class of a receiver's expected trace: the rows "ExpectedTraceFormat"
// and one text per format keyed in the trace map ("ExpectedTrace16",
// "ExpectedTrace64"). The trace of a format is read current from the
// owner; a trace set is stored under the format named, either as it comes
// or, under LayerTraceCheck::T50, printable T.50 text only (" Trace is not
// T50 compliant.") cut to that format's length; then editable or refused,
// and sent. The trace of the present format is bounded by its length: 0
// to 15 or 62. A RetracedPut row checks the new format's stored trace,
// stores the format, then sets that trace again, which decides the result.
#include <cstdint>
#include <string>

#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/common/layer_traces.h"

enum class LayerTraceCheck : bool { AsItComes, T50 };

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Db, LayerTraceCheck Check>
class LayerExpectedTraceCom : public LayerCom<T, Clsid, Itf, Db, LayerComKind::Owner> {
public:
    HRESULT GetExpectedTrace(ETraceFormat format, BSTR* trace) override {
        return this->ReadTrace(static_cast<LONG>(format), trace);
    }
    HRESULT SetExpectedTrace(ETraceFormat format, BSTR trace) override {
        return this->Change(Itf::iid, [&] {
            Db* injection = this->template RequireDbObjectAs<Db>();
            auto& member = TraceOf(*injection, format);
            layer_com_detail::StoreAndSend(*injection, member, StringContainer(Checked(format, trace)));
        });
    }

protected:
    LayerExpectedTraceCom() = default;

    // The new format's trace is checked before the format is stored, so that
    // a refusal leaves both as they were; the format and the trace set again
    // go as one change.
    template <std::size_t Row>
    HRESULT PutRetraced(ETraceFormat format) {
        return this->Change(Itf::iid, [&]() -> HRESULT {
            Db* injection = this->template RequireDbObjectAs<Db>();
            // A format naming no trace is the row's to refuse.
            if (const auto* stored = static_cast<const DbData<StringContainer>*>(
                    injection->Members().FindKeyed(LayerMap::Trace, static_cast<int>(format & 0xFF))))
                Checked(format, stored->GetValue().GetText());
            const HRESULT stored = this->template WriteRow<Row>(format);
            if (FAILED(stored)) return stored;
            BSTR trace = nullptr;
            HRESULT result = GetExpectedTrace(format, &trace);
            if (SUCCEEDED(result)) result = SetExpectedTrace(format, trace);
            SysFreeString(trace);
            return result;
        });
    }

    bool OwnBound(Db& injection, const std::string& member, bool maximum, VARIANT* value) override {
        return PresentTraceBound(injection.Get(kFormat).GetValue(), member, "ExpectedTrace16", "ExpectedTrace64",
                                 maximum, value);
    }

private:
    static auto& TraceOf(Db& injection, ETraceFormat format) {
        return injection.Members().template Keyed<DbData<StringContainer>>(
            LayerMap::Trace, static_cast<int>(format & 0xFF), ClassNameOf<T>());
    }
    // The trace as it is stored: under LayerTraceCheck::T50 printable T.50
    // text only, cut to the format's length.
    static std::string Checked(ETraceFormat format, BSTR trace) {
        return Checked(format, WideToAnsi(quor::com::bstr_view(trace)));
    }
    static std::string Checked(ETraceFormat format, std::string text) {
        if constexpr (Check == LayerTraceCheck::T50) {
            if (!IsT50(text))
                throw ExceptionInvalidArgumentError(" Trace is not T50 compliant.", ClassNameOf<T>(), __LINE__);
            text = text.substr(0, LayerTraceLength(static_cast<std::uint8_t>(format)));
        }
        return text;
    }

    static constexpr auto kFormat =
        LayerMemberOf<DbDataValidList<std::uint8_t>>(Db::kMembers, "ExpectedTraceFormat");
};

}  // namespace quor::transport
