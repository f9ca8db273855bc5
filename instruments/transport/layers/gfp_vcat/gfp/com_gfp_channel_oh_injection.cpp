/*
 * Serves all the header fields with one Read and one Write, which the accessors in the header call
 * with a field enumerator; At turns it into the record's member.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_oh_injection.h"

#include "instruments/transport/database/db_member_access.h"

namespace quor::transport {

HRESULT ComGfpChannelOhInjection::Read(Field field, LONG* value) {
    return Frame(IGfpChannelOhInjection::iid, [&] {
        DbGfpSignalOhInjection* overhead = Require(value);
        DbObjectKey key(overhead);
        *value = ::ReadMember(*overhead, overhead->At(field));
    });
}

// The refusal text is a parameter because EXI has its own. The range is tested before the cast, as
// 256 would otherwise be written as 0.
HRESULT ComGfpChannelOhInjection::Write(Field field, LONG value, const char* refusal) {
    return Change(IGfpChannelOhInjection::iid, [&] {
        DbGfpSignalOhInjection* overhead = RequireDbObjectAs<DbGfpSignalOhInjection>();
        if (value < 0 || value > 0xFF) throw ExceptionInvalidArgumentError(refusal, "ComGfpChannelOhInjection", __LINE__);
        DbObjectKey key(overhead);
        ::WriteMember(*overhead, overhead->At(field), static_cast<std::uint8_t>(value));
    });
}

HRESULT ComGfpChannelOhInjection::RestoreToConfiguredOh() {
    return Change(IGfpChannelOhInjection::iid, [&] {
        DbGfpSignalOhInjection* overhead = RequireDbObjectAs<DbGfpSignalOhInjection>();
        DbObjectKey key(overhead);
        // ResetToConfigured fills in the reason, which is thrown only when it returns false.
        DbSendFailure why = DbSendFailure::None;
        if (!overhead->ResetToConfigured(&why)) ThrowUpdateNotSent(why);
    });
}

}  // namespace quor::transport
