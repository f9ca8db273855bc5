#pragma once
// The path overhead bytes a path transmitter sends, for a client, over
// its DbBasePathOhInjection, which the object owns: each byte (its
// bounds as VT_I4), their defaults, and the C2 signal label.
#include "instruments/transport/database/db_base_path_oh_injection.h"
#include "instruments/transport/layers/common/layer_named_rows.h"
#include "instruments/transport/layers/sonet_sdh/path/path_interfaces.h"
#include "instruments/transport/layers/sonet_sdh/path/path_keys.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf>
class ComBasePathOhInjection
    : public LayerNamedRows<LayerCom<T, Clsid, Itf, DbBasePathOhInjection, LayerComKind::Owner, VT_I4>,
                            IBasePathOhInjection::iid> {
public:
    QUOR_LAYER_METHODS(IBasePathOhInjection)

    HRESULT GetOhByte(EPathOhByte byte, LONG* value) override {
        return this->Frame(IBasePathOhInjection::iid, [&] {
            DbBasePathOhInjection* injection = this->Require(value);
            const std::uint8_t key = ByteOf(byte);
            DbObjectKey hold(injection);
            *value = injection->GetOhByte(key);
        });
    }
    // The value's low byte. C2 carries the signal label too: the label
    // takes the code when it is a valid one, else 6, and is sent before
    // the byte is. Every check comes first, so a refused write sends
    // nothing.
    HRESULT SetOhByte(EPathOhByte byte, LONG value) override {
        return this->Change(IBasePathOhInjection::iid, [&] {
            DbBasePathOhInjection* injection = this->template RequireDbObjectAs<DbBasePathOhInjection>();
            const std::uint8_t key = ByteOf(byte);
            const auto code = static_cast<std::uint8_t>(value);
            DbObjectKey hold(injection);
            injection->OhByte(static_cast<EPathOhByte>(key)).Validate(code);
            injection->SetOhByte(key, code);
        });
    }
    HRESULT RestoreDefaultOhBytes() override {
        return this->Change(IBasePathOhInjection::iid, [&] {
            DbBasePathOhInjection* injection = this->template RequireDbObjectAs<DbBasePathOhInjection>();
            DbObjectKey key(injection);
            injection->ResetOhBytes();
        });
    }
    // A listed label, then C2 takes it too; sent.
    HRESULT put_PathSignalLabel(EPathSignalLabelSdh label) override {
        return this->Change(IBasePathOhInjection::iid, [&] {
            DbBasePathOhInjection* injection = this->template RequireDbObjectAs<DbBasePathOhInjection>();
            DbObjectKey key(injection);
            injection->ValidateAndSetPathSignalLabel(static_cast<std::uint8_t>(label));
        });
    }

protected:
    ComBasePathOhInjection() = default;

private:
    static std::uint8_t ByteOf(LONG byte) { return PathKey(byte, kPathOhBytes, ClassNameOf<T>()); }
};

}  // namespace quor::transport
