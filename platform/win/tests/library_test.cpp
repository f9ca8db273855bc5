/*
 * Loads one real module, built beside the tests, through the Windows calls and checks which names
 * and paths reach it and which error each refusal leaves. Direct loads go by host path, by bare
 * name through the module folder, or by a drive path mapped below the temporary root. The last
 * test goes through DelayLoadedLibrary, where a failure arrives as an exception instead of a null
 * handle and an error code. The module folder outlives a test, so the fixture clears it after each
 * one.
 */
#include "platform/win/library.h"

#include <gtest/gtest.h>

#include "platform/win/tests/root_helpers.h"

namespace {

namespace fs = std::filesystem;

// A module with C exports, built beside the tests (libplatform_win_test_module.so).
fs::path test_module() { return fs::canonical(QUOR_TEST_MODULE); }

// Signature must match the export exactly, as nothing checks it. A null result stays null through
// both casts, so callers can test for a missing function.
template <class Signature>
Signature* function(HMODULE module, const char* name) {
    // The step through void (*)() is the generic function pointer type that GCC accepts in casts
    // between unlike signatures without a warning.
    return reinterpret_cast<Signature*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class LibraryTest : public quor::test::TempRootTest {
protected:
    void TearDown() override {
        // Left set, the folder would let a later test find modules by bare name where it expects
        // ERROR_MOD_NOT_FOUND.
        quor::win::set_module_folder({});
        TempRootTest::TearDown();
    }
};

TEST_F(LibraryTest, LoadsByPathAndFindsFunctions) {
    HMODULE module = LoadLibraryA(test_module().c_str());
    ASSERT_NE(module, nullptr);
    auto add = function<int(int, int)>(module, "quor_test_add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // The pointer's value is the number 7 itself, not an address, so it must be recognised before
    // anything reads it as a string.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(std::uintptr_t{7})), nullptr);  // an ordinal
    EXPECT_EQ(GetProcAddress(nullptr, "quor_test_add"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));  // one free per load
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(LibraryTest, BareNamesAreLookedForInOurFoldersOnly) {
    const fs::path library = test_module();
    // Held open throughout: the bare name must fail even while the module is loaded, and later
    // loads by name must return this same handle.
    HMODULE by_path = LoadLibraryA(library.c_str());
    ASSERT_NE(by_path, nullptr);
    // Without the module folder, nothing is found by name, not even what the host's search path holds.
    EXPECT_EQ(LoadLibraryA("platform_win_test_module.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA("libc.so.6"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    quor::win::set_module_folder(library.parent_path());
    // The first and third spellings both lead to libplatform_win_test_module.so, the fourth is
    // that file's own name.
    for (const char16_t* name : {u"platform_win_test_module.dll", u"PLATFORM_WIN_TEST_MODULE.DLL",
                                 u"platform_win_test_module", u"libplatform_win_test_module.so"}) {
        HMODULE module = LoadLibraryW(name);
        if (std::u16string_view(name) == u"PLATFORM_WIN_TEST_MODULE.DLL") {  // file names keep the host's case
            EXPECT_EQ(module, nullptr);
            continue;
        }
        EXPECT_EQ(module, by_path);
        // Each successful load by name counts as one more load and needs its own free; by_path
        // gives up the first load last.
        if (module != nullptr) FreeLibrary(module);
    }
    FreeLibrary(by_path);
}

TEST_F(LibraryTest, WindowsPathsMapIntoTheRoot) {
    fs::create_directories(root_ / "C/Modules");
    fs::create_symlink(test_module(), root_ / "C/Modules/quor.dll");
    quor::test::write_bytes(root_ / "C/Modules/broken.dll", "not a library");
    HMODULE module = LoadLibraryA("C:\\Modules\\quor.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "quor_test_add"), nullptr);
    FreeLibrary(module);
    // A file that exists but is no library gives a different error from a missing one.
    EXPECT_EQ(LoadLibraryA("C:\\Modules\\broken.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(LoadLibraryA("C:\\Modules\\missing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA("\\\\server\\share\\x.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(LibraryTest, DelayLoadFailuresCarryTheirCodes) {
    // The low 16 bits hold the Win32 error: 0x7E is 126, ERROR_MOD_NOT_FOUND, and 0x7F is 127,
    // ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(kDelayLoadModuleNotFound, 0xC06D007Eu);
    EXPECT_EQ(kDelayLoadProcNotFound, 0xC06D007Fu);

    // Constructed outside the try block, since the failure is expected from the first call and not
    // from naming the library.
    quor::win::DelayLoadedLibrary missing("Missing.dll");
    try {
        missing.call<int(int, int)>("quor_test_add", 1, 2);
        ADD_FAILURE() << "no exception";
    } catch (const quor::win::DelayLoadFailure& failure) {
        EXPECT_EQ(failure.code(), 0xC06D007Eu);
        EXPECT_EQ(failure.library(), "Missing.dll");
        // The load failed before any function was looked up, so the requested name is not
        // reported.
        EXPECT_EQ(failure.function(), "");
        EXPECT_EQ(failure.reason(), "no such file");
    }
    // A file the loader refuses is named with the loader's own reason.
    fs::create_directories(root_ / "C/Modules");
    quor::test::write_bytes(root_ / "C/Modules/broken.dll", "not a library");
    quor::win::DelayLoadedLibrary broken("C:\\Modules\\broken.dll");
    try {
        broken.call<int(int, int)>("quor_test_add", 1, 2);
        ADD_FAILURE() << "no exception";
    } catch (const quor::win::DelayLoadFailure& failure) {
        const std::string file = (root_ / "C/Modules/broken.dll").string();
        // rfind from position 0 can match only at the start, so this is a prefix test; the + 2
        // below counts the colon and space.
        EXPECT_EQ(failure.reason().rfind(file + ": ", 0), 0u) << failure.reason();
        EXPECT_GT(failure.reason().size(), file.size() + 2) << "the loader's reason follows the file";
        EXPECT_NE(std::string(failure.what()).find(failure.reason()), std::string::npos) << failure.what();
    }

    quor::win::set_module_folder(test_module().parent_path());
    quor::win::DelayLoadedLibrary present("platform_win_test_module.dll");
    try {
        present.call<void()>("NoSuchFunction");
        ADD_FAILURE() << "no exception";
    } catch (const quor::win::DelayLoadFailure& failure) {
        EXPECT_EQ(failure.code(), 0xC06D007Fu);
        EXPECT_EQ(failure.function(), "NoSuchFunction");
        EXPECT_NE(std::string(failure.what()).find("NoSuchFunction"), std::string::npos);
    }
    // A failed look-up leaves the object usable for functions that do exist.
    EXPECT_EQ(present.call<int(int, int)>("quor_test_add", 40, 2), 42);
    // Loaded once: the module's state carries from call to call.
    const int first = present.call<int()>("quor_test_count_calls");
    // A reload between the calls would restart the counter, giving 1 again where first + 1 is at
    // least 2.
    EXPECT_EQ(present.call<int()>("quor_test_count_calls"), first + 1);
}

}  // namespace
