// The configuration store stand-in: node values from one text file in the
// machine root, read afresh whenever a node is opened.
#include "outside/config_store/config_store.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/class_factory.h"
#include "platform/com/registrar.h"
#include "platform/win/damaged_files.h"
#include "platform/win/file_io.h"
#include "platform/win/machine_root.h"

namespace quor::outside {

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The store is a handful of lines; anything far larger is not a store file.
constexpr std::size_t kMaxStoreBytes = 1u << 20;

// The paths of the demonstration installation (Windows paths inside the
// machine root). The command-tree folder carries its own trailing separator.
constexpr char kDemonstrationStore[] =
    "; Configuration store of the demonstration installation.\n"
    "[{6AB47229-9FC8-4a5b-B283-E8E8BAE21679}]\n"
    "ConfigFilePath=C:\\Quor\\Remote\\RemoteSettings.xml\n"
    "HelpFilePath=C:\\Quor\\Remote\\Help\\RemoteControl.chm\n"
    "CmdTreeDir=C:\\Quor\\Telemand\\CmdTree\\\n"
    "CommonCommandFile=KvCommonCmdTree.xml\n"
    "PlatformCommandFile=KvPlatformCmdTree.xml\n";

// The folder part of ConfigFilePath in the text above; the two have to change together.
constexpr char kDemonstrationFolder[] = "C:\\Quor\\Remote";

// Folds only A to Z, whatever the locale: "CmdTreeDir" equals "cmdtreedir", but bytes outside
// ASCII must match exactly, so an accented capital differs from its small letter.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Returns a view into `text`, valid only as long as that is. For " a b " the first and last hits
// are 1 and 3, which gives the three characters "a b"; blanks inside stay.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Tells why the store cannot be used, naming it; the failure to give.
HRESULT Unusable(const std::filesystem::path& path, const std::string& problem, HRESULT failure) {
    win::report_unusable_file(path, problem);
    return failure;
}

// The values of node `id`, or the failure that opening it gives.
HRESULT ReadNode(std::string_view id, Values& values) {
    const std::filesystem::path path = config_store_path();
    const win::io::ReadResult read = win::io::read_file(path, kMaxStoreBytes);
    // A missing store is answered like an unknown node and isn't reported, unlike the failures
    // below.
    if (read.error == ENOENT) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (read.error == EFBIG) return Unusable(path, "it is larger than any store", HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    if (read.error != 0)
        return Unusable(path, "cannot be read: " + win::io::file_error_text(read.error),
                        HRESULT_FROM_WIN32(win::io::error_from_errno(read.error)));

    // `found` remembers that the node occurred anywhere, `inside` whether the current line belongs
    // to it. A node without values thus still opens, and two sections with the same identifier add
    // up to one node.
    bool found = false;
    bool inside = false;
    std::string_view rest = read.bytes;
    // The count advances in the loop header, so comments and blank lines, which leave by
    // `continue`, are counted too and a reported number is the line's place in the file.
    for (int number = 1; !rest.empty(); ++number) {
        const auto end = rest.find('\n');
        // Without a newline `end` is npos, and substr then takes all that remains, so an
        // unterminated last line is still read. `rest` has to move on before the `continue` below,
        // or the loop would never end.
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trimmed(line);
        if (line.empty() || line.front() == ';') continue;
        const bool section = line.front() == '[';
        const auto equals = line.find('=');
        // Checked on every line, also those of other nodes: one malformed line anywhere keeps all
        // nodes of the store from opening.
        if (section ? line.back() != ']' : equals == std::string_view::npos)
            return Unusable(path,
                            "line " + std::to_string(number) +
                                (section ? " opens a node without closing it" : " is neither a node nor a value"),
                            HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
        if (section) {
            // Drops the two brackets: "[X]" has size 3, so substr(1, 1) leaves "X". Each header
            // sets `inside` anew, which is how the next section ends the wanted one.
            inside = SameText(Trimmed(line.substr(1, line.size() - 2)), id);
            found = found || inside;
        } else if (inside) {
            // Only the first '=' splits, so "A=b=c" is the value "b=c" of "A", and "Empty=" gives
            // an empty text. Equal names are all kept in file order, which Find relies on to let
            // the first one count.
            values.emplace_back(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
        }
    }
    return found ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// A value name as a caller passes it: text, or anything that converts to it.
std::optional<std::string> NameOf(const VARIANT& name) {
    // Owns the converted copy and frees it on return. A number such as 5 becomes the text "5"; an
    // array has no text form and gives nullopt.
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &name, 0, VT_BSTR))) return std::nullopt;
    return com::to_utf8(com::bstr_view(text.bstrVal));
}

class NodeValuesObject : public com::ComObject<NodeValuesObject, QuorConfigLib::INodeValues> {
public:
    explicit NodeValuesObject(Values values) : values_(std::move(values)) {}

    HRESULT Exists(VARIANT name, VARIANT_BOOL* present) override {
        if (!present) return E_POINTER;
        const auto text = NameOf(name);
        // A name that can't be text is an error, whereas a name that is merely absent gives S_OK
        // with VARIANT_FALSE.
        if (!text) return E_INVALIDARG;
        *present = Find(*text) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Item(VARIANT name, VARIANT* value) override {
        if (!value) return E_POINTER;
        // Initialised, not cleared: an out VARIANT may hold garbage on entry, and clearing would
        // try to free it. Doing this first leaves VT_EMPTY behind on the failures below.
        VariantInit(value);
        const auto text = NameOf(name);
        if (!text) return E_INVALIDARG;
        const std::string* found = Find(*text);
        // The same code as for an unusable name, so a caller who needs to tell the two apart asks
        // Exists first.
        if (!found) return E_INVALIDARG;
        // The type is set only once the copy exists. The caller owns the copy and frees it with
        // VariantClear.
        BSTR copy = com::bstr_from_utf8(*found);
        if (!copy) return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        value->bstrVal = copy;
        return S_OK;
    }

private:
    // The pointer leads into values_, which is const and so stays put for as long as the object
    // lives.
    const std::string* Find(std::string_view name) const {
        for (const auto& [key, text] : values_)
            if (SameText(key, name)) return &text;
        return nullptr;
    }

    const Values values_;
};

class NodeObject : public com::ComObject<NodeObject, QuorConfigLib::INode> {
public:
    explicit NodeObject(Values values) : values_(std::move(values)) {}

    HRESULT get_Values(QuorConfigLib::INodeValues** values) override {
        if (!values) return E_POINTER;
        // Each call makes a new collection with its own copy of the values, so a collection
        // outlives the node it came from.
        return NodeValuesObject::CreateInstance(QuorConfigLib::INodeValues::iid, reinterpret_cast<void**>(values),
                                                values_);
    }

private:
    const Values values_;
};

class NodeFactoryObject : public com::ComObject<NodeFactoryObject, QuorConfigLib::INodeFactory> {
public:
    static constexpr CLSID clsid = QuorConfigLib::NodeFactory::clsid;

    // The stand-in serves reading only: the system never writes the store.
    HRESULT NodeFromID(BSTR id, QuorConfigLib::EAccessRights access, QuorConfigLib::INode** node) override {
        if (!node) return E_POINTER;
        *node = nullptr;
        // SysStringLen gives 0 for a null BSTR too, so null and empty identifiers both end here.
        if (SysStringLen(id) == 0) return E_INVALIDARG;
        // Tested for equality, so read and write combined (1 | 2 = 3) is refused like write alone.
        if (access != QuorConfigLib::arRead) return E_ACCESSDENIED;
        Values values;
        // Converting and parsing allocate memory, and an exception must not cross a COM method; it
        // becomes an HRESULT here.
        try {
            if (const HRESULT read = ReadNode(com::to_utf8(com::bstr_view(id)), values); FAILED(read)) return read;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return NodeObject::CreateInstance(QuorConfigLib::INode::iid, reinterpret_cast<void**>(node),
                                          std::move(values));
    }
};

const com::ClassRegistration kClasses[] = {{
    .clsid = QuorConfigLib::NodeFactory::clsid,
    .description = "QUOR configuration store node factory",
    .prog_id = "QuorConfigLib.NodeFactory.1",
    .version_independent_prog_id = "QuorConfigLib.NodeFactory",
    .programmable = true,
    .threading_model = com::ThreadingModel::both,
}};

}  // namespace

std::filesystem::path config_store_path() { return win::machine_root() / "ConfigStore.ini"; }

HRESULT write_demonstration_config_store() {
    const std::filesystem::path path = config_store_path();
    std::error_code error;
    // S_FALSE is still a success code; an existing store is left as it is, whatever it holds.
    if (std::filesystem::exists(path, error)) return S_FALSE;
    // Written beside and renamed, so that a reader never sees half a file.
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << kDemonstrationStore;
        // Also catches a file that didn't open, since writing to such a stream sets its failure
        // state. The enclosing block closes the stream before the rename below.
        if (!file.flush()) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
    // The installation's folder of the settings file, which Save needs.
    if (const auto folder = win::map_path(kDemonstrationFolder)) std::filesystem::create_directories(*folder, error);
    return error ? HRESULT_FROM_WIN32(ERROR_WRITE_FAULT) : S_OK;
}

}  // namespace quor::outside

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::com::GetClassObjectOf<quor::outside::NodeFactoryObject>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
// Registration is the demonstration set-up's step: it also writes the store
// file when the machine root has none.
extern "C" HRESULT DllRegisterServer() {
    const HRESULT registered = quor::com::register_server(quor::outside::kClasses);
    if (FAILED(registered)) return registered;
    const HRESULT written = quor::outside::write_demonstration_config_store();
    // Returns the registration's result, so the S_FALSE for an existing store doesn't reach the
    // caller.
    return FAILED(written) ? written : registered;
}
// Removes the registration only; the store file stays in the machine root.
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::kClasses); }
