/*
 * Holds the handling of the channel identifier once, as a template over the COM class, its
 * interface and its record; the Rx and Tx classes only supply those types and the method macro. A
 * put runs inside Change, which gets the interface's iid, and narrows the client's LONG to a byte
 * only after the limit check.
 */
#pragma once
// What both directions' GFP channel configuration classes are: the kit's
// rows, and a channel identifier whose put is checked against 0 to 255
// ("Value outside limits") before the member's own checks; its bounds are
// those. The class owns its record.
#include <string>

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_channel_interfaces.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_client_limit.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Db>
class ComGfpChannelConfiguration : public LayerCom<T, Clsid, Itf, Db, LayerComKind::Owner> {
public:
    HRESULT put_Cid(LONG cid) override {
        return this->Change(Itf::iid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            // Must stay ahead of the cast below: 256 narrowed to a byte is 0, which lies within
            // the limits.
            CheckClientLimit(cid, kMaximumCid, "Value outside limits", ClassNameOf<T>());
            WriteMember(*record, record->Get(Db::kCid), static_cast<std::uint8_t>(cid));
        });
    }

protected:
    ComGfpChannelConfiguration() = default;

    // Answers for Cid alone; for another name it returns false and leaves value untouched. The
    // bounds go out as VT_I4, the LONG that put_Cid takes.
    bool OwnBound(Db&, const std::string& member, bool maximum, VARIANT* value) override {
        if (member != "Cid") return false;
        value->vt = VT_I4;
        value->lVal = maximum ? kMaximumCid : 0;
        return true;
    }

private:
    // Used by both put_Cid and OwnBound, so the bound told to a client and the bound enforced stay
    // the same.
    static constexpr LONG kMaximumCid = 255;
};

class ComGfpChannelConfigurationRx
    : public ComGfpChannelConfiguration<ComGfpChannelConfigurationRx, CLSID_ComGfpChannelConfigurationRx,
                                        IGfpChannelConfigurationRx, DbGfpSignalConfigurationRx> {
public:
    QUOR_LAYER_METHODS(IGfpChannelConfigurationRx)
};

class ComGfpChannelConfigurationTx
    : public ComGfpChannelConfiguration<ComGfpChannelConfigurationTx, CLSID_ComGfpChannelConfigurationTx,
                                        IGfpChannelConfigurationTx, DbGfpSignalConfigurationTx> {
public:
    QUOR_LAYER_METHODS(IGfpChannelConfigurationTx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpChannelConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpChannelConfigurationTx)
