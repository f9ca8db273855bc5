/*
 * Takes a client's overhead bytes, signal label and reset to the defaults, and passes them to the
 * application's DbLpOhInjection inside Change. The record does the storing and sending, and keeps
 * V5 and the label in step.
 */
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_low_order_oh_injection.h"

namespace quor::transport {

HRESULT ComLowOrderOhInjection::SetOhByte(ELowOrderOhByte byte, LONG value) {
    return Change(ILowOrderOhInjection::iid, [&] {
        DbLpOhInjection* overhead = RequireDbObjectAs<DbLpOhInjection>();
        const DbDataValidRange<std::uint8_t>& member = overhead->OhByte(byte);
        // Compared as LONG, before the cast to a byte: 256 would otherwise become 0 and pass. For
        // V5, 64 is already refused.
        if (value < member.GetMinimum() || value > member.GetMaximum())
            throw ExceptionInvalidArgumentError("Invalid Byte value", "ComLowOrderOhInjection", __LINE__);
        DbObjectKey key(overhead);
        overhead->SetOhByte(byte, static_cast<std::uint8_t>(value));
    });
}

HRESULT ComLowOrderOhInjection::RestoreDefaultOhBytes() {
    return Change(ILowOrderOhInjection::iid, [&] {
        DbLpOhInjection* overhead = RequireDbObjectAs<DbLpOhInjection>();
        DbObjectKey key(overhead);
        overhead->ResetOhBytes();
    });
}

HRESULT ComLowOrderOhInjection::put_PathSignalLabel(EVtSignalLabelSdh label) {
    return Change(ILowOrderOhInjection::iid, [&] {
        DbLpOhInjection* overhead = RequireDbObjectAs<DbLpOhInjection>();
        DbObjectKey key(overhead);
        overhead->ValidateAndSetPathSignalLabel(static_cast<std::uint8_t>(label));
    });
}

}  // namespace quor::transport
