/*
 * Keeps a registry of keys and values in one file that processes share, and answers the Reg* calls
 * from it. An exported call picks the wide or the UTF-8 form, turns its handle into a hive and a
 * path, and runs a lambda on the key tree held by Store. Store takes its mutex, then the file
 * lock, then reloads the tree if the file differs from the cached one; after a change it writes
 * the whole tree as a new file before letting the lock go. Handles carry paths and not pointers,
 * so a call walks down from the hive and can report a key that was deleted meanwhile.
 */
#include "platform/win/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/change_counter.h"
#include "platform/win/clock.h"
#include "platform/win/damaged_files.h"
#include "platform/win/file_io.h"
#include "platform/win/fnv1a.h"
#include "platform/win/handle.h"
#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/root_trust.h"
#include "platform/win/text.h"

namespace quor::win {
namespace {

constexpr std::size_t kMaxKeyName = 255;
// Path components below a hive, whose own record has depth 0. split_path and parse_key apply the
// same limit, so a key that could be created can also be read back.
constexpr std::size_t kMaxDepth = 512;
constexpr std::size_t kMaxValueName = 16383;
// Measured on the stored form. ASCII text given as 600000 UTF-8 bytes becomes 1200000 bytes of
// UTF-16, which is over this limit of 1048576.
constexpr std::size_t kMaxValueBytes = 1u << 20;
// persist refuses to write more than refresh is willing to read, so a write cannot produce a file
// that is then rejected for its size.
constexpr std::size_t kMaxFileBytes = 256u << 20;
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::string_view kMagic = "QREG";
// 4 + 4 + 8 + 8 bytes. stamp_of reads the generation directly at offset 8, so moving a header
// field means changing it there too.
constexpr std::size_t kHeaderBytes = 24;  // magic, version, generation, body length
constexpr std::size_t kChecksumBytes = 8;
constexpr auto kLockWait = std::chrono::seconds(10);

// ---- names ----

char16_t fold(char16_t c) {
    // Case is folded one unit at a time and upwards, so a name keeps its length.
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    // Maps 0xE9 to 0xC9, for example. 0xF7 is the division sign and has no capital, and 0xDF and
    // 0xFF lie outside the range because their capitals are not 0x20 below.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);  // Latin-1 letters
    return c;
}

// Gives the index under which a subkey is filed. Widening fold could make two names equal that an
// existing file holds side by side, and parse_key would then reject that file.
std::u16string folded(std::u16string_view name) {
    std::u16string out(name);
    for (auto& c : out) c = fold(c);
    return out;
}

bool same_name(std::u16string_view a, std::u16string_view b) {
    // The sizes are compared first because std::equal is given no end for the second name.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return fold(x) == fold(y);
           });
}

// The types whose data the UTF-8 form converts; data of other types passes through byte for byte.
bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// ---- the tree ----

struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    // Text is kept as UTF-16 with the low byte first, whichever form set it.
    std::vector<BYTE> data;
};

// A Key owns its subtree through the map. A subkey's address survives the adding of siblings,
// whereas a Value's address is lost once the vector grows or an element is erased.
struct Key {
    // The spelling given when the key was created; empty for a hive's root.
    std::u16string name;
    ULONGLONG last_write = 0;
    std::vector<Value> values;                                // in creation order
    std::map<std::u16string, std::unique_ptr<Key>> subkeys;  // by folded name: name order

    // A linear search that ignores case. The pointer goes into the vector, so use it before adding
    // or erasing a value.
    Value* find_value(std::u16string_view wanted) {
        for (auto& value : values)
            if (same_name(value.name, wanted)) return &value;
        return nullptr;
    }
    Key* find_subkey(std::u16string_view wanted) {
        auto it = subkeys.find(folded(wanted));
        return it == subkeys.end() ? nullptr : it->second.get();
    }
    // Callers look the name up first: for a name already present, emplace would keep the old key
    // and drop the new one.
    Key* add_subkey(std::u16string_view new_name, ULONGLONG now) {
        auto key = std::make_unique<Key>();
        key->name = new_name;
        key->last_write = now;
        // A new subkey also counts as a write to its parent.
        last_write = now;
        return subkeys.emplace(folded(new_name), std::move(key)).first->second.get();
    }
};

// The order is part of the file format, since hives are stored without names, and it also matches
// the handle numbers that predefined decodes.
enum Hive : std::size_t { kClassesRoot, kCurrentUser, kLocalMachine, kHiveCount };

struct Tree {
    std::array<Key, kHiveCount> hives;
    // The number in the file this tree came from, or 0 when there was no file. persist writes the
    // next one.
    std::uint64_t generation = 0;
};

// Follows the first `count` names and yields null as soon as one is absent. A count of 0 gives
// `key` itself, and delete_key passes one less than the path's size to reach the parent.
Key* walk(Key* key, const std::vector<std::u16string>& path, std::size_t count) {
    for (std::size_t i = 0; key != nullptr && i < count; ++i) key = key->find_subkey(path[i]);
    return key;
}

// ---- the file format (see registry.h) ----

class Writer {
public:
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void raw(std::string_view bytes) { out.append(bytes); }
    void string(std::u16string_view text) {
        // The length counts UTF-16 units, not bytes: a three-letter name takes 4 + 6 bytes.
        u32(static_cast<std::uint32_t>(text.size()));
        for (char16_t c : text) u16(c);
    }
    std::string out;

private:
    // Low byte first whatever the host's order: u32(258) gives 02 01 00 00.
    void put(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
};

// The fields and their order must mirror parse_key. The recursion goes as deep as the tree, which
// split_path and parse_key keep within kMaxDepth.
void write_key(Writer& w, const Key& key) {
    w.string(key.name);
    w.u64(key.last_write);
    w.u32(static_cast<std::uint32_t>(key.values.size()));
    for (const auto& value : key.values) {
        w.string(value.name);
        w.u32(value.type);
        w.u32(static_cast<std::uint32_t>(value.data.size()));
        w.raw(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
    }
    w.u32(static_cast<std::uint32_t>(key.subkeys.size()));
    // Map order makes the output depend on the folded names and not on the order in which the
    // subkeys were created.
    for (const auto& [unused, sub] : key.subkeys) write_key(w, *sub);
}

// The generation is passed in so that the tree can keep its old number until the file has really
// been written.
std::string serialise(const Tree& tree, std::uint64_t generation) {
    // The body is built first because its length goes into the header before it.
    Writer body;
    for (const auto& hive : tree.hives) write_key(body, hive);
    Writer file;
    file.raw(kMagic);
    file.u32(kFormatVersion);
    file.u64(generation);
    file.u64(body.out.size());
    file.raw(body.out);
    // The argument is computed before the append, so the checksum covers the header and body but
    // not itself.
    file.u64(fnv1a(file.out));
    // file.out is a member and not a local variable, so without the move the whole file would be
    // copied.
    return std::move(file.out);
}

// Takes fields off the front of a view, so the bytes must outlive the reader. A failed read may
// already have consumed a length, and callers therefore give up at the first false.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::size_t remaining() const { return bytes_.size(); }
    bool u32(std::uint32_t& v) { return get(v, 4); }
    bool u64(std::uint64_t& v) { return get(v, 8); }
    bool raw(std::size_t n, std::string_view& out) {
        // Checked before anything is taken, so a length beyond the end leaves the reader where it
        // was.
        if (n > bytes_.size()) return false;
        out = bytes_.substr(0, n);
        bytes_.remove_prefix(n);
        return true;
    }
    bool string(std::u16string& text, std::size_t max_units) {
        std::uint32_t units = 0;
        std::string_view data;
        // The limit is tested before the text is sized, so a damaged length cannot ask for a huge
        // allocation.
        if (!u32(units) || units > max_units || !raw(std::size_t{units} * 2, data)) return false;
        text.resize(units);
        // The bytes go through unsigned char, since a signed 0xE9 would be extended and set the
        // upper bits of the unit.
        for (std::size_t i = 0; i < units; ++i)
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                            (static_cast<unsigned char>(data[2 * i + 1]) << 8));
        return true;
    }

private:
    template <class T>
    bool get(T& v, int n) {
        std::string_view data;
        if (!raw(static_cast<std::size_t>(n), data)) return false;
        v = 0;
        // The cast to T comes before the shift: a 64-bit field shifts by up to 56, too far for an
        // int.
        for (int i = 0; i < n; ++i) v |= static_cast<T>(static_cast<unsigned char>(data[i])) << (8 * i);
        return true;
    }
    std::string_view bytes_;
};

// The smallest possible records bound a count before memory is reserved for it: with 120 bytes
// left, at most 120 / 12 = 10 values can follow.
constexpr std::size_t kMinValueRecord = 12;  // empty name, type, size
constexpr std::size_t kMinKeyRecord = 20;    // empty name, last write, two counts

// split_path cuts at backslashes, so a key with one in its name could not be reached by any path.
bool valid_key_name(std::u16string_view name) { return !name.empty() && name.find(u'\\') == std::u16string_view::npos; }

// Reads one key record; null on success, else what is wrong.
const char* parse_key(Reader& r, Key& key, std::size_t depth) {
    // Tested before anything is read, so that nesting in the file cannot exhaust the stack.
    if (depth > kMaxDepth) return "keys nested too deep";
    std::uint32_t count = 0;
    if (!r.string(key.name, kMaxKeyName) || !r.u64(key.last_write) || !r.u32(count)) return "truncated key";
    if (count > r.remaining() / kMinValueRecord) return "value count beyond the file";
    // Values are stored as a list, so duplicates must be looked for separately. Names are compared
    // folded: `Path` and `PATH` clash, and find_value could reach just the first of them.
    std::set<std::u16string> seen;
    key.values.resize(count);
    for (auto& value : key.values) {
        std::uint32_t size = 0;
        std::string_view data;
        if (!r.string(value.name, kMaxValueName) || !r.u32(value.type) || !r.u32(size)) return "truncated value";
        if (size > kMaxValueBytes || !r.raw(size, data)) return "value data too large or truncated";
        value.data.assign(data.begin(), data.end());
        if (!seen.insert(folded(value.name)).second) return "two values of one name";
    }
    // `count` is used again, now for the subkeys that follow the values.
    if (!r.u32(count) || count > r.remaining() / kMinKeyRecord) return "subkey count beyond the file";
    for (std::uint32_t i = 0; i < count; ++i) {
        auto sub = std::make_unique<Key>();
        if (const char* error = parse_key(r, *sub, depth + 1)) return error;
        // The name is checked here and not inside the recursive call because a hive's root goes
        // through parse_key too, and its name must be empty.
        if (!valid_key_name(sub->name)) return "bad key name";
        // The index is worked out from the name and is not in the file, so the order in which
        // subkeys are stored does not matter.
        std::u16string index = folded(sub->name);
        if (!key.subkeys.emplace(std::move(index), std::move(sub)).second) return "two subkeys of one name";
    }
    return nullptr;
}

// When `error` is set the tree may hold just the part that was read before the failure, and must
// not be used.
struct Parsed {
    LONG error = ERROR_SUCCESS;
    const char* reason = nullptr;
    Tree tree;
};

Parsed parse(std::string_view bytes) {
    Parsed result;
    auto fail = [&](LONG error, const char* reason) {
        // `result` is moved out on the way back, so a call to fail has to be the last use of it,
        // as in `return fail(...)`.
        result.error = error;
        result.reason = reason;
        return std::move(result);
    };
    Reader header(bytes);
    std::string_view magic;
    std::uint32_t version = 0;
    std::uint64_t body_length = 0;
    if (!header.raw(kMagic.size(), magic) || magic != kMagic) return fail(ERROR_REGISTRY_CORRUPT, "not a registry file");
    if (!header.u32(version) || !header.u64(result.tree.generation) || !header.u64(body_length))
        return fail(ERROR_REGISTRY_CORRUPT, "truncated header");
    // Judged before the length and checksum, since a newer format may lay those out differently.
    // Such a file gets its own code and is not called corrupt.
    if (version > kFormatVersion) return fail(ERROR_BADDB, "written by a newer format version");
    if (version == 0) return fail(ERROR_REGISTRY_CORRUPT, "bad format version");
    // The header read has proved 24 bytes, not 32. For a 30-byte file the unsigned subtraction
    // would wrap around, so the size is tested first. A file of 100 bytes has to state a body of
    // 68.
    if (bytes.size() < kHeaderBytes + kChecksumBytes || body_length != bytes.size() - kHeaderBytes - kChecksumBytes)
        return fail(ERROR_REGISTRY_CORRUPT, "length does not match the file");
    // The length check above guarantees these 8 bytes, so the result of the read needs no test.
    Reader checksum(bytes.substr(bytes.size() - kChecksumBytes));
    std::uint64_t stored = 0;
    checksum.u64(stored);
    if (stored != fnv1a(bytes.substr(0, bytes.size() - kChecksumBytes)))
        return fail(ERROR_REGISTRY_CORRUPT, "checksum does not match");
    Reader body(bytes.substr(kHeaderBytes, body_length));
    for (auto& hive : result.tree.hives) {
        if (const char* reason = parse_key(body, hive, 0)) return fail(ERROR_REGISTRY_CORRUPT, reason);
        if (!hive.name.empty()) return fail(ERROR_REGISTRY_CORRUPT, "named root key");
    }
    // A checksum can match although the records end early, so leftover bytes are refused as well.
    if (body.remaining() != 0) return fail(ERROR_REGISTRY_CORRUPT, "bytes after the last key");
    return result;
}

// ---- the shared file ----

std::function<void()>& before_rename_hook() {
    // Left on the heap for the life of the process, so a registry write during exit can still look
    // at it.
    static auto* hook = new std::function<void()>;
    return *hook;
}
// Guards the function that before_rename_hook returns.
std::mutex g_hook_lock;

void run_before_rename_hook() {
    std::function<void()> hook;
    {
        // The hook is copied under the lock and called without it, so it may itself set another
        // hook without a deadlock.
        std::lock_guard guard(g_hook_lock);
        hook = before_rename_hook();
    }
    if (hook) hook();
}

// flock on the lock file, held for one registry call. The wait is bounded
// so that a stuck process cannot hang every other one.
class FileLock {
public:
    FileLock(const std::filesystem::path& path, bool exclusive) {
        // O_CLOEXEC keeps the descriptor out of programs started by exec, which would otherwise
        // hold the lock for as long as they run.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            open_error_ = errno;
            return;
        }
        // LOCK_NB makes flock return at once, which lets the loop below keep to a deadline.
        const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        auto pause = std::chrono::microseconds(50);
        while (::flock(fd_, operation) != 0) {
            // A lock held elsewhere or an interrupting signal means another try; other errors end
            // the wait at once. Either way of giving up shows as held() being false with
            // open_error() still 0.
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(pause);
            // Pauses run 50, 100, 200 and so on to 12800 microseconds, then stay at 20000: quick
            // for a short wait, cheap for a long one.
            pause = std::min(pause * 2, std::chrono::microseconds(20000));
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    // A copy would close the same descriptor a second time.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }
    // The errno of an open that failed; 0 when it opened (a wait that
    // timed out, say).
    int open_error() const { return open_error_; }

private:
    int fd_ = -1;
    int open_error_ = 0;
};

// What identifies one version of the file: a rename gives a new inode, and
// the generation tells apart versions that reuse one.
// Its owner and mode too, so that a change of either is seen.
struct Stamp : RegistryStamp {
    std::uint32_t owner = 0;
    std::uint32_t mode = 0;
    // The defaulted comparison includes the fields of RegistryStamp.
    bool operator==(const Stamp&) const = default;
};

// There are three outcomes: nullopt with `error` set when the file cannot be examined, a stamp
// with `exists` false when there is no file, and otherwise a full stamp.
std::optional<Stamp> stamp_of(const std::filesystem::path& file, int& error) {
    Stamp stamp;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        // A missing file is a normal state, an empty registry, and not a failure.
        if (error != ENOENT) return std::nullopt;
        error = 0;
        return stamp;
    }
    struct stat st {};
    unsigned char generation[8] = {};
    bool ok = ::fstat(fd, &st) == 0;
    error = ok ? 0 : errno;
    // Offset 8 skips the magic and the version. A file too short for this keeps generation 0 and
    // still gets a stamp; parse is what rejects it.
    if (ok && ::pread(fd, generation, sizeof generation, 8) == static_cast<ssize_t>(sizeof generation)) {
        for (int i = 0; i < 8; ++i) stamp.generation |= static_cast<std::uint64_t>(generation[i]) << (8 * i);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.owner = st.st_uid;
    stamp.mode = st.st_mode;
    return stamp;
}

// Never destroyed: the registry is read until the very end of the process.
ChangeCounter& registry_changes() {
    static ChangeCounter& changes = *new ChangeCounter("registry_changes");
    return changes;
}

// One per process. Its ops run with mutex_ and the file lock held, on a tree that prepare has just
// compared with the file. References into the tree must not outlive the op, because a later
// refresh may replace all of it.
class Store {
public:
    // `op(Tree&)` reads the tree under a shared file lock.
    template <class Op>
    LONG read(Op&& op) {
        std::lock_guard guard(mutex_);
        // The thread running a batch already has the exclusive lock. Taking a second one here
        // through another descriptor would conflict with it and wait until the time limit. tree_
        // also shows the batch's own changes that are not yet written.
        if (batch_depth_ > 0) return batch_error_ != ERROR_SUCCESS ? batch_error_ : op(tree_);
        follow_root();
        FileLock lock(lock_file(), false);
        // Readers go by the stamp alone, so an unchanged file costs no reading or hashing of its
        // content.
        if (LONG error = prepare(lock, false)) return error;
        return op(tree_);
    }

    // `op(Tree&, bool& changed)` changes the tree under an exclusive file
    // lock; a change is written before the lock goes. The file's content is
    // checked first, so that damage done in place (same inode, size and
    // time) is found before it could be overwritten.
    template <class Op>
    LONG write(Op&& op) {
        std::lock_guard guard(mutex_);
        if (batch_depth_ > 0) return write_in_batch(op);
        follow_root();
        FileLock lock(lock_file(), true);
        if (LONG error = prepare(lock, true)) return error;
        bool changed = false;
        // An op that returns an error must leave the tree as it found it: nothing is reloaded
        // afterwards, and the next call would see a half-made change.
        LONG error = op(tree_, changed);
        if (error == ERROR_SUCCESS && changed) error = persist();
        return error;
    }

    // The calling thread keeps the store and the exclusive file lock until
    // the matching end_batch, which writes what changed meanwhile as one new
    // file. A nested batch joins the outer one.
    LONG begin_batch() {
        // Stays locked after the return, so the matching end_batch has to come from the same
        // thread. It must come even if this returns an error, since the mutex is held and the
        // depth raised in that case too.
        mutex_.lock();
        if (batch_depth_++ > 0) return batch_error_;
        follow_root();
        batch_lock_.emplace(lock_file(), true);
        // A failure is kept for the whole batch: reads and writes inside it return this code and
        // do not touch the tree.
        batch_error_ = prepare(*batch_lock_, true);
        batch_dirty_ = false;
        return batch_error_;
    }

    LONG end_batch() {
        // Copied because the outermost end clears the field before returning.
        LONG error = batch_error_;
        // An inner end writes nothing and so cannot report a failed write; that result goes to the
        // outermost end.
        if (--batch_depth_ == 0) {
            if (error == ERROR_SUCCESS && batch_dirty_) error = persist();
            // Released after persist, so that no other process can write between this one's check
            // of the file and its replacement.
            batch_lock_.reset();
            batch_dirty_ = false;
            batch_error_ = ERROR_SUCCESS;
        }
        mutex_.unlock();
        return error;
    }

private:
    // Readers elsewhere see the change once the batch ends; the count tells
    // them now, so that they wait on the lock instead of keeping what they had.
    template <class Op>
    LONG write_in_batch(Op& op) {
        if (batch_error_ != ERROR_SUCCESS) return batch_error_;
        bool changed = false;
        // A failing op does not undo the batch: changes made by earlier ops in it are still
        // written at the end.
        LONG error = op(tree_, changed);
        if (error == ERROR_SUCCESS && changed) {
            batch_dirty_ = true;
            registry_changes().bump();
        }
        return error;
    }

    std::filesystem::path file() const { return root_ / "registry.dat"; }
    // The lock has its own file because a write replaces registry.dat by a rename. A lock on the
    // old inode would not hold back a process that opens the new one.
    std::filesystem::path lock_file() const { return run_folder() / "registry.lock"; }

    // Another machine root (tests switch between them): forget the old one.
    void follow_root() {
        // Runs before the lock is taken and not inside a batch, so a batch stays with the root it
        // began with.
        std::filesystem::path root = machine_root();
        if (root != root_) {
            root_ = std::move(root);
            // Makes refresh ignore the stamp it has, which describes the file under the old root.
            state_ = State::unloaded;
        }
    }

    LONG prepare(const FileLock& lock, bool check_content) {
        if (!lock.held()) {
            // A failed open is also said on standard error; a lock that could not be had is just
            // traced.
            if (lock.open_error() != 0) say_failure("open", lock_file(), lock.open_error());
            else trace("registry: cannot lock " + lock_file().string());
            return ERROR_CANTOPEN;
        }
        return refresh(check_content);
    }

    // The registry's own codes say only which step failed: the file and the
    // cause (a full or read-only disk) go to standard error, once for each.
    void say_failure(const char* step, const std::filesystem::path& path, int error) {
        const std::string text = "registry: cannot " + std::string(step) + " " + path.string() + ": " +
                                 io::file_error_text(error);
        trace(text);
        // Compared with the last failure alone. persist clears that text after a good write, so
        // the same failure is said again if it comes back later.
        if (text != failure_said_) std::fprintf(stderr, "%s\n", text.c_str());
        failure_said_ = text;
    }

    // Repeats the verdict on the file whose stamp is cached, without reading it again.
    LONG cached_result() const { return state_ == State::corrupt ? corrupt_error_ : ERROR_SUCCESS; }

    // Brings tree_ in line with the file, doing as little as the caller's need allows. A matching
    // stamp is enough for a read, a write also compares the content hash, and parsing happens when
    // either one differs.
    LONG refresh(bool check_content) {
        int error = 0;
        auto stamp = stamp_of(file(), error);
        if (!stamp) {
            say_failure("read", file(), error);
            return ERROR_CANTREAD;
        }
        const bool same_stamp = state_ != State::unloaded && *stamp == stamp_;
        // Without a file there is no content to check, so a matching stamp settles it for writers
        // too.
        if (same_stamp && (!check_content || !stamp->exists)) return cached_result();
        // Stored before the file is judged, so that a refused or damaged file is remembered as
        // such and readers do not parse it again until its stamp changes.
        stamp_ = *stamp;
        if (LONG refused = refuse_untrusted(*stamp)) return refused;
        if (!stamp->exists) {
            // Empty hives and generation 0, so the first file written carries generation 1.
            tree_ = Tree{};
            state_ = State::loaded;
            return ERROR_SUCCESS;
        }
        auto content = io::read_file(file(), kMaxFileBytes);
        if (content.error != 0 && content.error != EFBIG) {
            // The new stamp is already stored. Without this the next call would take it as proof
            // that tree_ is current.
            state_ = State::unloaded;
            say_failure("read", file(), content.error);
            return ERROR_CANTREAD;
        }
        const std::uint64_t hash = fnv1a(content.bytes);
        // For a writer whose file is unchanged in content as well: the tree, or the earlier
        // verdict of corrupt, still holds.
        if (same_stamp && content.error == 0 && hash == content_hash_) return cached_result();
        content_hash_ = hash;
        // An oversized file is treated as damage and not as a read error, so the verdict is cached
        // and reported like other damage.
        Parsed parsed = content.error == EFBIG ? Parsed{ERROR_REGISTRY_CORRUPT, "larger than any registry", {}}
                                               : parse(content.bytes);
        if (parsed.error != ERROR_SUCCESS) {
            // tree_ keeps its earlier content, but this state makes prepare return the error
            // before an op can see it.
            state_ = State::corrupt;
            corrupt_error_ = parsed.error;
            report_damaged_file(file(), parsed.reason, file(),
                                "it is left as it is, and the registry is unavailable until it is repaired or "
                                "removed");
            return parsed.error;
        }
        tree_ = std::move(parsed.tree);
        state_ = State::loaded;
        return ERROR_SUCCESS;
    }

    // The registry names the libraries that are loaded: one that is not the
    // user's own or that others may write is neither read nor replaced.
    LONG refuse_untrusted(const Stamp& stamp) {
        // Rebuilt from the stamp, so that the judgement is about the same look at the file that is
        // cached. Owner and mode are the fields filled in; the others are zero.
        struct stat st {};
        st.st_uid = stamp.owner;
        st.st_mode = stamp.mode;
        const std::string reason = stamp.exists ? untrusted_reason(file(), st) : std::string();
        if (reason.empty()) return ERROR_SUCCESS;
        state_ = State::corrupt;
        // cached_result returns this code for as long as the stamp stays the same.
        corrupt_error_ = ERROR_ACCESS_DENIED;
        if (reason != refused_) std::fprintf(stderr, "registry: %s; refusing to use it\n", reason.c_str());
        refused_ = reason;  // said once for each cause
        trace("registry: " + reason);
        return ERROR_ACCESS_DENIED;
    }

    // Needs the exclusive file lock. The tree's generation moves on after the file is in place, so
    // a failed write does not use up a number.
    LONG persist() {
        const std::string bytes = serialise(tree_, tree_.generation + 1);
        int error = bytes.size() > kMaxFileBytes ? EFBIG : 0;
        if (error == 0) {
            // The temporary file sits in the same folder because a rename cannot cross file
            // systems.
            error = io::write_atomically(file(), bytes,
                                         {.temporary = root_ / "registry.dat.tmp",
                                          .before_rename = run_before_rename_hook,
                                          .mode = 0600});
            // Counted even when a step after the rename failed: the file
            // may have changed.
            registry_changes().bump();
        }
        if (error != 0) {
            state_ = State::unloaded;  // the next call reloads what the file still holds
            say_failure("write", file(), error);
            return ERROR_CANTWRITE;
        }
        failure_said_.clear();
        ++tree_.generation;
        // Lets the next write recognise its own file by hash and skip parsing it.
        content_hash_ = fnv1a(bytes);
        int ignored = 0;
        // Still under the lock, so this is the file just written. If it cannot be examined, the
        // state falls back to unloaded and the next call reads it afresh.
        auto stamp = stamp_of(file(), ignored);
        if (stamp) stamp_ = *stamp;
        else state_ = State::unloaded;
        return ERROR_SUCCESS;
    }

    // `loaded` means that tree_ belongs to stamp_, `corrupt` that the file with stamp_ was
    // rejected for corrupt_error_, and `unloaded` that the stamp must not be relied on.
    enum class State { unloaded, loaded, corrupt };
    std::recursive_mutex mutex_;  // a batch's thread takes it again for each call
    int batch_depth_ = 0;
    // Set from the outermost begin_batch to its end_batch.
    std::optional<FileLock> batch_lock_;
    LONG batch_error_ = ERROR_SUCCESS;
    bool batch_dirty_ = false;
    std::filesystem::path root_;
    State state_ = State::unloaded;
    LONG corrupt_error_ = ERROR_REGISTRY_CORRUPT;
    Stamp stamp_;
    std::uint64_t content_hash_ = 0;  // of the file as last read or written
    std::string refused_;             // why the file was last refused
    std::string failure_said_;        // the failure last said on standard error
    // Runs ahead of the file while a batch has unwritten changes.
    Tree tree_;
};

Store& store() {
    static Store* instance = new Store;  // lives past static destructors
    return *instance;
}

// ---- handles ----

struct KeyRef {
    Hive hive = kLocalMachine;
    // Not a Key pointer, since refresh may replace the whole tree between two calls. It follows
    // that a handle to a deleted key works again once a key of the same path is created.
    std::vector<std::u16string> path;  // names as stored
    REGSAM access = 0;
};

struct KeyObject final : KernelObject {
    explicit KeyObject(KeyRef r) : ref(std::move(r)) {}
    KeyRef ref;
};

std::optional<Hive> predefined(HKEY key) {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    // 0x80000000 is the first hive and 0x80000002 is kLocalMachine; 0x80000003 is already past the
    // end.
    if (value >= 0x80000000u && value < 0x80000000u + kHiveCount) return static_cast<Hive>(value - 0x80000000u);
    return std::nullopt;
}

// Returns a copy, so the call goes on with its own path and access whatever happens to the handle
// meanwhile.
std::optional<KeyRef> resolve(HKEY key) {
    if (auto hive = predefined(key)) return KeyRef{*hive, {}, KEY_ALL_ACCESS};
    auto object = handle_cast<KeyObject>(reinterpret_cast<HANDLE>(key));
    if (!object) return std::nullopt;
    return object->ref;
}

HKEY new_handle(KeyRef ref) {
    // allows compares plain bits, so the request for the maximum has to be turned into real rights
    // here.
    if (ref.access & MAXIMUM_ALLOWED) ref.access = KEY_ALL_ACCESS;
    return reinterpret_cast<HKEY>(add_handle(std::make_shared<KeyObject>(std::move(ref))));
}

// Every bit of `needed` must be present; a `needed` of 0 passes for any handle.
bool allows(const KeyRef& ref, REGSAM needed) { return (ref.access & needed) == needed; }

Key* find(Tree& tree, const KeyRef& ref) { return walk(&tree.hives[ref.hive], ref.path, ref.path.size()); }

LONG split_path(LPCWSTR text, std::size_t base_depth, std::vector<std::u16string>& parts) {
    std::u16string_view path = wide_view(text);
    // One closing backslash is tolerated. A path that is just one backslash becomes empty and
    // names the key itself.
    if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    while (!path.empty()) {
        // find gives npos when no backslash is left; min turns that into the end of the text.
        const std::size_t end = std::min(path.find(u'\\'), path.size());
        const std::u16string_view part = path.substr(0, end);
        // Reached by a leading backslash or by two in a row inside the path.
        if (part.empty()) return ERROR_BAD_PATHNAME;
        // parts.size() counts what is already accepted: below a base of depth 510 two more parts
        // pass (510 and 511) and a third is refused.
        if (part.size() > kMaxKeyName || base_depth + parts.size() >= kMaxDepth) return ERROR_INVALID_PARAMETER;
        parts.emplace_back(part);
        if (end == path.size()) break;
        path.remove_prefix(end + 1);
        // Something must follow a separator, so a path that ended in two backslashes, with one
        // removed above, is refused here.
        if (path.empty()) return ERROR_BAD_PATHNAME;
    }
    return ERROR_SUCCESS;
}

LONG check_value_name(LPCWSTR name) {
    return wide_view(name).size() > kMaxValueName ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// ---- the two string forms ----

enum class Form { wide, utf8 };

std::u16string utf16_from_bytes(std::string_view bytes) {
    // An odd last byte is dropped: 5 bytes give 2 units. Stored data may have any length, even
    // under a string type.
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return text;
}

std::vector<BYTE> bytes_from_utf16(std::u16string_view text) {
    std::vector<BYTE> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        // The low byte goes first, the reverse of utf16_from_bytes: `A` becomes 41 00.
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
}

// A value's data as a form shows it: the A form reads text as UTF-8.
struct Shown {
    std::string converted;
    std::string_view bytes;
};
Shown show(Form form, const Value& value) {
    Shown shown;
    std::string_view stored(reinterpret_cast<const char*>(value.data.data()), value.data.size());
    // Sizes then count UTF-8 bytes: the stored 41 00 is shown as the single byte 41.
    if (form == Form::utf8 && is_string_type(value.type)) {
        shown.converted = to_utf8(utf16_from_bytes(stored));
        shown.bytes = shown.converted;
    } else {
        // A view of the value's own bytes without a copy, so it is good just while the value is in
        // place.
        shown.bytes = stored;
    }
    return shown;
}

// Without the terminating zero: units for the wide form, bytes for UTF-8, where é counts 2.
std::size_t name_length(Form form, std::u16string_view name) {
    return form == Form::wide ? name.size() : to_utf8(name).size();
}

// Copies a name with its terminating zero into a buffer of *length units.
LONG put_name(Form form, std::u16string_view name, void* buffer, LPDWORD length) {
    if (buffer == nullptr || length == nullptr) return ERROR_INVALID_PARAMETER;
    if (form == Form::wide) {
        // Going in, *length is the room including the zero; coming out, it is the length without
        // it. A name of 3 letters needs 4 and reports 3. If it does not fit, *length is left as it
        // was.
        if (name.size() + 1 > *length) return ERROR_MORE_DATA;
        std::copy(name.begin(), name.end(), static_cast<char16_t*>(buffer));
        static_cast<char16_t*>(buffer)[name.size()] = u'\0';
        *length = static_cast<DWORD>(name.size());
        return ERROR_SUCCESS;
    }
    const std::string text = to_utf8(name);
    if (text.size() + 1 > *length) return ERROR_MORE_DATA;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

LONG put_data(Form form, const Value& value, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    if (type != nullptr) *type = value.type;
    if (size == nullptr) return ERROR_SUCCESS;
    const Shown shown = show(form, value);
    // Saved before *size is overwritten, because the caller learns the needed size even when the
    // buffer is too small.
    const DWORD room = *size;
    *size = static_cast<DWORD>(shown.bytes.size());
    // Asking for the size without a buffer is a success, not ERROR_MORE_DATA.
    if (data == nullptr) return ERROR_SUCCESS;
    if (room < shown.bytes.size()) return ERROR_MORE_DATA;
    std::memcpy(data, shown.bytes.data(), shown.bytes.size());
    return ERROR_SUCCESS;
}

// ---- the calls, once for both forms ----

LONG open_key(HKEY key, LPCWSTR sub_key, REGSAM access, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto base = resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string> parts;
    if (LONG error = split_path(sub_key, base->path.size(), parts)) return error;
    // Starts as the base's path; the lambda adds a name for each step down.
    KeyRef opened{base->hive, base->path, access};
    LONG error = store().read([&](Tree& tree) -> LONG {
        Key* at = find(tree, *base);
        // The handle is still valid, but its key was removed after it was opened.
        if (at == nullptr) return ERROR_KEY_DELETED;
        for (const auto& part : parts) {
            at = at->find_subkey(part);
            if (at == nullptr) return ERROR_FILE_NOT_FOUND;
            // Takes the stored spelling: opening `software` where `Software` exists records
            // `Software`.
            opened.path.push_back(at->name);
        }
        return ERROR_SUCCESS;
    });
    if (error != ERROR_SUCCESS) return error;
    *result = parts.empty() && predefined(key) ? key : new_handle(std::move(opened));
    return ERROR_SUCCESS;
}

// Walks like open_key but adds what is missing, under the exclusive lock even if the key turns out
// to exist. The disposition says "created" if at least one part of the path was new.
LONG create_key(HKEY key, LPCWSTR sub_key, REGSAM access, PHKEY result, LPDWORD disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto base = resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string> parts;
    if (LONG error = split_path(sub_key, base->path.size(), parts)) return error;
    KeyRef opened{base->hive, base->path, access};
    bool created = false;
    LONG error = store().write([&](Tree& tree, bool& changed) -> LONG {
        Key* at = find(tree, *base);
        if (at == nullptr) return ERROR_KEY_DELETED;
        const ULONGLONG now = machine_time_ticks();
        for (const auto& part : parts) {
            Key* next = at->find_subkey(part);
            if (next == nullptr) {
                // Asked for just when a part is missing, so an existing key opens without this
                // right. The test comes before the first addition, so a refusal leaves the tree
                // untouched.
                if (!allows(*base, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
                next = at->add_subkey(part, now);
                created = true;
            }
            opened.path.push_back(next->name);
            at = next;
        }
        // If the whole path existed, no file is written.
        changed = created;
        return ERROR_SUCCESS;
    });
    if (error != ERROR_SUCCESS) return error;
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = parts.empty() && predefined(key) ? key : new_handle(std::move(opened));
    return ERROR_SUCCESS;
}

// Runs `op(Key&)` on the key of an open handle that allows `needed`.
template <class Op>
LONG with_key(HKEY key, REGSAM needed, Op&& op) {
    // Handle and rights are settled before the store is entered, so a bad handle costs no file
    // access.
    auto ref = resolve(key);
    if (!ref) return ERROR_INVALID_HANDLE;
    if (!allows(*ref, needed)) return ERROR_ACCESS_DENIED;
    return store().read([&](Tree& tree) -> LONG {
        Key* at = find(tree, *ref);
        return at == nullptr ? ERROR_KEY_DELETED : op(*at);
    });
}

// Runs `op(Tree&, const KeyRef&, Key&)` to change the key of an open handle
// that allows `needed`; its success is written to the file.
template <class Op>
LONG change_key(HKEY key, REGSAM needed, Op&& op) {
    auto ref = resolve(key);
    if (!ref) return ERROR_INVALID_HANDLE;
    if (!allows(*ref, needed)) return ERROR_ACCESS_DENIED;
    return store().write([&](Tree& tree, bool& changed) -> LONG {
        Key* at = find(tree, *ref);
        if (at == nullptr) return ERROR_KEY_DELETED;
        LONG error = op(tree, *ref, *at);
        // Success counts as a change without comparing: setting a value to what it already held
        // still writes a new file.
        changed = error == ERROR_SUCCESS;
        return error;
    });
}

LONG query_value(Form form, HKEY key, LPCWSTR name, LPDWORD type, LPBYTE data, LPDWORD size) {
    // put_data checks this too, but here the answer does not depend on whether the value exists.
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    if (LONG error = check_value_name(name)) return error;
    return with_key(key, KEY_QUERY_VALUE, [&](Key& at) -> LONG {
        const Value* value = at.find_value(wide_view(name));
        return value == nullptr ? ERROR_FILE_NOT_FOUND : put_data(form, *value, type, data, size);
    });
}

LONG set_value(HKEY key, LPCWSTR name, DWORD type, std::vector<BYTE> bytes) {
    if (LONG error = check_value_name(name)) return error;
    // Checked again after set_value_form, since converting UTF-8 text can enlarge it.
    if (bytes.size() > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
    return change_key(key, KEY_SET_VALUE, [&](Tree&, const KeyRef&, Key& at) -> LONG {
        Value* value = at.find_value(wide_view(name));
        // Appended, so the indexes of existing values in an enumeration do not move. An existing
        // value keeps the spelling of its name: setting `PATH` leaves `Path` as it is.
        if (value == nullptr) value = &at.values.emplace_back(Value{std::u16string(wide_view(name)), type, {}});
        value->type = type;
        // Moving is possible because store().write runs its op at most once.
        value->data = std::move(bytes);
        at.last_write = machine_time_ticks();
        return ERROR_SUCCESS;
    });
}

LONG delete_value(HKEY key, LPCWSTR name) {
    if (LONG error = check_value_name(name)) return error;
    return change_key(key, KEY_SET_VALUE, [&](Tree&, const KeyRef&, Key& at) -> LONG {
        Value* value = at.find_value(wide_view(name));
        if (value == nullptr) return ERROR_FILE_NOT_FOUND;
        // The pointer's distance from the start is the index. Later values move down by one, so a
        // caller who deletes while counting the index up will skip some.
        at.values.erase(at.values.begin() + (value - at.values.data()));
        at.last_write = machine_time_ticks();
        return ERROR_SUCCESS;
    });
}

// Removes the key that `sub_key` names below `key` (empty: `key` itself);
// `whole_tree` also removes its subkeys, otherwise a key with subkeys stays.
LONG delete_key(HKEY key, LPCWSTR sub_key, bool whole_tree) {
    auto base = resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string> parts;
    if (LONG error = split_path(sub_key, base->path.size(), parts)) return error;
    // The full path from the hive, so that an empty sub_key can still find the parent of `key`
    // itself.
    std::vector<std::u16string> path = base->path;
    path.insert(path.end(), parts.begin(), parts.end());
    if (path.empty()) return ERROR_ACCESS_DENIED;  // a predefined key stays
    return store().write([&](Tree& tree, bool& changed) -> LONG {
        // Keeps two cases apart: the handle's own key is gone, or the named subkey does not exist.
        if (find(tree, *base) == nullptr) return ERROR_KEY_DELETED;
        Key* parent = walk(&tree.hives[base->hive], path, path.size() - 1);
        Key* target = parent == nullptr ? nullptr : parent->find_subkey(path.back());
        if (target == nullptr) return ERROR_FILE_NOT_FOUND;
        if (!whole_tree && !target->subkeys.empty()) return ERROR_ACCESS_DENIED;
        // Frees the whole subtree with the key. Handles into it stay open, and their calls return
        // ERROR_KEY_DELETED.
        parent->subkeys.erase(folded(path.back()));
        parent->last_write = machine_time_ticks();
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG delete_tree(HKEY key, LPCWSTR sub_key) {
    // With a name, that key goes along with its subtree; without one, the key of the handle is
    // emptied but stays.
    if (!wide_view(sub_key).empty()) return delete_key(key, sub_key, true);
    // Asks for no rights, so the handle just has to be valid.
    return change_key(key, 0, [&](Tree&, const KeyRef&, Key& at) -> LONG {
        at.values.clear();
        at.subkeys.clear();
        at.last_write = machine_time_ticks();
        return ERROR_SUCCESS;
    });
}

LONG enum_key(Form form, HKEY key, DWORD index, void* name, LPDWORD name_length, void* key_class,
              LPDWORD class_length, LPFILETIME last_write) {
    if (name == nullptr || name_length == nullptr) return ERROR_INVALID_PARAMETER;
    return with_key(key, KEY_ENUMERATE_SUB_KEYS, [&](Key& at) -> LONG {
        if (index >= at.subkeys.size()) return ERROR_NO_MORE_ITEMS;
        // Subkeys come in order of folded name. The map is stepped through from its start, and a
        // key added or removed between calls can shift what an index means.
        const Key& sub = *std::next(at.subkeys.begin(), index)->second;
        if (LONG error = put_name(form, sub.name, name, name_length)) return error;
        if (key_class != nullptr && class_length != nullptr && *class_length > 0) {
            // No class is stored, so an empty one is returned. It needs one unit, which the test
            // above ensures, so the result can be ignored.
            put_name(form, {}, key_class, class_length);
        } else if (class_length != nullptr) {
            *class_length = 0;
        }
        if (last_write != nullptr) *last_write = make_filetime(sub.last_write);
        return ERROR_SUCCESS;
    });
}

LONG enum_value(Form form, HKEY key, DWORD index, void* name, LPDWORD name_length, LPDWORD type, LPBYTE data,
                LPDWORD size) {
    if (name == nullptr || name_length == nullptr || (data != nullptr && size == nullptr))
        return ERROR_INVALID_PARAMETER;
    return with_key(key, KEY_QUERY_VALUE, [&](Key& at) -> LONG {
        if (index >= at.values.size()) return ERROR_NO_MORE_ITEMS;
        const Value& value = at.values[index];
        // The name is delivered before the data. If the data then does not fit, the caller gets
        // ERROR_MORE_DATA with the name and its length already filled in.
        if (LONG error = put_name(form, value.name, name, name_length)) return error;
        return put_data(form, value, type, data, size);
    });
}

// The maxima stay 0 for a key without subkeys or values.
struct KeyInfo {
    DWORD sub_keys = 0, max_sub_key_length = 0, values = 0, max_value_name_length = 0, max_value_length = 0;
    ULONGLONG last_write = 0;
};

// Lengths are measured in the caller's form, so they fit the buffers of the matching enum call,
// which need one unit more for the zero that ends a name.
LONG query_info(Form form, HKEY key, KeyInfo& info) {
    return with_key(key, KEY_QUERY_VALUE, [&](Key& at) -> LONG {
        info.sub_keys = static_cast<DWORD>(at.subkeys.size());
        info.values = static_cast<DWORD>(at.values.size());
        info.last_write = at.last_write;
        for (const auto& [unused, sub] : at.subkeys)
            info.max_sub_key_length = std::max<DWORD>(info.max_sub_key_length, name_length(form, sub->name));
        for (const auto& value : at.values) {
            info.max_value_name_length = std::max<DWORD>(info.max_value_name_length, name_length(form, value.name));
            // The UTF-8 form has to convert each text value to learn its size.
            info.max_value_length = std::max<DWORD>(info.max_value_length, show(form, value).bytes.size());
        }
        return ERROR_SUCCESS;
    });
}

LONG query_info_out(Form form, HKEY key, void* key_class, LPDWORD class_length, LPDWORD sub_keys,
                    LPDWORD max_sub_key_length, LPDWORD max_class_length, LPDWORD values,
                    LPDWORD max_value_name_length, LPDWORD max_value_length, LPDWORD security_descriptor_size,
                    LPFILETIME last_write) {
    // Collected here first, so that the outputs stay untouched if the call fails.
    KeyInfo info;
    if (LONG error = query_info(form, key, info)) return error;
    // Has to come before the table below, which sets *class_length to 0 and so loses the room the
    // caller gave.
    if (key_class != nullptr && class_length != nullptr && *class_length > 0) put_name(form, {}, key_class, class_length);
    // Classes and security descriptors are not stored, so their sizes are reported as 0.
    const std::pair<LPDWORD, DWORD> outputs[] = {
        {sub_keys, info.sub_keys}, {max_sub_key_length, info.max_sub_key_length}, {max_class_length, 0},
        {values, info.values}, {max_value_name_length, info.max_value_name_length},
        {max_value_length, info.max_value_length}, {security_descriptor_size, 0}, {class_length, 0},
    };
    for (auto [out, value] : outputs)
        if (out != nullptr) *out = value;
    if (last_write != nullptr) *last_write = make_filetime(info.last_write);
    return ERROR_SUCCESS;
}

std::vector<BYTE> stored_bytes(Form form, DWORD type, const BYTE* data, DWORD size) {
    if (data == nullptr) return {};
    // Text arrives as UTF-8 and is stored as UTF-16: the 2 bytes of `ab` become 4.
    if (form == Form::utf8 && is_string_type(type))
        return bytes_from_utf16(to_utf16(std::string_view(reinterpret_cast<const char*>(data), size)));
    return std::vector<BYTE>(data, data + size);
}

LONG set_value_form(Form form, HKEY key, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
    if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    // Stops oversized input before it is converted; set_value applies the same limit to the
    // result.
    if (size > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
    return set_value(key, name, type, stored_bytes(form, type, data, size));
}

}  // namespace

// Must name the same file as Store::file.
std::filesystem::path registry_file() { return machine_root() / "registry.dat"; }

// Moves with each change inside a batch and with write attempts that fail late, so a new version
// means that the content may have changed, not that it has.
std::optional<ChangeVersion> registry_version() { return registry_changes().version(); }


// The batch is open even if error_ is set, so it still has to be ended, and on this same thread.
RegistryBatch::RegistryBatch() : error_(store().begin_batch()) {}

RegistryBatch::~RegistryBatch() {
    // Leaving the scope without commit also writes the changes; there is no rollback. A failed
    // write is not reported here, so call commit to learn of it.
    if (open_) store().end_batch();
}

LONG RegistryBatch::commit() {
    // A second commit returns the result of the first.
    if (!open_) return error_;
    // Cleared so that the destructor does not end the batch again.
    open_ = false;
    const LONG written = store().end_batch();
    if (error_ == ERROR_SUCCESS) error_ = written;
    return error_;
}

void registry_testing::set_before_rename_hook(std::function<void()> hook) {
    std::lock_guard guard(g_hook_lock);
    before_rename_hook() = std::move(hook);
}

}  // namespace quor::win

using quor::win::Utf16Arg;
using quor::win::Form;

LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM access, PHKEY result) {
    return quor::win::open_key(key, sub_key, access, result);
}
// The converted text is a temporary that lives until the whole call has returned.
LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM access, PHKEY result) {
    return quor::win::open_key(key, Utf16Arg(sub_key).get(), access, result);
}

// The class, the options and the security attributes are accepted and have no effect.
LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM access, const SECURITY_ATTRIBUTES*,
                     PHKEY result, LPDWORD disposition) {
    return quor::win::create_key(key, sub_key, access, result, disposition);
}
LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM access, const SECURITY_ATTRIBUTES*,
                     PHKEY result, LPDWORD disposition) {
    return quor::win::create_key(key, Utf16Arg(sub_key).get(), access, result, disposition);
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    return quor::win::query_value(Form::wide, key, name, type, data, size);
}
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    return quor::win::query_value(Form::utf8, key, Utf16Arg(name).get(), type, data, size);
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    return quor::win::set_value_form(Form::wide, key, name, type, data, size);
}
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    return quor::win::set_value_form(Form::utf8, key, Utf16Arg(name).get(), type, data, size);
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) { return quor::win::delete_value(key, name); }
LONG RegDeleteValueA(HKEY key, LPCSTR name) { return quor::win::delete_value(key, Utf16Arg(name).get()); }

LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
    // A null name is refused, but an empty one goes through and deletes the key of the handle
    // itself.
    return sub_key == nullptr ? ERROR_INVALID_PARAMETER : quor::win::delete_key(key, sub_key, false);
}
LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
    return sub_key == nullptr ? ERROR_INVALID_PARAMETER : quor::win::delete_key(key, Utf16Arg(sub_key).get(), false);
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR sub_key) { return quor::win::delete_tree(key, sub_key); }
LONG RegDeleteTreeA(HKEY key, LPCSTR sub_key) { return quor::win::delete_tree(key, Utf16Arg(sub_key).get()); }

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_length, LPDWORD, LPWSTR key_class,
                   LPDWORD class_length, LPFILETIME last_write) {
    return quor::win::enum_key(Form::wide, key, index, name, name_length, key_class, class_length, last_write);
}
// Here name_length counts UTF-8 bytes, both for the room given and for the length returned.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD, LPSTR key_class,
                   LPDWORD class_length, LPFILETIME last_write) {
    return quor::win::enum_key(Form::utf8, key, index, name, name_length, key_class, class_length, last_write);
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_length, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
    return quor::win::enum_value(Form::wide, key, index, name, name_length, type, data, size);
}
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
    return quor::win::enum_value(Form::utf8, key, index, name, name_length, type, data, size);
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_length, LPDWORD, LPDWORD sub_keys,
                      LPDWORD max_sub_key_length, LPDWORD max_class_length, LPDWORD values,
                      LPDWORD max_value_name_length, LPDWORD max_value_length, LPDWORD security_descriptor_size,
                      LPFILETIME last_write) {
    return quor::win::query_info_out(Form::wide, key, key_class, class_length, sub_keys, max_sub_key_length,
                                     max_class_length, values, max_value_name_length, max_value_length,
                                     security_descriptor_size, last_write);
}
LONG RegQueryInfoKeyA(HKEY key, LPSTR key_class, LPDWORD class_length, LPDWORD, LPDWORD sub_keys,
                      LPDWORD max_sub_key_length, LPDWORD max_class_length, LPDWORD values,
                      LPDWORD max_value_name_length, LPDWORD max_value_length, LPDWORD security_descriptor_size,
                      LPFILETIME last_write) {
    return quor::win::query_info_out(Form::utf8, key, key_class, class_length, sub_keys, max_sub_key_length,
                                     max_class_length, values, max_value_name_length, max_value_length,
                                     security_descriptor_size, last_write);
}

LONG RegCloseKey(HKEY key) {
    // Opening a predefined key with an empty path returns the key itself and adds no handle, so
    // there is nothing to remove.
    if (quor::win::predefined(key)) return ERROR_SUCCESS;
    const auto handle = reinterpret_cast<HANDLE>(key);
    // The type is checked before the removal, so that closing a key cannot remove a handle to some
    // other kind of object.
    if (!quor::win::handle_cast<quor::win::KeyObject>(handle) || !quor::win::remove_handle(handle))
        return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}
