#pragma once
// Monikers, bind contexts and the running object table: what binding an
// object by its display name needs.
//
// MkParseDisplayName and CoGetObject read the text before the first colon
// as a version-independent ProgID, create that class (CoCreateInstance,
// CLSCTX_ALL) for IParseDisplayName and let it parse the whole name; the
// parse must take every character. CoGetObject then binds the moniker.
// A name without a registered prefix gives MK_E_SYNTAX.
//
// The running object table lives in this process; the layer for calls across
// processes puts the shared table in its place with
// quor::com::set_running_object_table. Entries are compared by the bytes
// that a moniker's IROTData::GetComparisonData gives, else by its display
// name. Every entry holds a strong reference to its object (with or without
// ROTFLAGS_REGISTRATIONKEEPSALIVE) until it is revoked. Cookies are
// generated numbers, never 0.
#include <string>

#include "platform/com/object.h"
#include "platform/com/stream.h"

struct IBindCtx;
struct IEnumMoniker;
struct IEnumString;
struct IRunningObjectTable;

inline constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;
inline constexpr DWORD ROTFLAGS_ALLOWANYCLIENT = 0x2;

inline constexpr DWORD BIND_MAYBOTHERUSER = 1;
inline constexpr DWORD BIND_JUSTTESTEXISTENCE = 2;

inline constexpr DWORD MKSYS_NONE = 0;

inline constexpr DWORD MKRREDUCE_ONE = 3u << 16;
inline constexpr DWORD MKRREDUCE_TOUSER = 2u << 16;
inline constexpr DWORD MKRREDUCE_THROUGHUSER = 1u << 16;
inline constexpr DWORD MKRREDUCE_ALL = 0;

// The most comparison data that the table asks a moniker for.
inline constexpr ULONG ROT_COMPARE_MAX = 2048;

struct BIND_OPTS {
    DWORD cbStruct;  // sizeof(BIND_OPTS)
    DWORD grfFlags;
    DWORD grfMode;
    DWORD dwTickCountDeadline;
};

struct IMoniker : IPersistStream {
    static constexpr IID iid = "{0000000F-0000-0000-C000-000000000046}"_guid;
    using base = IPersistStream;
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
    virtual HRESULT Reduce(IBindCtx* context, DWORD how_far, IMoniker** left, IMoniker** reduced) = 0;
    virtual HRESULT ComposeWith(IMoniker* right, BOOL only_if_not_generic, IMoniker** composite) = 0;
    virtual HRESULT Enum(BOOL forward, IEnumMoniker** monikers) = 0;
    virtual HRESULT IsEqual(IMoniker* other) = 0;
    virtual HRESULT Hash(DWORD* hash) = 0;
    virtual HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newly_running) = 0;
    virtual HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) = 0;
    virtual HRESULT Inverse(IMoniker** inverse) = 0;
    virtual HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) = 0;
    virtual HRESULT RelativePathTo(IMoniker* other, IMoniker** path) = 0;
    // The name in task memory (CoTaskMemFree).
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;
    virtual HRESULT ParseDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten,
                                     IMoniker** out) = 0;
    virtual HRESULT IsSystemMoniker(DWORD* kind) = 0;

protected:
    ~IMoniker() = default;
};
using LPMONIKER = IMoniker*;

struct IEnumMoniker : IUnknown {
    static constexpr IID iid = "{00000102-0000-0000-C000-000000000046}"_guid;
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** copy) = 0;

protected:
    ~IEnumMoniker() = default;
};

struct IParseDisplayName : IUnknown {
    static constexpr IID iid = "{0000011A-0000-0000-C000-000000000046}"_guid;
    virtual HRESULT ParseDisplayName(IBindCtx* context, LPOLESTR name, ULONG* eaten, IMoniker** out) = 0;

protected:
    ~IParseDisplayName() = default;
};

struct IRunningObjectTable : IUnknown {
    static constexpr IID iid = "{00000010-0000-0000-C000-000000000046}"_guid;
    // MK_S_MONIKERALREADYREGISTERED when an equal moniker is already
    // registered (the new entry is made all the same).
    virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
    virtual HRESULT Revoke(DWORD cookie) = 0;  // E_INVALIDARG for an unknown cookie
    virtual HRESULT IsRunning(IMoniker* name) = 0;  // S_OK or S_FALSE
    virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;  // MK_E_UNAVAILABLE when absent
    virtual HRESULT NoteChangeTime(DWORD cookie, FILETIME* time) = 0;
    virtual HRESULT GetTimeOfLastChange(IMoniker* name, FILETIME* time) = 0;
    virtual HRESULT EnumRunning(IEnumMoniker** monikers) = 0;

protected:
    ~IRunningObjectTable() = default;
};

struct IROTData : IUnknown {
    static constexpr IID iid = "{F29F6BC0-5021-11CE-AA15-00006901293F}"_guid;
    virtual HRESULT GetComparisonData(BYTE* data, ULONG size, ULONG* used) = 0;

protected:
    ~IROTData() = default;
};

struct IBindCtx : IUnknown {
    static constexpr IID iid = "{0000000E-0000-0000-C000-000000000046}"_guid;
    // Objects bound during the operation, held until ReleaseBoundObjects or
    // the context's end.
    virtual HRESULT RegisterObjectBound(IUnknown* object) = 0;
    virtual HRESULT RevokeObjectBound(IUnknown* object) = 0;  // MK_E_NOTBOUND when not held
    virtual HRESULT ReleaseBoundObjects() = 0;
    virtual HRESULT SetBindOptions(BIND_OPTS* options) = 0;
    virtual HRESULT GetBindOptions(BIND_OPTS* options) = 0;
    virtual HRESULT GetRunningObjectTable(IRunningObjectTable** table) = 0;
    virtual HRESULT RegisterObjectParam(LPOLESTR key, IUnknown* object) = 0;
    virtual HRESULT GetObjectParam(LPOLESTR key, IUnknown** object) = 0;  // E_FAIL when absent
    virtual HRESULT EnumObjectParam(IEnumString** keys) = 0;              // E_NOTIMPL here
    virtual HRESULT RevokeObjectParam(LPOLESTR key) = 0;                  // S_FALSE when absent

protected:
    ~IBindCtx() = default;
};
using LPBC = IBindCtx*;

inline constexpr const IID& IID_IMoniker = IMoniker::iid;
inline constexpr const IID& IID_IEnumMoniker = IEnumMoniker::iid;
inline constexpr const IID& IID_IParseDisplayName = IParseDisplayName::iid;
inline constexpr const IID& IID_IRunningObjectTable = IRunningObjectTable::iid;
inline constexpr const IID& IID_IROTData = IROTData::iid;
inline constexpr const IID& IID_IBindCtx = IBindCtx::iid;

// `reserved` must be 0.
HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context);
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);

// On failure `*eaten` tells how far the parse came.
HRESULT MkParseDisplayName(IBindCtx* context, LPCOLESTR name, ULONG* eaten, IMoniker** moniker);
// `options` may be null.
HRESULT CoGetObject(LPCWSTR name, BIND_OPTS* options, REFIID riid, void** object);

namespace quor::com {

// Puts `table` in place of the process's own running object table (null
// puts the process's own back).
void set_running_object_table(IRunningObjectTable* table);

// What most monikers answer alike, for a moniker class to build on: Reduce
// gives MK_S_REDUCED_TO_SELF; IsEqual and Hash compare display names;
// IsRunning and GetTimeOfLastChange ask the running object table; IsDirty
// says S_FALSE; IsSystemMoniker says MKSYS_NONE. The class writes
// BindToObject, GetDisplayName, ParseDisplayName, GetClassID, Load, Save and
// GetSizeMax; the rest answers E_NOTIMPL. List it in the object's
// ComObject like an interface.
struct MonikerBase : IMoniker {
    using com_interfaces = quor::com::interfaces<IMoniker>;

    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** object) override;
    HRESULT Reduce(IBindCtx* context, DWORD how_far, IMoniker** left, IMoniker** reduced) override;
    HRESULT ComposeWith(IMoniker*, BOOL, IMoniker** composite) override;
    HRESULT Enum(BOOL, IEnumMoniker** monikers) override;
    HRESULT IsEqual(IMoniker* other) override;
    HRESULT Hash(DWORD* hash) override;
    HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newly_running) override;
    HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) override;
    HRESULT Inverse(IMoniker** inverse) override;
    HRESULT CommonPrefixWith(IMoniker*, IMoniker** prefix) override;
    HRESULT RelativePathTo(IMoniker*, IMoniker** path) override;
    HRESULT IsSystemMoniker(DWORD* kind) override;

protected:
    ~MonikerBase() = default;
};

// A moniker that only names an object of the running object table (the
// bind context's, else the machine's): binding finds the object running
// under the name. The class gives the name and writes GetClassID (and
// IParseDisplayName when its names parse); it is not saved.
struct RunningObjectName : MonikerBase {
    HRESULT BindToObject(IBindCtx* context, IMoniker*, REFIID riid, void** object) override;
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override;
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

protected:
    virtual std::u16string RunningName() const = 0;
    ~RunningObjectName() = default;
};

// The display name of `moniker` as UTF-16 (a fresh bind context is used),
// or an empty text with the failure in `result`.
std::u16string display_name(IMoniker* moniker, HRESULT* result = nullptr);

}  // namespace quor::com
