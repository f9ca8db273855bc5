/*
 * Implements a COM moniker whose own state is one kind byte, together with the bind that turns it
 * into a live object. The 21 bytes that Save writes also serve size calculation and marshalling,
 * while the display name, built from ProgIDs in the registry, serves parsing, equality and
 * hashing. Bind takes a lock, looks itself up in the running-object table, and only on a miss
 * creates the executive and registers two monikers. BindToObject and ParseDisplayName wrap private
 * workers to turn exceptions into HRESULTs, and Fail attaches error information to many of the
 * failures.
 */
#include "remote/client/zoltrane_moniker.h"

#include <array>
#include <cstring>
#include <vector>

#include "outside/object_provider/object_provider.h"
#include "platform/com/activation.h"
#include "platform/com/composite_moniker.h"
#include "platform/com/errorinfo.h"
#include "platform/com/format_message.h"
#include "platform/com/guid_text.h"
#include "platform/com/task_memory.h"
#include "platform/win/registry.h"
#include "platform/win/sync.h"
#include "remote/executive/telemand_interfaces.h"

namespace quor::remote {
namespace {

inline constexpr DWORD kFormatVersion = 1;
inline constexpr std::size_t kGuidBytes = 16;

// Folds A to Z only, so other letters must match exactly and the result does not depend on a
// locale.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

bool starts_with_nocase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

// Byte i takes bits 8*i and up, whatever the host's byte order: put_le(out, 0x1234, 2) writes 34
// then 12. At most 4 bytes, since shifting a DWORD by 32 is undefined.
void put_le(BYTE* out, DWORD value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}
DWORD get_le(const BYTE* in, int bytes) {
    DWORD value = 0;
    // The cast comes before the shift because a BYTE promotes to a signed int, whose sign bit a
    // top byte of 0x80 or more would reach.
    for (int i = 0; i < bytes; ++i) value |= static_cast<DWORD>(in[i]) << (8 * i);
    return value;
}

// The GUID in its memory layout: the three first fields little-endian.
std::array<BYTE, kGuidBytes> guid_bytes(const GUID& guid) {
    std::array<BYTE, kGuidBytes> out{};
    put_le(out.data(), guid.Data1, 4);
    put_le(out.data() + 4, guid.Data2, 2);
    put_le(out.data() + 6, guid.Data3, 2);
    // Data4 is already an array of bytes, so it has no byte order to settle.
    std::memcpy(out.data() + 8, guid.Data4, sizeof guid.Data4);
    return out;
}
// Inverse of guid_bytes; the caller must have 16 readable bytes at `in`.
GUID guid_from(const BYTE* in) {
    GUID guid{};
    guid.Data1 = get_le(in, 4);
    guid.Data2 = static_cast<WORD>(get_le(in + 4, 2));
    guid.Data3 = static_cast<WORD>(get_le(in + 6, 2));
    std::memcpy(guid.Data4, in + 8, sizeof guid.Data4);
    return guid;
}

// Failures whose error information would name another object's call.
HRESULT ClearErrorInfo(HRESULT hr) {
    SetErrorInfo(0, nullptr);
    return hr;
}

}  // namespace

// Callers ask this before they trust an error object, so an interface whose failures go through
// Fail has to be in the list.
HRESULT CZoltrane::InterfaceSupportsErrorInfo(REFIID riid) {
    for (const IID* iid : {&IMoniker::iid, &IROTData::iid, &IPersist::iid, &IPersistStream::iid,
                           &IParseDisplayName::iid, &IMarshal::iid})
        if (riid == *iid) return S_OK;
    return S_FALSE;
}

const std::u16string& CZoltrane::ProgId() {
    // One pass fills both names, and call_once makes concurrent first calls wait for it. If the
    // lambda throws, the flag stays unset and the next call tries again.
    std::call_once(prog_ids_read_, [this] {
        LPOLESTR text = nullptr;
        if (SUCCEEDED(ProgIDFromCLSID(clsid, &text)) && text) prog_id_ = text;
        // Runs on failure too, since CoTaskMemFree accepts null.
        CoTaskMemFree(text);

        // A GUID in text takes 38 characters with its braces, and the terminator makes 39.
        OLECHAR id[40] = {};
        StringFromGUID2(clsid, id, 40);
        const std::u16string key = u"CLSID\\" + std::u16string(id) + u"\\VersionIndependentProgID";
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
            std::array<char16_t, 257> value{};
            // One character is held back from the 257, so the zeroed last element still ends the
            // string when the stored value has no terminator. A value longer than 512 bytes fails
            // the query and leaves the name to the fallback below.
            DWORD size = sizeof value - sizeof(char16_t);
            DWORD type = 0;
            if (RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ)
                version_independent_prog_id_ = std::u16string(value.data());
            RegCloseKey(opened);
        }
        // Without a usable registry value the versioned ProgID stands in, so both names are empty
        // only when that lookup gave nothing either.
        if (version_independent_prog_id_.empty()) version_independent_prog_id_ = prog_id_;
    });
    return prog_id_;
}

const std::u16string& CZoltrane::VersionIndependentProgId() {
    // Called for its effect: it fills both names, and its result is not needed here.
    ProgId();
    return version_independent_prog_id_;
}

std::u16string CZoltrane::DisplayName(BYTE kind) {
    std::u16string name = VersionIndependentProgId() + u":" + kExecutiveProgId;
    if (kind != kMain) name += kMonitorSuffix;
    return name;
}

// The ProgID is given as the source of the error, so the first failure of an object can also be
// what triggers the registry read.
HRESULT CZoltrane::Fail(REFIID iid, HRESULT hr) {
    const std::optional<std::u16string> text = quor::com::system_message_text(hr);
    if (!text) return hr;
    return quor::com::set_error_info(iid, ProgId(), *text, hr);
}

// ---- IPersist, IPersistStream ------------------------------------------------

HRESULT CZoltrane::GetClassID(CLSID* id) {
    if (!id) return Fail(IPersist::iid, E_POINTER);
    *id = clsid;
    return S_OK;
}

// Reads the 20 bytes of CLSID and version first, then the kind byte. kind_ is assigned only after
// every check has passed, so a failed load leaves the moniker as it was.
HRESULT CZoltrane::Load(IStream* stream) try {
    if (!stream) return Fail(IPersistStream::iid, E_INVALIDARG);
    std::array<BYTE, kGuidBytes + 4> head{};
    ULONG read = 0;
    HRESULT hr = stream->Read(head.data(), static_cast<ULONG>(head.size()), &read);
    if (FAILED(hr)) return Fail(IPersistStream::iid, hr);
    // A stream may deliver fewer bytes without failing, so the count is tested first, before the
    // fields are decoded.
    if (read != head.size() || guid_from(head.data()) != clsid || get_le(head.data() + kGuidBytes, 4) != kFormatVersion)
        return Fail(IPersistStream::iid, E_UNEXPECTED);
    BYTE kind = kind_;
    hr = stream->Read(&kind, 1, &read);
    if (FAILED(hr)) return Fail(IPersistStream::iid, hr);
    if (read != 1) return Fail(IPersistStream::iid, E_UNEXPECTED);
    // Any nonzero byte becomes kMonitor, so a loaded moniker compares and saves with the same byte
    // as a parsed one.
    kind_ = kind != kMain ? kMonitor : kMain;
    return hr;
} catch (...) {
    return Fail(IPersistStream::iid, E_UNEXPECTED);
}

HRESULT CZoltrane::Save(IStream* stream, BOOL) try {
    if (!stream) return Fail(IPersistStream::iid, E_INVALIDARG);
    // The form is assembled in full and written with one call: 16 bytes of CLSID, 4 of version, 1
    // of kind. The clear-dirty argument is ignored.
    std::array<BYTE, kZoltranePersistSize> form{};
    const auto id = guid_bytes(clsid);
    std::memcpy(form.data(), id.data(), id.size());
    put_le(form.data() + kGuidBytes, kFormatVersion, 4);
    form[kGuidBytes + 4] = kind_;
    const HRESULT hr = stream->Write(form.data(), static_cast<ULONG>(form.size()), nullptr);
    return FAILED(hr) ? Fail(IPersistStream::iid, hr) : S_OK;
} catch (...) {
    return Fail(IPersistStream::iid, E_UNEXPECTED);
}

// Measures by saving into a memory stream and counting the bytes, so the answer follows Save if
// the form changes. Marshalling relies on this size as well.
HRESULT CZoltrane::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return Fail(IPersistStream::iid, E_POINTER);
    CComPtr<IStream> counter;
    HRESULT hr = quor::com::create_memory_stream(&counter);
    if (SUCCEEDED(hr)) hr = Save(counter, FALSE);
    std::vector<BYTE> written;
    if (SUCCEEDED(hr)) hr = quor::com::stream_bytes(counter, written);
    if (FAILED(hr)) return Fail(IPersistStream::iid, hr);
    size->QuadPart = written.size();
    return S_OK;
}

// ---- IMoniker ----------------------------------------------------------------

HRESULT CZoltrane::BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) try {
    // Bind builds strings, which can throw, and an exception must not leave a COM method.
    return Bind(context, left, riid, object);
} catch (...) {
    return Fail(IMoniker::iid, E_UNEXPECTED);
}

HRESULT CZoltrane::Bind(IBindCtx* context, IMoniker* left, REFIID riid, void** object) {
    using MorvaneLib::IKvTelemand;
    // Declared first and so destroyed last: lookup, creation and both registrations happen under
    // one hold of the lock. Without it two callers could both miss in the table and each create an
    // executive.
    CZoltraneBindLock lock;
    if (!lock.held()) return Fail(IMoniker::iid, HRESULT_FROM_WIN32(GetLastError()));
    if (!object || !context) return Fail(IMoniker::iid, E_POINTER);
    *object = nullptr;
    // The name is complete in itself, so there is nothing to bind relative to.
    if (left) return Fail(IMoniker::iid, MK_E_UNAVAILABLE);

    CComPtr<IUnknown> created;
    HRESULT hr = CoCreateInstance(CLSID_RunningObjectProvider, nullptr, CLSCTX_ALL, IUnknown::iid,
                                  reinterpret_cast<void**>(&created));
    // E_NOINTERFACE is let through with `created` null, so it ends as E_POINTER at the provider
    // check below.
    if (FAILED(hr) && hr != E_NOINTERFACE) return ClearErrorInfo(hr);
    // Brings the provider's object into the running state before it is asked for its working
    // interface.
    if (created) OleRun(created);
    CComQIPtr<IRunningObjectProvider> provider(created);
    if (!provider) return ClearErrorInfo(E_POINTER);

    CComPtr<IRunningObjectTable> table;
    if (FAILED(hr = provider->GetRunningObjectTable(&table))) return hr;
    if (!table) return ClearErrorInfo(E_POINTER);

    CComPtr<IUnknown> found;
    // Anything but S_OK with an object counts as a miss, a failed lookup included. The Release
    // drops whatever such an answer left, so that `found` starts empty.
    if (table->GetObject(this, &found) != S_OK || !found) {
        found.Release();
        CLSID executive_class{};
        if (FAILED(hr = CLSIDFromProgID(kExecutiveProgId, &executive_class))) return Fail(IMoniker::iid, hr);
        CComPtr<IClassFactory> factory;
        if (FAILED(hr = provider->GetClassObject(executive_class, &factory))) return hr;
        if (!factory) return ClearErrorInfo(E_POINTER);
        CComPtr<IUnknown> executive;
        if (FAILED(hr = factory->CreateInstance(nullptr, IUnknown::iid, reinterpret_cast<void**>(&executive))))
            return hr;
        CComQIPtr<IKvTelemand> telemand(executive);
        if (!telemand) return Fail(IMoniker::iid, E_NOINTERFACE);

        // Parsing the opposite name yields the second moniker to register. A main moniker parses
        // the name ending in ":Monitor", a monitor moniker the one without it. The string is not
        // const because Parse takes a mutable pointer.
        std::u16string other_name = DisplayName(kind_ == kMain ? kMonitor : kMain);
        ULONG eaten = 0;
        CComPtr<IMoniker> other;
        if (FAILED(hr = Parse(context, nullptr, other_name.data(), &eaten, &other))) return hr;

        // The main name's object registers last, so that whoever finds it
        // also finds the monitor. A failing second registration takes the
        // first back, so that no half-registered executive stays behind.
        const bool main = kind_ == kMain;
        CComPtr<IUnknown> monitor;
        if (main && FAILED(hr = telemand->get_MonitorObject(&monitor))) return hr;
        DWORD first = 0;
        // This registration is for the other name: a main moniker puts the monitor here, a monitor
        // moniker the executive. The flag makes the table hold a strong reference, without which
        // the object could go away once the local pointers are released.
        if (FAILED(hr = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, main ? monitor : executive, other, &first)))
            return hr;
        if (!main && FAILED(hr = telemand->get_MonitorObject(&monitor))) return hr;
        DWORD second = 0;
        if (FAILED(hr = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, main ? executive : monitor, this, &second))) {
            table->Revoke(first);
            return hr;
        }
        // The object that belongs to this moniker's own kind, the same one that the next lookup
        // should find.
        found = main ? executive : monitor;
    }
    // The requested interface is tried only now, so an unsupported riid fails the bind but leaves
    // a new executive registered.
    return found->QueryInterface(riid, object);
}

HRESULT CZoltrane::ComposeWith(IMoniker* right, BOOL only_if_not_generic, IMoniker** composite) {
    if (!composite || !right) return Fail(IMoniker::iid, E_INVALIDARG);
    *composite = nullptr;
    // An anti-moniker on the right cancels this one; success with a null composite is how COM
    // expresses that.
    if (quor::com::is_anti_moniker(right)) return S_OK;
    // There is no special way to join with another moniker, so a caller that refuses a generic
    // composite gets this code.
    if (only_if_not_generic) return Fail(IMoniker::iid, MK_E_NEEDGENERIC);
    const HRESULT hr = CreateGenericComposite(this, right, composite);
    return FAILED(hr) ? Fail(IMoniker::iid, hr) : hr;
}

HRESULT CZoltrane::Enum(BOOL, IEnumMoniker** monikers) {
    // Success with a null enumerator tells the caller that the moniker has no parts to list.
    if (monikers) *monikers = nullptr;
    return S_OK;
}

// Compares the class first, then the display names, which carry the kind. The names must match
// exactly, case included, and a name that cannot be had makes the monikers unequal instead of
// failing the call.
HRESULT CZoltrane::IsEqual(IMoniker* other) {
    if (!other) return Fail(IMoniker::iid, E_INVALIDARG);
    CLSID id{};
    const HRESULT hr = other->GetClassID(&id);
    if (FAILED(hr)) return hr;
    if (id != clsid) return S_FALSE;
    HRESULT mine = S_OK, theirs = S_OK;
    const std::u16string a = quor::com::display_name(this, &mine);
    const std::u16string b = quor::com::display_name(other, &theirs);
    return SUCCEEDED(mine) && SUCCEEDED(theirs) && a == b ? S_OK : S_FALSE;
}

HRESULT CZoltrane::Hash(DWORD* hash) {
    if (!hash) return Fail(IMoniker::iid, E_POINTER);
    // Adds up the code units of the name that IsEqual compares, so equal monikers hash alike.
    // Order does not count: "AB" and "BA" would both give 65 + 66 = 131.
    DWORD sum = 0;
    for (char16_t c : DisplayName(kind_)) sum += c;
    *hash = sum;
    return S_OK;
}

// Answers without looking in the table, so S_FALSE here does not show that no executive exists.
HRESULT CZoltrane::IsRunning(IBindCtx*, IMoniker*, IMoniker*) { return S_FALSE; }

HRESULT CZoltrane::GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) {
    return Fail(IMoniker::iid, MK_E_UNAVAILABLE);
}

HRESULT CZoltrane::Inverse(IMoniker** inverse) {
    // Matches ComposeWith, which lets an anti-moniker on the right cancel this one.
    const HRESULT hr = CreateAntiMoniker(inverse);
    return FAILED(hr) ? Fail(IMoniker::iid, hr) : hr;
}

HRESULT CZoltrane::RelativePathTo(IMoniker* other, IMoniker** path) {
    // The last argument is reserved and has to be nonzero.
    const HRESULT hr = MonikerRelativePathTo(this, other, path, TRUE);
    return FAILED(hr) ? Fail(IMoniker::iid, hr) : hr;
}

HRESULT CZoltrane::CommonPrefixWith(IMoniker* other, IMoniker** prefix) {
    if (!prefix) return Fail(IMoniker::iid, E_POINTER);
    *prefix = nullptr;
    // Equal monikers share the whole name, so this one is the prefix and MK_S_US says so. A null
    // `other` fails IsEqual and goes on to the system helper.
    if (IsEqual(other) == S_OK) {
        *prefix = this;
        // The caller receives a reference of its own to release.
        AddRef();
        return MK_S_US;
    }
    const HRESULT hr = MonikerCommonPrefixWith(this, other, prefix);
    return FAILED(hr) ? Fail(IMoniker::iid, hr) : hr;
}

HRESULT CZoltrane::GetDisplayName(IBindCtx* context, IMoniker*, LPOLESTR* name) {
    if (!context || !name) return Fail(IMoniker::iid, E_POINTER);
    *name = nullptr;
    const std::u16string text = DisplayName(kind_);
    // The text goes into task memory with room for its terminator, and the caller frees it with
    // CoTaskMemFree.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!copy) return Fail(IMoniker::iid, E_OUTOFMEMORY);
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    *name = copy;
    return S_OK;
}

HRESULT CZoltrane::ParseDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten,
                                    IMoniker** out) try {
    return Parse(context, left, name, eaten, out);
} catch (...) {
    return Fail(IMoniker::iid, E_UNEXPECTED);
}

HRESULT CZoltrane::ParseDisplayName(IBindCtx* context, LPOLESTR name, ULONG* eaten, IMoniker** out) {
    // Forwards with no left moniker, which also puts this entry point under the other overload's
    // catch.
    return ParseDisplayName(context, nullptr, name, eaten, out);
}

// Accepts a ProgID, a colon, the executive's name and an optional monitor suffix, ignoring ASCII
// case. "Quor.Zoltrane:QUOR.Morvane.KvMain:Monitor" eats 13 + 1 + 19 + 8 = 41 characters. On
// failure `eaten` stays 0 once the pointers have been checked.
HRESULT CZoltrane::Parse(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten, IMoniker** out) {
    if (!out || !eaten || !context || !name) return Fail(IMoniker::iid, E_POINTER);
    *out = nullptr;
    *eaten = 0;
    if (left) return Fail(IMoniker::iid, E_UNEXPECTED);
    const std::u16string_view text(name);
    std::size_t used = 0;
    for (const std::u16string* prefix : {&ProgId(), &VersionIndependentProgId()}) {
        // The colon is part of the comparison, so "Quor.Zoltrane" does not match the start of
        // "Quor.Zoltrane.1:". An empty ProgID is skipped, or a bare ":" would pass as a prefix.
        if (!prefix->empty() && starts_with_nocase(text, *prefix + u":")) {
            used = prefix->size() + 1;
            break;
        }
    }
    if (used == 0 || !starts_with_nocase(text.substr(used), kExecutiveProgId)) return Fail(IMoniker::iid, MK_E_SYNTAX);
    used += std::char_traits<char16_t>::length(kExecutiveProgId);
    BYTE kind = kMain;
    // Other text after the executive's name is no error: it stays uneaten, and the count tells the
    // caller where parsing stopped.
    if (starts_with_nocase(text.substr(used), kMonitorSuffix)) {
        kind = kMonitor;
        used += std::char_traits<char16_t>::length(kMonitorSuffix);
    }
    CComPtr<CZoltrane> parsed;
    if (FAILED(CZoltrane::CreateInstance(&parsed, kind))) return Fail(IMoniker::iid, E_OUTOFMEMORY);
    // Gives the caller its own reference; the one in `parsed` is dropped on return.
    const HRESULT hr = parsed->QueryInterface(IMoniker::iid, reinterpret_cast<void**>(out));
    if (FAILED(hr)) return Fail(IMoniker::iid, hr);
    *eaten = static_cast<ULONG>(used);
    return S_OK;
}

// ---- IMarshal -----------------------------------------------------------------

HRESULT CZoltrane::GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID* id) {
    // Naming this same class makes the receiving side create a CZoltrane and call
    // UnmarshalInterface on it.
    if (!id) return Fail(IMarshal::iid, E_POINTER);
    *id = clsid;
    return S_OK;
}

HRESULT CZoltrane::GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* size) {
    if (!size) return Fail(IMarshal::iid, E_POINTER);
    ULARGE_INTEGER bytes{};
    const HRESULT hr = GetSizeMax(&bytes);
    // GetSizeMax has already set the error information, so Fail is not called a second time.
    if (FAILED(hr)) return hr;
    *size = static_cast<DWORD>(bytes.QuadPart);
    return S_OK;
}

HRESULT CZoltrane::MarshalInterface(IStream* stream, REFIID, void*, DWORD, void*, DWORD) {
    // The requested interface is not recorded in the stream; the receiver names the one it wants
    // when unmarshalling.
    return Save(stream, FALSE);
}

HRESULT CZoltrane::UnmarshalInterface(IStream* stream, REFIID riid, void** object) {
    if (!object) return Fail(IMarshal::iid, E_POINTER);
    *object = nullptr;
    // Overwrites this object's own kind, then the object hands itself out as the copy.
    const HRESULT hr = Load(stream);
    if (FAILED(hr)) return hr;
    return QueryInterface(riid, object);
}

// The marshalled bytes hold no reference to any object, so an unused packet needs no cleanup.
HRESULT CZoltrane::ReleaseMarshalData(IStream*) { return S_OK; }

HRESULT CZoltrane::DisconnectObject(DWORD) { return S_OK; }

// ---- IROTData ----------------------------------------------------------------

HRESULT CZoltrane::GetComparisonData(BYTE* data, ULONG size, ULONG* used) {
    if (!data || !used) return Fail(IROTData::iid, E_POINTER);
    ULONG written = 0;
    if (size > kGuidBytes) {
        // The CLSID separates this class from other monikers and the kind separates the two names
        // within it. With ample room, say 64 bytes, the answer is 17 bytes long.
        const auto id = guid_bytes(clsid);
        std::memcpy(data, id.data(), id.size());
        written = kGuidBytes;
        if (size - written > 1) data[written++] = kind_;
    }
    *used = written;
    return S_OK;
}

}  // namespace quor::remote
