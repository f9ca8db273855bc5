/*
 * Turns a display name into a live object, and keeps the table through which running objects are
 * found by moniker. CoGetObject makes a bind context, lets MkParseDisplayName build a moniker
 * through the class that the name's prefix selects, then binds it; a RunningObjectName binds by
 * asking the table for the object registered under an equal key. The table reduces a moniker to a
 * byte key before taking its lock, because that step runs the moniker's own code.
 * GetRunningObjectTable chooses between the process's own table and a replacement at the time of
 * the call, so table pointers handed out earlier stay as they were.
 */
#include "platform/com/moniker.h"

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/enumerator.h"
#include "platform/com/task_memory.h"
#include "platform/win/clock.h"

namespace quor::com {
namespace {

// What the running object table compares: a moniker's comparison data, else
// its display name. The leading tag keeps the two kinds apart.
HRESULT comparison_key(IMoniker* moniker, std::vector<BYTE>& key) {
    // The key is one tag byte followed by the payload. 16 bytes of comparison data give 17 bytes
    // starting with 'D'; the name "ab" gives 'N' and 4 bytes, 5 in all. A moniker with comparison
    // data therefore does not match one known only by name, even if the payloads are the same.
    key.clear();
    CComQIPtr<IROTData> data(moniker);
    if (data) {
        // Sized for the largest answer plus the tag, so the moniker writes straight into place
        // behind byte 0; the unused tail is cut off once the real length is known.
        key.resize(1 + ROT_COMPARE_MAX);
        ULONG used = 0;
        // A failure, or a reported length above the room offered, is not an error here: control
        // falls through to the display name, and assign() below discards what was written so far.
        if (SUCCEEDED(data->GetComparisonData(key.data() + 1, ROT_COMPARE_MAX, &used)) && used <= ROT_COMPARE_MAX) {
            key[0] = 'D';
            key.resize(1 + used);
            return S_OK;
        }
    }
    HRESULT result = S_OK;
    const std::u16string name = display_name(moniker, &result);
    if (FAILED(result)) return result;
    key.assign(1, 'N');
    const auto* bytes = reinterpret_cast<const BYTE*>(name.data());
    key.insert(key.end(), bytes, bytes + name.size() * sizeof(char16_t));
    return S_OK;
}

FILETIME now() {
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    return time;
}

// ---- the running object table ------------------------------------------------

class RunningObjectTable : public ComObject<RunningObjectTable, IRunningObjectTable> {
public:
    static constexpr bool locks_module = false;  // lives as long as the process

    HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) override {
        if (!cookie) return E_INVALIDARG;
        *cookie = 0;
        // Any flag bit besides the two known ones is refused: 3 passes, 4 does not. Accepted flags
        // are not stored and change nothing in the entry.
        if (!object || !name || (flags & ~(ROTFLAGS_REGISTRATIONKEEPSALIVE | ROTFLAGS_ALLOWANYCLIENT)))
            return E_INVALIDARG;
        Entry entry{object, name, {}, now()};
        // Computed before the lock is taken, since it calls into the moniker, which may itself use
        // this table; std::mutex must not be locked twice by one thread. On failure the cookie
        // stays 0 and nothing is registered.
        if (HRESULT keyed = comparison_key(name, entry.key); FAILED(keyed)) return keyed;
        std::lock_guard lock(lock_);
        // Must be asked before the insertion, or the new entry would find itself and each
        // registration would report a duplicate.
        const bool already = find_locked(entry.key) != nullptr;
        *cookie = next_cookie();
        entries_.emplace(*cookie, std::move(entry));
        return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
    }
    HRESULT Revoke(DWORD cookie) override {
        decltype(entries_)::node_type released;  // let go outside the lock: Release may re-enter
        // Declared after `released` on purpose: locals are destroyed in reverse order, so the
        // mutex is unlocked before the references in the extracted node go. With the two lines
        // swapped, an object whose destructor calls this table would lock the same mutex again.
        std::lock_guard lock(lock_);
        released = entries_.extract(cookie);
        // An unknown cookie, 0 included, yields an empty node, which tests false.
        return released ? S_OK : E_INVALIDARG;
    }
    HRESULT IsRunning(IMoniker* name) override {
        if (!name) return E_INVALIDARG;
        std::vector<BYTE> key;
        if (HRESULT keyed = comparison_key(name, key); FAILED(keyed)) return keyed;
        std::lock_guard lock(lock_);
        return find_locked(key) ? S_OK : S_FALSE;
    }
    HRESULT GetObject(IMoniker* name, IUnknown** object) override {
        if (!object) return E_INVALIDARG;
        *object = nullptr;
        if (!name) return E_INVALIDARG;
        std::vector<BYTE> key;
        if (HRESULT keyed = comparison_key(name, key); FAILED(keyed)) return keyed;
        std::lock_guard lock(lock_);
        const Entry* entry = find_locked(key);
        // The caller's reference is added while the lock is held, so a Revoke on another thread
        // cannot drop the last one between lookup and copy.
        return entry ? entry->object.CopyTo(object) : MK_E_UNAVAILABLE;
    }
    HRESULT NoteChangeTime(DWORD cookie, FILETIME* time) override {
        if (!time) return E_INVALIDARG;
        std::lock_guard lock(lock_);
        const auto it = entries_.find(cookie);
        if (it == entries_.end()) return E_INVALIDARG;
        // Changes only the entry of this cookie. GetTimeOfLastChange looks up by name and reads
        // the first equal entry, so with duplicates under cookies 1 and 2 a time noted for 2 shows
        // only after 1 is revoked.
        it->second.changed = *time;
        return S_OK;
    }
    HRESULT GetTimeOfLastChange(IMoniker* name, FILETIME* time) override {
        if (!name || !time) return E_INVALIDARG;
        std::vector<BYTE> key;
        if (HRESULT keyed = comparison_key(name, key); FAILED(keyed)) return keyed;
        std::lock_guard lock(lock_);
        const Entry* entry = find_locked(key);
        if (!entry) return MK_E_UNAVAILABLE;
        *time = entry->changed;
        return S_OK;
    }
    HRESULT EnumRunning(IEnumMoniker** monikers) override {
        if (!monikers) return E_INVALIDARG;
        *monikers = nullptr;
        std::vector<IMoniker*> names;  // held by the entries while the lock is
        std::lock_guard lock(lock_);
        for (const auto& [cookie, e] : entries_) names.push_back(e.name);
        // Called with the lock still held: the raw pointers in `names` count no references of
        // their own, and a Revoke on another thread could otherwise free a moniker in the list.
        return CreateEnumerator(names, monikers);
    }

private:
    struct Entry {
        CComPtr<IUnknown> object;  // a strong reference, whatever the flags
        CComPtr<IMoniker> name;
        std::vector<BYTE> key;
        FILETIME changed{};
    };

    // The caller holds lock_, and the result is valid only as long as it does. The scan runs in
    // cookie order, so among equal keys the lowest cookie wins: with 1 and 2 equal, lookups give 1
    // until it is revoked, then 2.
    const Entry* find_locked(const std::vector<BYTE>& key) const {
        for (const auto& [cookie, e] : entries_)
            if (e.key == key) return &e;
        return nullptr;
    }
    DWORD next_cookie() {
        // The counter wraps after 0xFFFFFFFF: 0 is skipped, as it stands for "no registration",
        // and so are cookies still in use. After a wrap, with 1 still registered, the next cookie
        // is 2. The caller holds lock_.
        do {
            ++last_cookie_;
        } while (last_cookie_ == 0 || entries_.contains(last_cookie_));
        return last_cookie_;
    }

    std::mutex lock_;
    std::map<DWORD, Entry> entries_;  // by cookie, in order of registration
    DWORD last_cookie_ = 0;
};

// The process's own table lives for the whole process; another may be put in
// its place.
RunningObjectTable* local_table() {
    // Initialised once, even when several threads arrive together. If creation fails, the null is
    // kept too, and later calls get it again without another try.
    static RunningObjectTable* const instance = [] {
        RunningObjectTable* made = nullptr;
        RunningObjectTable::CreateInstance(&made);
        return made;
    }();
    return instance;
}

// The table put in place of the process's own, if any. Like that table it
// lives to the process's end: a worker of an in-process server may still ask
// for the table (letting its last object go) while the statics are destroyed.
struct Replacement {
    std::mutex lock;
    CComPtr<IRunningObjectTable> table;  // with the lock
};
Replacement& replacement() {
    // Allocated and not deleted, so neither the mutex nor the table reference is destroyed with
    // the statics at exit.
    static Replacement* const instance = new Replacement;
    return *instance;
}

// ---- bind contexts ------------------------------------------------------------

class BindContext : public ComObject<BindContext, IBindCtx> {
public:
    HRESULT RegisterObjectBound(IUnknown* object) override {
        if (!object) return E_INVALIDARG;
        std::lock_guard lock(lock_);
        bound_.emplace_back(object);
        return S_OK;
    }
    HRESULT RevokeObjectBound(IUnknown* object) override {
        std::list<CComPtr<IUnknown>> released;  // let go outside the lock
        std::lock_guard lock(lock_);
        for (auto it = bound_.begin(); it != bound_.end(); ++it) {
            // Compares plain pointers without asking for IUnknown identity, so the caller must
            // pass the same pointer it registered. An object registered twice is held twice, and
            // one call lets go of one of them.
            if (it->p != object) continue;
            released.splice(released.end(), bound_, it);
            return S_OK;
        }
        return MK_E_NOTBOUND;
    }
    HRESULT ReleaseBoundObjects() override {
        std::list<CComPtr<IUnknown>> released;  // let go outside the lock
        std::lock_guard lock(lock_);
        // The swap leaves the context empty and usable again, while the references go only after
        // the guard has unlocked.
        released.swap(bound_);
        return S_OK;
    }
    HRESULT SetBindOptions(BIND_OPTS* options) override {
        // A larger structure is accepted, but only the BIND_OPTS part is read; the stored size is
        // then set to what is really kept, so GetBindOptions reports that size and writes no
        // further.
        if (!options || options->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
        std::lock_guard lock(lock_);
        options_ = *options;
        options_.cbStruct = sizeof(BIND_OPTS);
        return S_OK;
    }
    HRESULT GetBindOptions(BIND_OPTS* options) override {
        if (!options || options->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
        std::lock_guard lock(lock_);
        *options = options_;
        return S_OK;
    }
    // The leading :: is needed: inside the class the plain name finds this member, not the global
    // function.
    HRESULT GetRunningObjectTable(IRunningObjectTable** table) override { return ::GetRunningObjectTable(0, table); }
    HRESULT RegisterObjectParam(LPOLESTR key, IUnknown* object) override {
        if (!key || !object) return E_INVALIDARG;
        std::lock_guard lock(lock_);
        params_[key] = object;
        return S_OK;
    }
    HRESULT GetObjectParam(LPOLESTR key, IUnknown** object) override {
        if (!object) return E_INVALIDARG;
        *object = nullptr;
        if (!key) return E_INVALIDARG;
        std::lock_guard lock(lock_);
        const auto it = params_.find(key);
        return it == params_.end() ? E_FAIL : it->second.CopyTo(object);
    }
    HRESULT EnumObjectParam(IEnumString** keys) override {
        if (keys) *keys = nullptr;
        return E_NOTIMPL;
    }
    HRESULT RevokeObjectParam(LPOLESTR key) override {
        if (!key) return E_INVALIDARG;
        decltype(params_)::node_type released;  // let go outside the lock
        std::lock_guard lock(lock_);
        released = params_.extract(key);
        return released ? S_OK : S_FALSE;
    }

private:
    std::mutex lock_;
    std::list<CComPtr<IUnknown>> bound_;
    BIND_OPTS options_{sizeof(BIND_OPTS), 0, STGM_READWRITE, 0};
    std::map<std::u16string, CComPtr<IUnknown>> params_;
};

CComPtr<IRunningObjectTable> table_of(IBindCtx* context) {
    CComPtr<IRunningObjectTable> table;
    // A failure of either call is not passed on; it shows only as a null result, which the callers
    // turn into E_UNEXPECTED.
    if (context)
        context->GetRunningObjectTable(&table);
    else
        ::GetRunningObjectTable(0, &table);
    return table;
}

}  // namespace

void set_running_object_table(IRunningObjectTable* table) {
    CComPtr<IRunningObjectTable> previous;  // let go outside the lock
    Replacement& placed = replacement();
    std::lock_guard lock(placed.lock);
    // Detach and Attach move the old reference without releasing it. It goes when `previous` is
    // destroyed, after the unlock, because `previous` is declared before the guard. Placing the
    // same table again is fine, since the old reference outlasts the assignment.
    previous.Attach(placed.table.Detach());
    placed.table = table;
}

std::u16string display_name(IMoniker* moniker, HRESULT* result) {
    // This value stands when `moniker` is null; otherwise the first failing call sets the status.
    // A moniker that succeeds but gives no text yields an empty name with a success code.
    HRESULT status = E_INVALIDARG;
    std::u16string name;
    CComPtr<IBindCtx> context;
    if (moniker && SUCCEEDED(status = CreateBindCtx(0, &context))) {
        LPOLESTR text = nullptr;
        status = moniker->GetDisplayName(context, nullptr, &text);
        if (SUCCEEDED(status) && text) name = text;
        CoTaskMemFree(text);
    }
    if (result) *result = status;
    return name;
}

// ---- MonikerBase --------------------------------------------------------------

HRESULT MonikerBase::BindToStorage(IBindCtx*, IMoniker*, REFIID, void** object) {
    // The operations not supported here still clear their out pointer when one is given, so the
    // caller is not left with a stale value beside E_NOTIMPL.
    if (object) *object = nullptr;
    return E_NOTIMPL;
}

HRESULT MonikerBase::Reduce(IBindCtx*, DWORD, IMoniker** left, IMoniker** reduced) {
    if (!reduced) return E_POINTER;
    if (left) *left = nullptr;  // nothing of the left part is used up
    *reduced = this;
    // The caller receives an owned pointer and will release it, so handing out `this` needs a
    // reference of its own.
    AddRef();
    return MK_S_REDUCED_TO_SELF;
}

HRESULT MonikerBase::ComposeWith(IMoniker*, BOOL, IMoniker** composite) {
    if (composite) *composite = nullptr;
    return E_NOTIMPL;
}

HRESULT MonikerBase::Enum(BOOL, IEnumMoniker** monikers) {
    if (monikers) *monikers = nullptr;
    return E_NOTIMPL;
}

HRESULT MonikerBase::IsEqual(IMoniker* other) {
    if (!other) return E_INVALIDARG;
    HRESULT mine = S_OK, theirs = S_OK;
    const std::u16string a = display_name(this, &mine);
    const std::u16string b = display_name(other, &theirs);
    // Failing to name itself is an error, but an `other` that cannot be named merely counts as
    // different. The comparison is exact, case included.
    if (FAILED(mine)) return mine;
    return SUCCEEDED(theirs) && a == b ? S_OK : S_FALSE;
}

HRESULT MonikerBase::Hash(DWORD* hash) {
    if (!hash) return E_POINTER;
    HRESULT result = S_OK;
    const std::u16string name = display_name(this, &result);
    // Arithmetic wraps at 32 bits; the name "a" gives 0xE40C292C. Equal names hash alike, in
    // keeping with IsEqual. If the name cannot be had, the start value is stored and the failure
    // returned.
    DWORD value = 2166136261u;  // FNV-1a over the name's code units
    for (char16_t c : name) value = (value ^ c) * 16777619u;
    *hash = value;
    return result;
}

HRESULT MonikerBase::IsRunning(IBindCtx* context, IMoniker*, IMoniker* newly_running) {
    // A moniker that has just been registered and equals this one settles the question without the
    // table.
    if (newly_running && IsEqual(newly_running) == S_OK) return S_OK;
    CComPtr<IRunningObjectTable> table = table_of(context);
    return table ? table->IsRunning(this) : E_UNEXPECTED;
}

HRESULT MonikerBase::GetTimeOfLastChange(IBindCtx* context, IMoniker*, FILETIME* time) {
    if (!time) return E_POINTER;
    CComPtr<IRunningObjectTable> table = table_of(context);
    return table ? table->GetTimeOfLastChange(this, time) : E_UNEXPECTED;
}

HRESULT MonikerBase::Inverse(IMoniker** inverse) {
    if (inverse) *inverse = nullptr;
    return E_NOTIMPL;
}

HRESULT MonikerBase::CommonPrefixWith(IMoniker*, IMoniker** prefix) {
    if (prefix) *prefix = nullptr;
    return E_NOTIMPL;
}

HRESULT MonikerBase::RelativePathTo(IMoniker*, IMoniker** path) {
    if (path) *path = nullptr;
    return E_NOTIMPL;
}

HRESULT MonikerBase::IsSystemMoniker(DWORD* kind) {
    if (!kind) return E_POINTER;
    *kind = MKSYS_NONE;
    return S_FALSE;
}

HRESULT RunningObjectName::BindToObject(IBindCtx* context, IMoniker*, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    CComPtr<IRunningObjectTable> table;
    // A given context decides which table is used, and its failure is returned without falling
    // back to the global one.
    const HRESULT found = context ? context->GetRunningObjectTable(&table) : GetRunningObjectTable(0, &table);
    if (FAILED(found)) return found;
    CComPtr<IUnknown> running;
    const HRESULT got = table->GetObject(this, &running);
    // `running` keeps the object alive during the query, which gives the caller a reference in the
    // interface asked for. When nothing is registered under the name, the table's MK_E_UNAVAILABLE
    // goes back unchanged.
    return FAILED(got) ? got : running->QueryInterface(riid, object);
}

HRESULT RunningObjectName::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) {
    if (!name) return E_POINTER;
    // The size is counted in code units and one is added for the terminating zero, which the copy
    // does not bring along: "abc" takes 4 units, 8 bytes.
    const std::u16string text = RunningName();
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!*name) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), *name);
    (*name)[text.size()] = u'\0';
    return S_OK;
}

}  // namespace quor::com

using namespace quor::com;

HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context) {
    if (!context) return E_INVALIDARG;
    *context = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    return BindContext::CreateInstance(IBindCtx::iid, reinterpret_cast<void**>(context));
}

HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table) {
    if (!table) return E_INVALIDARG;
    *table = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    {
        Replacement& placed = replacement();
        std::lock_guard lock(placed.lock);
        // A replacement wins over the process's own table. It is copied under the lock so that
        // set_running_object_table cannot release it before the caller's reference is added; the
        // block ends before the own table is touched.
        if (placed.table) return placed.table.CopyTo(table);
    }
    RunningObjectTable* local = local_table();
    return local ? local->QueryInterface(IRunningObjectTable::iid, reinterpret_cast<void**>(table)) : E_OUTOFMEMORY;
}

HRESULT MkParseDisplayName(IBindCtx* context, LPCOLESTR name, ULONG* eaten, IMoniker** moniker) {
    if (eaten) *eaten = 0;
    if (moniker) *moniker = nullptr;
    if (!context || !name || !eaten || !moniker) return E_INVALIDARG;
    // A private copy, because the parser takes a writable string while the caller's name is const.
    std::u16string text(name);
    const auto colon = text.find(u':');
    // The order of the tests below matters: an empty text has no colon and is refused before
    // front() could read it. In "Lib.Thing:item" the ProgID is the first 9 characters, but the
    // parser is given the whole text, prefix included.
    CLSID clsid{};
    // Only a ProgID may name the class here, never a class id in braces.
    if (colon == std::u16string::npos || colon == 0 || text.front() == u'{' ||
        FAILED(CLSIDFromProgID(text.substr(0, colon).c_str(), &clsid)))
        return MK_E_SYNTAX;
    CComPtr<IParseDisplayName> parser;
    HRESULT result = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IParseDisplayName::iid,
                                      reinterpret_cast<void**>(&parser));
    if (FAILED(result)) return result;
    ULONG parsed = 0;
    CComPtr<IMoniker> made;
    // The reported count is capped for the caller but checked uncapped: of 14 characters, a count
    // of 9 gives `*eaten` 9 and MK_E_SYNTAX, a count of 20 gives 14 and MK_E_SYNTAX as well. A
    // moniker made from a partial parse is released by `made`.
    result = parser->ParseDisplayName(context, text.data(), &parsed, &made);
    *eaten = std::min<ULONG>(parsed, static_cast<ULONG>(text.size()));
    if (FAILED(result)) return result;
    if (!made) return E_UNEXPECTED;
    if (parsed != text.size()) return MK_E_SYNTAX;
    *moniker = made.Detach();
    return S_OK;
}

HRESULT CoGetObject(LPCWSTR name, BIND_OPTS* options, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!name) return E_INVALIDARG;
    CComPtr<IBindCtx> context;
    HRESULT result = CreateBindCtx(0, &context);
    // Set before parsing, so that the parser already sees the caller's options in the context.
    // Each step runs only if the ones before succeeded, and the first failure is returned.
    if (SUCCEEDED(result) && options) result = context->SetBindOptions(options);
    ULONG eaten = 0;
    CComPtr<IMoniker> moniker;
    if (SUCCEEDED(result)) result = MkParseDisplayName(context, name, &eaten, &moniker);
    // `moniker` is not null here, as MkParseDisplayName turns a success without a moniker into
    // E_UNEXPECTED.
    if (SUCCEEDED(result)) result = moniker->BindToObject(context, nullptr, riid, object);
    return result;
}
