#pragma once
// The IBaseObject bounds of a layer object over one class of record: a
// bound object of another class, or a null VARIANT pointer, is E_POINTER;
// a member the class bounds itself (OwnBound) answers under the database
// key, and any other goes to the template's rule.
//
//     class ComE1Statistic : public ComRecordBounds<ComBaseObject<...>, DbE1Statistic> { ... };
#include <string>

#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/object_model/com_instrument_error_info.h"
#include "instruments/transport/object_model/db_object_key.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "platform/com/bstr.h"

namespace quor::transport {

template <class Object, class Db>
class ComRecordBounds : public Object {
public:
    HRESULT GetMemberMinValue(BSTR memberId, VARIANT* value) override { return Bound(memberId, value, false); }
    HRESULT GetMemberMaxValue(BSTR memberId, VARIANT* value) override { return Bound(memberId, value, true); }

protected:
    ComRecordBounds() = default;
    // Writes the bound of a member the class bounds itself and answers
    // true; false leaves the member to the template.
    virtual bool OwnBound(Db&, const std::string&, bool /*maximum*/, VARIANT*) { return false; }

private:
    HRESULT Bound(BSTR memberId, VARIANT* value, bool maximum) {
        bool own = false;
        const HRESULT checked = this->Frame(IBaseObject::iid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            if (!value) ComInstrumentErrorInfo::Throw(E_POINTER);
            DbObjectKey key(record);
            own = OwnBound(*record, WideToAnsi(quor::com::bstr_view(memberId)), maximum, value);
        });
        if (FAILED(checked) || own) return checked;
        return maximum ? Object::GetMemberMaxValue(memberId, value) : Object::GetMemberMinValue(memberId, value);
    }
};

}  // namespace quor::transport
