#pragma once
// One COM object of a described layer, bound to its record: the reference
// the layer holds and how the object is unbound from the record before the
// record goes. A part names its class with MakeLayerComOf<Class>.
#include <functional>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

class DbObject;

struct LayerComObject {
    CComPtr<IDispatch> object;
    std::function<void()> unbind;
};
using MakeLayerCom = LayerComObject (*)(DbObject& record);

// Empty when the object cannot be made.
template <class Com>
LayerComObject MakeLayerComOf(DbObject& record) {
    Com* made = nullptr;
    if (FAILED(Com::CreateInstance(&made)) || !made) return {};
    LayerComObject com;
    made->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&com.object.p));
    made->Release();
    if (!com.object) return {};
    made->SetDbObject(&record);
    com.unbind = [made] { made->ReleaseDbObject(); };
    return com;
}
