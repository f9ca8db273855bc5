/*
 * Keeps a path controller registered with its payload and trace sources, and takes from them the
 * payload's Mapping and the text for both traces. The sources are not owned, so Detach with the
 * same observer must come before a source is destroyed.
 */
#include "instruments/transport/test_case/state/sctrl_path_sources.h"

#include <string>

#include "instruments/transport/database/db_app_param_base.h"

void SCtrlPayloadSource::Attach(Observer* observer, DbAppParamBase* source) {
    Detach(observer);
    source_ = source;
    if (source_) source_->Register(observer, 0x02);
}

void SCtrlPayloadSource::Detach(Observer* observer) {
    if (source_) source_->Unregister(observer);
    source_ = nullptr;
}

std::optional<std::uint8_t> SCtrlPayloadSource::GetMapping() const {
    if (!source_) return std::nullopt;
    return source_->GetMapping();
}

bool SCtrlTraceSource::Attach(Observer* observer, DbObject* source, int vcg) {
    if (source_ || !source) return false;
    source_ = source;
    vcg_ = vcg;
    // The cached member belongs to the former source, and Detach leaves it set.
    indicator_ = nullptr;
    source_->Register(observer, 0x04);
    return true;
}

void SCtrlTraceSource::Detach(Observer* observer) {
    if (source_) source_->Unregister(observer);
    source_ = nullptr;
}

// Needs an attached source. With vcg_ 0 and an indicator of 3 the text ends in VCG1-SQ3; if the
// source has no such member, the number is 0.
bool SCtrlTraceSource::WriteTraces(DbData<StringContainer>& trace16, DbData<StringContainer>& trace64) const {
    source_->RequestUpdateFromOwner();
    if (!indicator_)
        indicator_ = dynamic_cast<const DbData<std::uint32_t>*>(
            source_->FindMember(DbDataIdentifier("AppliedSequenceIndicator")));
    // Written at each update of the path, so without the formatting of a
    // printf.
    const std::string written = "QUOR-VCG" + std::to_string(vcg_ + 1) + "-SQ" +
                                std::to_string(indicator_ ? indicator_->GetValue() : 0u);
    // Both writes run before the results are joined, so a change in the first cannot skip the
    // second.
    const bool changed16 = trace16.SetValue(StringContainer(written)).Any();
    const bool changed64 = trace64.SetValue(StringContainer(written)).Any();
    return changed16 || changed64;
}
