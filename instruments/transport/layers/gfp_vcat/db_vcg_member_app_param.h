#pragma once
// The parameters of a member of a virtual concatenation group
// ("VcgMemberRx_1" ... "VcgMemberTx_21"): the group's number, the member's
// kind (the mapping code of its path: 13 VC-4, 15 VC-3, 25 STS-1, 26
// STS-3c) and the name of the high-order path application that carries it.
// Its defaults are the placement's: these three keep their values.
#include <cstdint>
#include <string>

#include "instruments/transport/layers/common/layer_app_param.h"

class DbVcgMemberAppParam : public LayerAppParam {
public:
    explicit DbVcgMemberAppParam(const DbObjectIdentifier& identifier);

    // Each validates, sets and updates; the first says whether it was sent.
    bool SetVcgMemberType(std::uint32_t type);
    void SetHopTestAppId(const std::string& name);
    // Each asks the owner for current values first.
    std::uint32_t GetVcgNumber();
    std::uint32_t GetVcgMemberType();
    std::string GetHopTestAppId();
};
