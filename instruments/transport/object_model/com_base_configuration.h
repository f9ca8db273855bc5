#pragma once
// What configuration and injection objects add to a layer object: they own
// their database object. Giving one makes the COM object its owner (an
// object owned already raises ExceptionUnexpectedFailure); clearing the
// pointer keeps the ownership. Creation failures are reported against
// IClassFactory.
#include <optional>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/object_model/com_base_object.h"
#include "platform/com/class_factory.h"

namespace quor::transport {

template <class Object>
class ComBaseOwner : public Object, public DbOwner {
public:
    HRESULT FinalConstruct() override {
        return RunComMethod(Object::clsid, this->GetProgId(), IID_IClassFactory,
                            [&] { return Object::FinalConstruct(); });
    }
    void SetDbObject(DbObject* object) override {
        std::optional<DbAccessKey> key;
        if (object && object->GetDbManager()) key.emplace(object);
        Object::SetDbObject(object);
        if (object) object->RegisterOwner(this);
    }

protected:
    ComBaseOwner() = default;
};

template <class T, CLSID Clsid, class Itf, IID Iid = Itf::iid, GUID Libid = LIBID_PirrowLib, class... OwnEvents>
class ComBaseConfiguration : public ComBaseOwner<ComBaseObject<T, Clsid, Itf, Iid, Libid, OwnEvents...>> {
protected:
    ComBaseConfiguration() = default;
};

}  // namespace quor::transport
