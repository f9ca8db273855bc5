/*
 * Checks module handles, string resources and version information against what the dynamic loader
 * reports. A static ModuleResources object registers strings and version data for the test program
 * before the tests run, and the tests read them back through LoadStringW, load_string and the
 * version calls. Small helpers fetch a version block and query paths inside it, so a test obtains
 * the block first and keeps it alive while it reads from it. Tests that check the last error set
 * it to zero beforehand, so a code left by an earlier call cannot pass for the expected one.
 */
#include "platform/com/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/bstr.h"

namespace {

namespace fs = std::filesystem;
using quor::com::to_utf16;

// Registration happens in the constructor, during static initialization, so the tests need no
// setup call. The expected values below depend on these texts: "Port settings" is 13 characters,
// and the product version has two parts on purpose, so that filling up the missing parts is tested
// too.
const quor::com::ModuleResources module_test_resources{
    {{101, u"Port settings"}, {102, u"Baud rate"}},
    {},
    {.file_version = "1.2.3.4",
     .product_version = "1.2",
     .company_name = "Quor",
     .file_description = "Module tests"}};

// The kernel's link gives the absolute path of the running program, a source independent of the
// module calls that are compared with it.
const std::string kProgramPath = fs::read_symlink("/proc/self/exe").string();

std::u16string file_name(HMODULE module) {
    char16_t buffer[4096];
    const DWORD length = GetModuleFileNameW(module, buffer, 4096);
    // The returned length leaves out the terminating zero, so it is the string's size as it
    // stands. A failed call returns 0 and gives an empty string.
    return {buffer, length};
}

std::vector<BYTE> version_block(const std::u16string& file) {
    // Starts at 1 so that the check below shows the call really stores a zero here.
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    // A file without version information has size 0 and yields an empty block. Callers assert that
    // the block is not empty before they query it.
    if (size) {
        EXPECT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
    }
    return block;
}

std::u16string version_string(const std::vector<BYTE>& block, const char16_t* path) {
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path, &text, &length)) return u"<none>";
    EXPECT_GT(length, 0u);
    return {static_cast<const char16_t*>(text), length - 1};  // the length counts the zero
}

// The result points into the block's own storage, so the vector must outlive it and must not be
// resized meanwhile.
const VS_FIXEDFILEINFO* fixed_info(const std::vector<BYTE>& block) {
    void* info = nullptr;
    UINT length = 0;
    EXPECT_TRUE(VerQueryValueW(block.data(), u"\\", &info, &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    return static_cast<const VS_FIXEDFILEINFO*>(info);
}

TEST(Module, TheProgramIsNullAndItsOwnHandle) {
    HMODULE program = GetModuleHandleW(nullptr);
    // Module handles are the loader's own handles: dlopen with a null name returns the one for the
    // main program, and the module calls must give the same value.
    EXPECT_EQ(program, static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW)));
    EXPECT_EQ(GetModuleHandleA(nullptr), program);
    EXPECT_EQ(quor::com::this_module(), program);
    EXPECT_EQ(quor::com::module_from_address(&module_test_resources), program);
    EXPECT_EQ(quor::com::module_from_address(&program), nullptr);  // the stack is no module
    EXPECT_EQ(module_test_resources.module(), program);

    EXPECT_EQ(file_name(nullptr), to_utf16(kProgramPath));
    EXPECT_EQ(file_name(program), to_utf16(kProgramPath));
    EXPECT_TRUE(fs::path(kProgramPath).is_absolute());
}

TEST(Module, LoadedLibrariesAreFoundByFileNameOrPath) {
    // Holds a reference to the library while it is looked up; the dlclose below gives it back.
    void* opened = dlopen("libc.so.6", RTLD_LAZY);
    ASSERT_NE(opened, nullptr);
    HMODULE libc = GetModuleHandleA("libc.so.6");
    EXPECT_EQ(libc, static_cast<HMODULE>(opened));
    EXPECT_EQ(GetModuleHandleW(u"libc.so.6"), libc);

    char path[4096];
    const DWORD length = GetModuleFileNameA(libc, path, sizeof path);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(fs::path(path).filename(), "libc.so.6");
    // The full path just reported must lead back to the same handle as the bare file name did.
    EXPECT_EQ(GetModuleHandleA(path), libc);
    dlclose(opened);

    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("libnot-loaded-here.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Module, FileNameIsCutToTheBufferAndBadHandlesAreRefused) {
    // One element longer than the size passed below. The last '#' must survive, which shows that
    // nothing is written past the stated size.
    char16_t buffer[6];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    SetLastError(0);
    // A cut name returns the buffer size itself, not the number of characters stored. With size 5,
    // four characters and the zero fit, so a path starting "/home" is stored as "/hom" and the
    // call returns 5.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer), to_utf16(kProgramPath.substr(0, 4)));
    EXPECT_EQ(buffer[5], u'#');

    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 0), 0u);
    // The address of a local variable is non-null but belongs to no loaded module, so it serves as
    // a bad handle.
    int not_a_module = 0;
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&not_a_module), buffer, 6), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Module, LoadStringCopiesCutsAndReportsWhatIsMissing) {
    char16_t buffer[32];
    EXPECT_EQ(LoadStringW(nullptr, 101, buffer, 32), 13);
    EXPECT_EQ(std::u16string(buffer), u"Port settings");
    // Unlike GetModuleFileNameW, a cut string returns the characters copied without the zero: 5
    // places hold "Baud" and its terminator, and the result is 4.
    EXPECT_EQ(LoadStringW(nullptr, 102, buffer, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"Baud");
    EXPECT_EQ(quor::com::load_string(nullptr, 101), u"Port settings");

    // The two errors tell different failures apart: the program has strings but none numbered 999,
    // while libc has registered no resources, so even the valid number 101 fails there.
    struct Missing {
        HMODULE module;
        UINT id;
        DWORD error;
    };
    const Missing cases[] = {
        {nullptr, 999, ERROR_RESOURCE_NAME_NOT_FOUND},
        {GetModuleHandleA("libc.so.6"), 101, ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        // Placed here so that the zero found afterwards must come from the call: a failed load
        // still leaves an empty string in the buffer.
        buffer[0] = u'#';
        EXPECT_EQ(LoadStringW(c.module, c.id, buffer, 32), 0) << c.id;
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(GetLastError(), c.error) << c.id;
        EXPECT_EQ(quor::com::load_string(c.module, c.id), u"");
    }
    SetLastError(0);
    EXPECT_EQ(LoadStringW(nullptr, 101, nullptr, 32), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Module, VersionInformationOfTheProgram) {
    const auto block = version_block(to_utf16(kProgramPath));
    ASSERT_FALSE(block.empty());

    const VS_FIXEDFILEINFO* fixed = fixed_info(block);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwStrucVersion, VS_FFI_STRUCVERSION);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, VFT_APP);

    void* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translation, &length));
    EXPECT_EQ(length, 4u);
    // Copied out bytewise, since the returned pointer is untyped. Written in hexadecimal, the two
    // words form "040904B0", the table name used in the queries below.
    WORD pair[2];
    std::memcpy(pair, translation, sizeof pair);
    EXPECT_EQ(pair[0], 0x0409);
    EXPECT_EQ(pair[1], 0x04B0);

    struct Query {
        const char16_t* path;
        const char16_t* text;
    };
    // The second query differs from the stored names in letter case and must still match. A path
    // that stops at the table itself names no text, so it counts as not found.
    const Query queries[] = {
        {u"\\StringFileInfo\\040904B0\\FileVersion", u"1.2.3.4"},
        {u"\\StringFileInfo\\040904b0\\productversion", u"1.2"},
        {u"\\StringFileInfo\\040904B0\\CompanyName", u"Quor"},
        {u"\\StringFileInfo\\040904B0\\FileDescription", u"Module tests"},
        {u"\\StringFileInfo\\040904B0\\ProductName", u"<none>"},  // not given
        {u"\\StringFileInfo\\04070000\\FileVersion", u"<none>"},  // no such language
        {u"\\StringFileInfo\\040904B0", u"<none>"},
        {u"\\Nothing", u"<none>"},
    };
    for (const auto& q : queries) EXPECT_EQ(version_string(block, q.path), q.text);
}

TEST(Module, VersionInformationFailures) {
    struct Case {
        std::string file;
        DWORD error;
    };
    // The process id keeps test runs that share the temporary directory from using the same file.
    const fs::path plain = fs::temp_directory_path() / ("quor-module-test-" + std::to_string(getpid()));
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the queries look at it.
    std::ofstream(plain) << "not a module";
    const Case cases[] = {
        {"/nonexistent/libnothing.so", ERROR_FILE_NOT_FOUND},
        {plain.string(), ERROR_RESOURCE_TYPE_NOT_FOUND},  // a file, not a loaded module
        {"libc.so.6", ERROR_RESOURCE_TYPE_NOT_FOUND},     // loaded, without version information
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeW(to_utf16(c.file).c_str(), nullptr), 0u) << c.file;
        EXPECT_EQ(GetLastError(), c.error) << c.file;
    }
    fs::remove(plain);

    const std::u16string program = to_utf16(kProgramPath);
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
    // One byte less than needed, the closest size that must still be refused.
    std::vector<BYTE> small(size - 1);
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoW(program.c_str(), 0, size - 1, small.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(Module, DamagedVersionBlocksAreRefused) {
    auto block = version_block(to_utf16(kProgramPath));
    ASSERT_GT(block.size(), 64u);
    void* out = nullptr;
    UINT length = 0;

    // Damage is done to a copy, and the copy is renewed before the next case, so that cases do not
    // add up.
    auto damaged = block;
    damaged[4] ^= 0xFF;  // signature
    EXPECT_FALSE(VerQueryValueW(damaged.data(), u"\\", &out, &length));

    // A string count far beyond the block stops at the block's end.
    damaged = block;
    // Claims 16777215 strings. The query asks for a name that is absent, so the search cannot end
    // early on a match and must be stopped by the block's size.
    const DWORD huge = 0x00FFFFFF;
    std::memcpy(damaged.data() + 64, &huge, sizeof huge);
    EXPECT_EQ(version_string(damaged, u"\\StringFileInfo\\040904B0\\Missing"), u"<none>");

    // A key length running past the end.
    damaged = block;
    const WORD long_key = 0xFFFF;
    std::memcpy(damaged.data() + 68, &long_key, sizeof long_key);
    EXPECT_EQ(version_string(damaged, u"\\StringFileInfo\\040904B0\\FileVersion"), u"<none>");

    EXPECT_FALSE(VerQueryValueW(block.data(), nullptr, &out, &length));
    EXPECT_FALSE(VerQueryValueW(nullptr, u"\\", &out, &length));
}

TEST(Module, ResourcesOnTheStackBelongToTheProgramWhileInScope) {
    {
        // The object's own address lies on the stack, which belongs to no module, so its owner has
        // to be determined in some other way than from that address.
        const quor::com::ModuleResources scoped{{{500, u"scoped"}}};
        EXPECT_EQ(scoped.module(), GetModuleHandleW(nullptr));
        EXPECT_EQ(quor::com::load_string(nullptr, 500), u"scoped");
        EXPECT_EQ(quor::com::load_string(nullptr, 101), u"Port settings");  // both count
    }
    // The scope has ended, and the destructor has withdrawn string 500. The error is about the
    // name, not the type, because the program's static resources are still registered.
    SetLastError(0);
    EXPECT_EQ(quor::com::load_string(nullptr, 500), u"");
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(Module, RegistrationAndLookupRunConcurrently) {
    // Shared by both threads, hence atomic; the count of reads belongs to the main thread alone.
    std::atomic<bool> stop{false};
    std::thread registering([&] {
        for (int i = 0; i < 500; ++i) {
            const quor::com::ModuleResources scoped{{{600, u"churn"}}, {}, {.file_version = "9.9"}};
            EXPECT_EQ(quor::com::load_string(nullptr, 600), u"churn");
        }
        stop = true;
    });
    int reads = 0;
    // The second condition forces at least one read even if the other thread finishes its 500
    // rounds before this loop starts.
    while (!stop || reads == 0) {
        EXPECT_EQ(quor::com::load_string(nullptr, 102), u"Baud rate");
        ++reads;
    }
    registering.join();
}

#ifdef QUOR_RESOURCE_MODULE
TEST(Module, ALoadedModuleHasItsOwnResourcesUntilUnloaded) {
    const std::string path = QUOR_RESOURCE_MODULE;
    void* opened = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(opened, nullptr) << dlerror();
    HMODULE module = static_cast<HMODULE>(opened);

    // Asks the module for the handle it sees from inside, to compare with the one the loader
    // returned here.
    auto own_handle = reinterpret_cast<HMODULE (*)()>(dlsym(opened, "resource_module_handle"));
    ASSERT_NE(own_handle, nullptr);
    EXPECT_EQ(own_handle(), module);
    EXPECT_EQ(GetModuleHandleA(fs::path(path).filename().c_str()), module);
    EXPECT_EQ(file_name(module), to_utf16(fs::absolute(path).string()));

    // Numbers are looked up per module: 7 exists only in the loaded module and 101 only in the
    // program, and neither lookup falls back to the other.
    EXPECT_EQ(quor::com::load_string(module, 7), u"Seven, from the module");
    EXPECT_EQ(quor::com::load_string(nullptr, 7), u"");
    EXPECT_EQ(quor::com::load_string(module, 101), u"");

    const auto block = version_block(to_utf16(path));
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(fixed_info(block)->dwFileType, VFT_DLL);
    EXPECT_EQ(fixed_info(block)->dwFileVersionMS, 0x00020003u);
    EXPECT_EQ(version_string(block, u"\\StringFileInfo\\040904B0\\ProductName"), u"Resource module");

    ASSERT_EQ(dlclose(opened), 0);
    // RTLD_NOLOAD returns a handle only if the library is still loaded. A successful dlclose alone
    // does not prove unloading, and the checks below make sense only once it has happened.
    ASSERT_EQ(dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
    SetLastError(0);
    EXPECT_EQ(quor::com::load_string(module, 7), u"");
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    SetLastError(0);
    // The file is still on disk, so the error is the missing resource type and not a missing file.
    EXPECT_EQ(GetFileVersionInfoSizeW(to_utf16(path).c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}
#endif

}  // namespace
