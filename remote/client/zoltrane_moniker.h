#pragma once
// Zoltrane: the moniker that names the one running executive
// ("Quor.Zoltrane:QUOR.Morvane.KvMain") and its traffic monitor (the same
// with ":Monitor"). Binding finds the object in the running-object
// provider's table, or creates the executive and registers both names, all
// under a named mutex so that concurrent binds in any process make one
// executive.
//
// Persistent form (21 bytes): the CLSID in its memory layout (fields
// little-endian), the format version 1 (32-bit little-endian), the kind byte.
#include <mutex>
#include <string>

#include "platform/com/imarshal.h"
#include "platform/com/moniker.h"
#include "platform/com/object.h"
#include "remote/client/zoltrane_bind_lock.h"

namespace quor::remote {

inline constexpr CLSID CLSID_Zoltrane = "{8C7EA76B-C877-4D51-A310-6D5CB5E5C1AC}"_guid;
inline constexpr GUID LIBID_Zoltrane = "{374BE26B-A0A8-43EB-963A-B97A9312976B}"_guid;
inline constexpr char16_t kExecutiveProgId[] = u"QUOR.Morvane.KvMain";
inline constexpr char16_t kMonitorSuffix[] = u":Monitor";
inline constexpr ULONG kZoltranePersistSize = 21;

class CZoltrane : public quor::com::ComObject<CZoltrane, quor::com::MonikerBase, IParseDisplayName, IROTData,
                                              IMarshal, ISupportErrorInfo> {
public:
    static constexpr CLSID clsid = CLSID_Zoltrane;
    enum Kind : BYTE { kMain = 0, kMonitor = 1 };

    CZoltrane() = default;
    explicit CZoltrane(BYTE kind) : kind_(kind) {}

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IPersist, IPersistStream
    HRESULT GetClassID(CLSID* id) override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clear_dirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // IMoniker
    HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) override;
    HRESULT ComposeWith(IMoniker* right, BOOL only_if_not_generic, IMoniker** composite) override;
    HRESULT Enum(BOOL forward, IEnumMoniker** monikers) override;
    HRESULT IsEqual(IMoniker* other) override;
    HRESULT Hash(DWORD* hash) override;
    HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newly_running) override;
    HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) override;
    HRESULT Inverse(IMoniker** inverse) override;
    HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) override;
    HRESULT RelativePathTo(IMoniker* other, IMoniker** path) override;
    HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) override;
    HRESULT ParseDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten,
                             IMoniker** out) override;

    // IParseDisplayName
    HRESULT ParseDisplayName(IBindCtx* context, LPOLESTR name, ULONG* eaten, IMoniker** out) override;

    // IROTData
    HRESULT GetComparisonData(BYTE* data, ULONG size, ULONG* used) override;

    // IMarshal: the moniker travels by value, as its persistent form.
    HRESULT GetUnmarshalClass(REFIID riid, void* object, DWORD dest_context, void* dest_context_data, DWORD flags,
                              CLSID* clsid) override;
    HRESULT GetMarshalSizeMax(REFIID riid, void* object, DWORD dest_context, void* dest_context_data, DWORD flags,
                              DWORD* size) override;
    HRESULT MarshalInterface(IStream* stream, REFIID riid, void* object, DWORD dest_context, void* dest_context_data,
                             DWORD flags) override;
    HRESULT UnmarshalInterface(IStream* stream, REFIID riid, void** object) override;
    HRESULT ReleaseMarshalData(IStream* stream) override;
    HRESULT DisconnectObject(DWORD reserved) override;

    BYTE kind() const noexcept { return kind_; }

private:
    HRESULT Parse(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten, IMoniker** out);
    HRESULT Bind(IBindCtx* context, IMoniker* left, REFIID riid, void** object);
    std::u16string DisplayName(BYTE kind);
    // Error information with the system's text for hr (none when the system
    // has no text); returns hr.
    HRESULT Fail(REFIID iid, HRESULT hr);
    const std::u16string& ProgId();
    const std::u16string& VersionIndependentProgId();

    BYTE kind_ = kMain;
    std::once_flag prog_ids_read_;
    std::u16string prog_id_;
    std::u16string version_independent_prog_id_;
};

}  // namespace quor::remote
