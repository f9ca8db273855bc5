/*
 * Fills name lists and texts for clients, and keeps a group's state so that a failed change can be
 * undone.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_com.h"

namespace quor::transport {

HRESULT HandOutVcgNames(const std::set<std::string>& names, IVcgMemberList** out) {
    CComPtr<ComVcgMemberList> list;
    const HRESULT created = ComVcgMemberList::CreateInstance(&list.p);
    if (FAILED(created)) return created;
    const HRESULT filled = list->AddStrings(names);
    // On failure out stays unwritten and the CComPtr releases the list.
    if (FAILED(filled)) return filled;
    *out = list.Detach();
    return S_OK;
}

void KeepVcgGroup(RecordChange& change, DbVcgGroupInjection& group) {
    change.Include(&group);
    for (const auto& [name, record] : group.Table().Records()) change.Include(record.Injection);
    // The records are copied now, but the group is held by reference and must outlive the change.
    change.OnRollBack([&group, kept = group.Table().Records()] { group.Table().Restore(kept); });
}

void WriteVcgText(const std::string& text, BSTR* out) {
    const std::u16string wide = AnsiToWide(text);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!*out) ComInstrumentErrorInfo::Throw(E_OUTOFMEMORY);
}

}  // namespace quor::transport
