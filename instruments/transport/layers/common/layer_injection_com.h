#pragma once
// The methods of QUOR_LAYER_INJECTION_METHODS for every layer's injection
// class: its alarm type and its error type per generation mode (0 manual,
// 1 automated; another mode raises "Unknown error injection mode"), each
// enumeration kept as its low byte and then checked against the valid set,
// over a database object of the class `Db` (else E_POINTER); the rest of
// the interface list is the kit's and the class's.
#include <cstdint>

#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/get_available.h"
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/common/layer_injection_interface.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Db, class ErrorType, class AlarmType>
class LayerInjectionCom : public LayerCom<T, Clsid, Itf, Db, LayerComKind::Injection> {
public:
    HRESULT GetAvailableAlarmTypes(IAlarmTypeList** types) override {
        return this->Frame(Itf::iid, [&] {
            return GetAvailable<ComAlarmTypeList>(this->template RequireDbObjectAs<Db>(), &DbBaseInjection::AlarmType,
                                                  types);
        });
    }
    HRESULT GetAvailableErrorTypes(EErrorGenerationMode mode, IErrorTypeList** types) override {
        return this->Frame(Itf::iid, [&] {
            Db* injection = this->template RequireDbObjectAs<Db>();
            // Null before the mode is checked: an unknown mode leaves no list.
            if (!types) ComInstrumentErrorInfo::Throw(E_POINTER);
            *types = nullptr;
            return GetAvailable<ComErrorTypeList>(injection, ErrorTypeMember(mode), types);
        });
    }
    HRESULT GetErrorType(EErrorGenerationMode mode, ErrorType* type) override {
        return this->Frame(Itf::iid, [&] {
            Db* injection = this->template RequireDbObjectAs<Db>();
            if (!type) ComInstrumentErrorInfo::Throw(E_POINTER);
            const auto member = ErrorTypeMember(mode);
            DbObjectKey key(injection);
            *type = static_cast<ErrorType>((injection->*member)().GetValue());
        });
    }
    HRESULT SetErrorType(EErrorGenerationMode mode, ErrorType type) override {
        return this->Change(Itf::iid, [&] {
            Db* injection = this->template RequireDbObjectAs<Db>();
            const auto value = static_cast<std::uint8_t>(type);
            if (ErrorTypeMember(mode) == &DbBaseInjection::ManualErrorType) injection->SetManualErrorType(value);
            else injection->SetAutomatedErrorType(value);
        });
    }
    HRESULT get_AlarmType(AlarmType* type) override {
        return this->Frame(Itf::iid, [&] {
            Db* injection = this->template RequireDbObjectAs<Db>();
            if (!type) ComInstrumentErrorInfo::Throw(E_POINTER);
            DbObjectKey key(injection);
            *type = static_cast<AlarmType>(injection->AlarmType().GetValue());
        });
    }
    HRESULT put_AlarmType(AlarmType type) override {
        return this->Change(Itf::iid,
                           [&] { this->template RequireDbObjectAs<Db>()->SetAlarmType(static_cast<std::uint8_t>(type)); });
    }

protected:
    LayerInjectionCom() = default;

private:
    static auto ErrorTypeMember(LONG mode) {
        if (mode != 0 && mode != 1)
            throw ExceptionInvalidArgumentError("Unknown error injection mode", ClassNameOf<T>(), __LINE__);
        return mode == 0 ? &DbBaseInjection::ManualErrorType : &DbBaseInjection::AutomatedErrorType;
    }
};

}  // namespace quor::transport
