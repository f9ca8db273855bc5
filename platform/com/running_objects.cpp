// The running object table shared by the processes of one machine root.
// Each process keeps its own entries in its own table (which answers for
// them as before) and publishes each one as a file in <run>/com/rot/: its
// process id, the display name of its moniker and marshalled data of the
// object. A lookup that the process's own table cannot answer looks at the
// files of the other processes, comparing display names; the entry of a
// process that has ended is removed when it is met.
//
// EnumRunning lists this process's monikers and, for the entries of the
// other live processes, monikers parsed here from their display names
// (MkParseDisplayName), which the lookups then find by those names; an
// entry whose name does not parse here is left out.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

#include "platform/com/bstr.h"
#include "platform/com/enumerator.h"
#include "platform/com/moniker.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/rpc_channel.h"

namespace quor::com::remoting {

namespace {

constexpr std::uint32_t kEntryMark = 0x544F5251;  // "QROT"
constexpr std::size_t kMaxName = 4096;
constexpr std::uintmax_t kMaxEntryFile = 16384;

std::filesystem::path table_folder() {
    const std::filesystem::path folder = std::filesystem::path(rpc::endpoint_folder()) / "rot";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

struct Published {
    std::filesystem::path path;
    Bytes data;
};

struct Entry {
    DWORD process = 0;
    std::string name;
    Bytes data;
};

// An entry file, or nothing when it is not one.
std::optional<Entry> read_entry(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxEntryFile) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wire::Reader reader(bytes);
    Entry entry;
    if (reader.u32() != kEntryMark) return std::nullopt;
    entry.process = reader.u32();
    const std::uint32_t data_size = reader.u32();
    if (!reader.text(&entry.name, kMaxName) || data_size > reader.left()) return std::nullopt;
    entry.data.resize(data_size);
    if (!reader.raw(entry.data.data(), data_size) || !reader.at_end()) return std::nullopt;
    return entry;
}

bool process_ended(DWORD process) { return ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH; }

class SharedRunningObjectTable : public ComObject<SharedRunningObjectTable, IRunningObjectTable> {
public:
    static constexpr bool locks_module = false;  // lives as long as the process

    explicit SharedRunningObjectTable(IRunningObjectTable* own) : own_(own) {}

    HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) override {
        drop_taken_over();
        const bool elsewhere = name && find_elsewhere(name).has_value();
        HRESULT registered = own_->Register(flags, object, name, cookie);
        if (FAILED(registered)) return registered;
        const HRESULT published = publish(*cookie, object, name);
        if (FAILED(published)) {
            own_->Revoke(*cookie);
            *cookie = 0;
            return published;
        }
        return elsewhere ? MK_S_MONIKERALREADYREGISTERED : registered;
    }
    HRESULT Revoke(DWORD cookie) override {
        const HRESULT revoked = own_->Revoke(cookie);
        if (SUCCEEDED(revoked)) withdraw(cookie);
        return revoked;
    }
    HRESULT IsRunning(IMoniker* name) override {
        drop_taken_over();
        const HRESULT own = own_->IsRunning(name);
        if (own != S_FALSE) return own;
        CComPtr<IUnknown> object;
        return SUCCEEDED(object_elsewhere(name, &object)) ? S_OK : S_FALSE;
    }
    HRESULT GetObject(IMoniker* name, IUnknown** object) override {
        drop_taken_over();
        const HRESULT own = own_->GetObject(name, object);
        if (own != MK_E_UNAVAILABLE) return own;
        return object_elsewhere(name, object);
    }
    HRESULT NoteChangeTime(DWORD cookie, FILETIME* time) override { return own_->NoteChangeTime(cookie, time); }
    HRESULT GetTimeOfLastChange(IMoniker* name, FILETIME* time) override {
        return own_->GetTimeOfLastChange(name, time);
    }
    HRESULT EnumRunning(IEnumMoniker** monikers) override {
        if (!monikers) return E_INVALIDARG;
        *monikers = nullptr;
        drop_taken_over();
        std::vector<CComPtr<IMoniker>> names;
        const HRESULT own = own_monikers(names);
        if (FAILED(own)) return own;
        CComPtr<IBindCtx> context;
        const HRESULT made = CreateBindCtx(0, &context);
        if (FAILED(made)) return made;
        for_each_elsewhere([&](const Entry& entry, const std::filesystem::path&) {
            if (CComPtr<IMoniker> parsed = parse(context, entry.name)) names.push_back(parsed);
            return false;
        });
        return CreateEnumerator(names, monikers);
    }

    // The process whose entry `name` is: this one, another, or 0 for none.
    DWORD process_of(IMoniker* name) {
        drop_taken_over();
        if (own_->IsRunning(name) == S_OK) return static_cast<DWORD>(::getpid());
        const std::optional<Entry> entry = find_elsewhere(name);
        return entry ? entry->process : 0;
    }

    // Removes the entries of other processes under `name`; each of them
    // lets go of its own the next time it looks at the table.
    HRESULT take_over(IMoniker* name) {
        HRESULT named = S_OK;
        const std::string text = to_utf8(display_name(name, &named));
        if (FAILED(named)) return named;
        for_each_elsewhere([&](const Entry& entry, const std::filesystem::path& path) {
            if (entry.name != text) return false;
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            return false;
        });
        return S_OK;
    }

    // This process no longer serves: its entries leave the shared table, so
    // that no other process finds them. Its own table keeps them.
    void withdraw_files() {
        std::lock_guard lock(lock_);
        for (const auto& [cookie, entry] : published_) {
            std::error_code ignored;
            std::filesystem::remove(entry.path, ignored);
        }
    }

private:
    // Entries of this process whose files another process removed, taking
    // their names over: revoked here too, so that this process finds the
    // new holder as the others do.
    void drop_taken_over() {
        std::vector<DWORD> gone;
        {
            std::lock_guard lock(lock_);
            for (const auto& [cookie, entry] : published_) {
                std::error_code error;
                if (!std::filesystem::exists(entry.path, error) && !error) gone.push_back(cookie);
            }
        }
        for (const DWORD cookie : gone) Revoke(cookie);
    }

    HRESULT publish(DWORD cookie, IUnknown* object, IMoniker* name) {
        HRESULT named = S_OK;
        const std::string text = to_utf8(display_name(name, &named));
        if (FAILED(named)) return named;
        if (text.size() > kMaxName) return E_INVALIDARG;
        Published entry;
        const HRESULT marshalled = marshal_to_bytes(object, IID_IUnknown, MSHLFLAGS_TABLESTRONG, entry.data);
        if (FAILED(marshalled)) return marshalled;
        wire::Writer out;
        out.u32(kEntryMark);
        out.u32(static_cast<std::uint32_t>(::getpid()));
        out.u32(static_cast<std::uint32_t>(entry.data.size()));
        out.text(text);
        out.raw(entry.data.data(), entry.data.size());
        const std::string stem = std::to_string(::getpid()) + "-" + std::to_string(cookie);
        entry.path = table_folder() / stem;
        // Written aside and renamed, so that a reader sees all of it or nothing.
        const std::filesystem::path temporary = table_folder() / ("." + stem);
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(out.bytes().data()), static_cast<std::streamsize>(out.size()));
            if (!file) {
                release_marshal_bytes(entry.data);
                return STG_E_WRITEFAULT;
            }
        }
        ::chmod(temporary.c_str(), 0600);
        std::error_code renamed;
        std::filesystem::rename(temporary, entry.path, renamed);
        if (renamed) {
            release_marshal_bytes(entry.data);
            return STG_E_WRITEFAULT;
        }
        std::lock_guard lock(lock_);
        published_[cookie] = std::move(entry);
        return S_OK;
    }

    void withdraw(DWORD cookie) {
        Published entry;
        {
            std::lock_guard lock(lock_);
            auto found = published_.find(cookie);
            if (found == published_.end()) return;
            entry = std::move(found->second);
            published_.erase(found);
        }
        std::error_code ignored;
        std::filesystem::remove(entry.path, ignored);
        release_marshal_bytes(entry.data);
    }

    HRESULT own_monikers(std::vector<CComPtr<IMoniker>>& names) {
        CComPtr<IEnumMoniker> own;
        const HRESULT listed = own_->EnumRunning(&own);
        if (FAILED(listed)) return listed;
        IMoniker* next = nullptr;
        while (own->Next(1, &next, nullptr) == S_OK) names.emplace_back().Attach(next);
        return S_OK;
    }

    // The moniker an entry's display name parses to here, or null. A name
    // that does not come back as it was written (bad UTF-8, an embedded
    // NUL) could not find its entry again and is not parsed.
    static CComPtr<IMoniker> parse(IBindCtx* context, const std::string& name) {
        const std::u16string text = to_utf16(name);
        CComPtr<IMoniker> parsed;
        if (text.find(u'\0') != std::u16string::npos || to_utf8(text) != name) return parsed;
        ULONG eaten = 0;
        if (FAILED(MkParseDisplayName(context, text.c_str(), &eaten, &parsed))) parsed.Release();
        return parsed;
    }

    // Calls `visit` with each entry of another live process and its file,
    // until it answers true; entries of ended processes are removed on the way.
    template <class Visit>
    static void for_each_elsewhere(Visit visit) {
        const DWORD self = static_cast<DWORD>(::getpid());
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(table_folder(), error)) {
            if (item.path().filename().string().starts_with('.')) continue;
            std::optional<Entry> entry = read_entry(item.path());
            if (!entry || entry->process == self) continue;
            if (process_ended(entry->process)) {
                std::error_code ignored;
                std::filesystem::remove(item.path(), ignored);
                continue;
            }
            if (visit(*entry, item.path())) return;
        }
    }

    // The entry of another process under the moniker's display name.
    std::optional<Entry> find_elsewhere(IMoniker* name, std::filesystem::path* where = nullptr) {
        HRESULT named = S_OK;
        const std::string text = to_utf8(display_name(name, &named));
        if (FAILED(named)) return std::nullopt;
        std::optional<Entry> found;
        for_each_elsewhere([&](const Entry& entry, const std::filesystem::path& path) {
            if (entry.name != text) return false;
            if (where) *where = path;
            found = entry;
            return true;
        });
        return found;
    }

    HRESULT object_elsewhere(IMoniker* name, IUnknown** object) {
        if (!object || !name) return E_INVALIDARG;
        *object = nullptr;
        std::filesystem::path where;
        std::optional<Entry> entry = find_elsewhere(name, &where);
        if (!entry) return MK_E_UNAVAILABLE;
        const HRESULT found = unmarshal_from_bytes(entry->data, IID_IUnknown, reinterpret_cast<void**>(object));
        if (found == RPC_E_SERVER_UNAVAILABLE_HR) {
            // Its process is gone though its id lives on in another.
            std::error_code ignored;
            std::filesystem::remove(where, ignored);
        }
        return SUCCEEDED(found) ? S_OK : MK_E_UNAVAILABLE;
    }

    CComPtr<IRunningObjectTable> own_;
    std::mutex lock_;
    std::map<DWORD, Published> published_;
};

std::mutex g_shared_lock;
bool g_shared = false;
CComPtr<SharedRunningObjectTable> g_shared_table;  // with g_shared_lock

CComPtr<SharedRunningObjectTable> shared_table() {
    std::lock_guard lock(g_shared_lock);
    return g_shared_table;
}

}  // namespace

void withdraw_running_objects() {
    if (const auto table = shared_table()) table->withdraw_files();
}

}  // namespace quor::com::remoting

namespace quor::com {

HRESULT share_running_object_table() {
    std::lock_guard lock(remoting::g_shared_lock);
    if (remoting::g_shared) return S_FALSE;
    CComPtr<IRunningObjectTable> own;
    const HRESULT found = ::GetRunningObjectTable(0, &own);
    if (FAILED(found)) return found;
    CComPtr<remoting::SharedRunningObjectTable> shared;
    const HRESULT made = remoting::SharedRunningObjectTable::ComObject::CreateInstance(&shared.p, own.p);
    if (FAILED(made)) return made;
    set_running_object_table(shared);
    remoting::g_shared_table = shared;
    remoting::g_shared = true;
    return S_OK;
}

DWORD running_object_process(IMoniker* name) {
    const auto table = remoting::shared_table();
    return table && name ? table->process_of(name) : 0;
}

HRESULT take_over_running_object(IMoniker* name) {
    const auto table = remoting::shared_table();
    if (!table) return E_UNEXPECTED;
    return name ? table->take_over(name) : E_INVALIDARG;
}

}  // namespace quor::com
