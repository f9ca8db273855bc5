#include "instruments/transport/layers/sonet_sdh/pointer/pointer_support.h"

#include <array>

#include "instruments/transport/test_case/state/path_mapping.h"
#include "instruments/transport/database/db_app_param_base.h"

namespace {

// The Mapping of a GFP layer carried in the path, and the own Mappings of
// the member paths of a concatenation group.
constexpr std::uint8_t kGfpPayload = 45;
constexpr std::array<std::uint8_t, 4> kGroupMembers = {13, 15, 25, 26};

}  // namespace

bool IsPointerPath(std::uint8_t ownMapping) { return !path_mapping::In(kGroupMembers, ownMapping); }

void PointerChild::Attach(Observer& controller, DbAppParamBase* child) {
    Detach(controller);
    child_ = child;
    if (child_) child_->Register(&controller, 0x02);
}

void PointerChild::Detach(Observer& controller) {
    if (child_) child_->Unregister(&controller);
    child_ = nullptr;
}

bool PointerChild::IsSupported(DbAppParamBase& own) const {
    if (!IsPointerPath(own.GetMapping())) return false;
    return !child_ || child_->GetMapping() != kGfpPayload;
}
