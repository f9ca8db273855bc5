// quor-reg: values of the registry of the machine root (QUOR_ROOT) from
// the command line, as the installation's scripts set and read them.
//
//   quor-reg add ROOT\KEY NAME TEXT     sets the REG_SZ value (empty NAME: the default)
//   quor-reg query ROOT\KEY NAME        prints it, a REG_DWORD as its number
//
// ROOT is HKLM, HKCR or HKCU. Exits 0 on success, 1 when the registry
// refuses (or the value is missing, or neither text nor a number), 2 for a
// bad argument.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/program_help.h"
#include "platform/win/registry.h"

namespace {

constexpr DWORD kMaxText = 32 * 1024;

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-reg add ROOT\\KEY NAME TEXT | quor-reg query ROOT\\KEY NAME",
    "Values of the registry of the machine root (QUOR_ROOT).\n"
    "  add ROOT\\KEY NAME TEXT   sets the REG_SZ value (an empty NAME: the key's default)\n"
    "  query ROOT\\KEY NAME      prints it: text as it stands, a REG_DWORD as its number\n"
    "ROOT is HKLM, HKCR or HKCU. Exits 0 on success, 1 when the registry refuses or the\n"
    "value is missing, or neither text nor a number.\n"
    "\n"
    "Example: quor-reg query 'HKLM\\SOFTWARE\\QUOR\\Shell\\1.0' ConfigPath"};

bool split_root(const std::string& path, HKEY* root, std::string* key) {
    const std::size_t slash = path.find('\\');
    const std::string name = path.substr(0, slash);
    *key = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    const struct {
        const char* name;
        HKEY root;
    } roots[] = {{"HKLM", HKEY_LOCAL_MACHINE}, {"HKCR", HKEY_CLASSES_ROOT}, {"HKCU", HKEY_CURRENT_USER}};
    for (const auto& r : roots)
        if (name == r.name) {
            *root = r.root;
            return true;
        }
    return false;
}

// What the registry refused, named: the key, or the value and its key.
int refused(const char* path, const char* name, LONG error) {
    const std::string what = name == nullptr ? std::string("the key ") + path
                                             : std::string("the value ") + (*name ? name : "(default)") + " of " + path;
    if (error == ERROR_FILE_NOT_FOUND)
        std::fprintf(stderr, "quor-reg: %s is not there (registry error %ld)\n", what.c_str(),
                     static_cast<long>(error));
    else
        std::fprintf(stderr, "quor-reg: the registry refused %s (registry error %ld)\n", what.c_str(),
                     static_cast<long>(error));
    return 1;
}

// A value that is there but holds neither text nor a number: its name,
// where it is and the type found, before the code.
int not_text(const char* path, const char* name, DWORD type) {
    const struct {
        DWORD type;
        const char* name;
    } types[] = {{REG_NONE, "REG_NONE"}, {REG_BINARY, "REG_BINARY"}, {REG_DWORD, "REG_DWORD of a wrong size"},
                 {REG_MULTI_SZ, "REG_MULTI_SZ"}};
    std::string found = "type " + std::to_string(type);
    for (const auto& t : types)
        if (t.type == type) found = t.name;
    std::fprintf(stderr, "quor-reg: the value %s of %s is a %s; quor-reg reads text and REG_DWORD values only "
                 "(registry error %ld)\n", *name ? name : "(default)", path, found.c_str(),
                 static_cast<long>(ERROR_INVALID_DATA));
    return 1;
}

int add(const char* path, HKEY root, const std::string& key, const char* name, const std::string& text) {
    HKEY opened = nullptr;
    LONG result =
        RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &opened, nullptr);
    if (result != ERROR_SUCCESS) return refused(path, nullptr, result);
    result = RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1));
    RegCloseKey(opened);
    return result == ERROR_SUCCESS ? 0 : refused(path, name, result);
}

int query(const char* path, HKEY root, const std::string& key, const char* name) {
    HKEY opened = nullptr;
    LONG result = RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened);
    if (result != ERROR_SUCCESS) return refused(path, nullptr, result);
    std::vector<char> text(kMaxText + 1, '\0');
    DWORD type = REG_NONE;
    DWORD size = kMaxText;
    result = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS) return refused(path, name, result);
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, text.data(), sizeof number);
        std::printf("%lu\n", static_cast<unsigned long>(number));
        return 0;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return not_text(path, name, type);
    std::printf("%s\n", text.data());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    const bool adding = argc == 5 && std::strcmp(argv[1], "add") == 0;
    const bool querying = argc == 4 && std::strcmp(argv[1], "query") == 0;
    HKEY root = nullptr;
    std::string key;
    if ((!adding && !querying) || !split_root(argv[2], &root, &key)) {
        return quor::win::usage_error(kHelp);
    }
    return adding ? add(argv[2], root, key, argv[3], argv[4]) : query(argv[2], root, key, argv[3]);
}
