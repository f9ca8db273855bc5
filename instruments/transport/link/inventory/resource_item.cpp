/*
 * Counts how often one owner holds a resource and ties its supply current to the first and last
 * hold. Reserve goes through IsAvailable, which needs supported_, set by the constructor or
 * Evaluate, and then a passing CanReserve; only after that is current taken and the count raised.
 * Free undoes one hold, and the destructor returns current that is still taken. Conflicts and the
 * parent are plain pointers, so those items must be alive whenever CanReserve runs.
 */
#include "instruments/transport/link/inventory/resource_item.h"

#include <algorithm>

#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/runtime/velm_wrapper.h"
#include "instruments/transport/link/inventory/mod_inv_interpretor.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"
#include "platform/com/com_error.h"

ResourceItem::ResourceItem(std::string name, std::uint32_t maximum, SubAppModInvHost* subApplication)
    : name_(std::move(name)), sub_application_(subApplication), supported_(false), maximum_(maximum) {
    supported_ = IsDemoMode();
}

ResourceItem::~ResourceItem() {
    if (count_ != 0 && power_) CallPower(&VelmWrapper::ReleasePower, "ReleasePower");
}

bool ResourceItem::IsDemoMode() const {
    const ApfApplication* application = sub_application_ ? sub_application_->GetMainApp() : nullptr;
    return application && application->IsDemoMode();
}

void ResourceItem::AddConflict(ResourceItem* other, bool mutual) {
    if (std::find(conflicts_.begin(), conflicts_.end(), other) == conflicts_.end()) conflicts_.push_back(other);
    // The return call passes false, otherwise the two items would keep calling each other.
    if (mutual) other->AddConflict(this, false);
}

void ResourceItem::SetPowerRequirement(Power* power) {
    // Taking ownership first deletes a refused requirement on return. Replacing it during a hold
    // would make the release differ from the amount reserved.
    std::unique_ptr<Power> offered(power);
    if (count_ == 0) power_ = std::move(offered);
}

void ResourceItem::Evaluate() {
    if (IsDemoMode()) {
        supported_ = true;
        return;
    }
    ModInvInterpretor* rules = sub_application_->GetInterpretor();
    // With no rules all_of is true, so such a resource is supported even without an interpreter;
    // with a rule, a null interpreter makes it unsupported.
    supported_ = std::all_of(rules_.begin(), rules_.end(),
                             [rules](std::uint32_t rule) { return rules && rules->ValidateProductRule(rule); });
}

bool ResourceItem::CallPower(PowerCall call, const char* what) const {
    const auto rail = [](DWORD current) { return static_cast<std::uint16_t>(current); };
    try {
        VelmWrapper* client = sub_application_->GetMainApp()->GetVelmWrapper();
        return (client->*call)(rail(power_->rail3V3), rail(power_->rail5V), rail(power_->railPlus12V),
                               rail(power_->railMinus12V));
    } catch (const _com_error& error) {
        TraceError("ResourceItem::%s %s refused by the power client (0x%08X)", what, name_.c_str(),
                   static_cast<unsigned>(error.Error()));
        return false;
    }
}

bool ResourceItem::CanReserve(std::uint32_t owner) {
    // With a maximum of 2 and one hold by owner 7, owner 7 may take another and owner 8 is
    // refused; at two holds both are refused.
    if (count_ != 0 && (count_ == maximum_ || owner != owner_)) return false;
    if (count_ == 0 && power_ && !CallPower(&VelmWrapper::CanReservePower, "CanReservePower")) return false;
    // A free parent has owner 0, so a caller with a nonzero number must reserve the parent first.
    if (parent_ && parent_->owner_ != owner) return false;
    // A held conflict blocks its own owner too.
    return std::none_of(conflicts_.begin(), conflicts_.end(), [](ResourceItem* other) { return other->count_ != 0; });
}

bool ResourceItem::Reserve(std::uint32_t owner) {
    if (!IsAvailable(owner)) return false;
    // Current is taken before the count changes, so a refusal leaves the item as it was.
    if (count_ == 0 && power_ && !CallPower(&VelmWrapper::ReservePower, "ReservePower")) return false;
    ++count_;
    owner_ = owner;
    return true;
}

bool ResourceItem::Free(std::uint32_t owner) {
    // The count is tested as well because a free item has owner 0, which a caller passing 0 would
    // match.
    if (owner != owner_ || count_ == 0) {
        TraceWarning("ResourceItem::Free illegal function call command ignore");
        return false;
    }
    if (--count_ == 0) {
        owner_ = 0;
        if (power_) CallPower(&VelmWrapper::ReleasePower, "ReleasePower");
    }
    return true;
}
