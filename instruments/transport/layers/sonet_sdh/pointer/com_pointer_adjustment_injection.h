#pragma once
// The pointer adjustments a client injects, over the application's
// DbPtrInjection, which it owns. A count or pointer is checked as a signed
// number against the member's bounds first ("Invalid amount of pointer
// increment", "... decrement", "Invalid pointer value"), then validated,
// stored and sent. The new data flag is stored unchecked. A send is refused
// ("Cannot edit this attribute") unless the object is editable and no
// injection holds its member; one the module does not take fails as a put's
// send does.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/pointer/db_ptr_injection.h"
#include "instruments/transport/layers/sonet_sdh/pointer/pointer_interfaces.h"

namespace quor::transport {

class ComPointerAdjustmentInjection
    : public LayerCom<ComPointerAdjustmentInjection, CLSID_ComPointerAdjustmentInjection,
                      IPointerAdjustmentInjection, DbPtrInjection, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IPointerAdjustmentInjection)
    HRESULT SendPointerIncrement() override { return Send(&DbPtrInjection::SendPointerIncrement); }
    HRESULT SendPointerDecrement() override { return Send(&DbPtrInjection::SendPointerDecrement); }
    HRESULT SendNewPointerValue() override { return Send(&DbPtrInjection::SendNewPointerValue); }
    HRESULT put_PointerIncrementCount(LONG count) override {
        return PutBounded(&DbPtrInjection::PointerIncrementCount, count, "Invalid amount of pointer increment");
    }
    HRESULT put_PointerDecrementCount(LONG count) override {
        return PutBounded(&DbPtrInjection::PointerDecrementCount, count, "Invalid amount of pointer decrement");
    }
    HRESULT put_NewPointerValue(LONG pointer) override {
        return PutBounded(&DbPtrInjection::NewPointerValue, pointer, "Invalid pointer value");
    }
    HRESULT put_NewDataFlagStatus(VARIANT_BOOL flag) override;

private:
    HRESULT Send(DbPtrInjection::Send& (DbPtrInjection::*member)() const);
    HRESULT PutBounded(DbPtrInjection::Count& (DbPtrInjection::*member)() const, LONG value, const char* refusal);
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComPointerAdjustmentInjection)
