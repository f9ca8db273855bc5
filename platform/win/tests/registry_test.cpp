/*
 * Checks the registry calls against a registry kept in one file, from single values up to several
 * processes writing at once. Most tests make keys under a root with create, fill them with
 * set_text and read them back through the handle. The later tests use read_dword and write_dword,
 * which open and close the key "Shared" on each call and so work the same in a thread or a forked
 * child. Changes reach the file by a rename, and tests of crashes, damage, full disks and batches
 * compare the file's bytes or count those renames. The last test covers the CRegKey wrapper over
 * the same calls.
 */
#include "platform/win/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/file_io.h"
#include "platform/win/reg_key.h"
#include "platform/win/text.h"
#include "platform/win/tests/file_size_limit.h"
#include "platform/win/tests/root_helpers.h"

namespace {

using quor::test::fork_child;
using quor::test::kChildBound;
using quor::test::wait_child;

const BYTE* bytes_of(const void* p) { return static_cast<const BYTE*>(p); }

// Shared helpers for keys and text values. A handle from create belongs to the test, which closes
// it with RegCloseKey.
class RegistryTest : public quor::test::TempRootTest {
protected:
    // A failure is recorded but does not stop the test, as a function that returns a value cannot
    // use ASSERT; the caller then gets whatever the call left in the handle, null at the start.
    HKEY create(HKEY parent, const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS);
        return key;
    }
    // The size counts the terminating zero, so "abcdef" is stored as (6 + 1) * 2 = 14 bytes. The
    // view must therefore be followed by a zero in memory, as string literals and std::u16string
    // are.
    void set_text(HKEY key, const char16_t* name, std::u16string_view text) {
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, bytes_of(text.data()),
                                 static_cast<DWORD>((text.size() + 1) * 2)),
                  ERROR_SUCCESS);
    }
    // The REG_SZ value's text, or "?" when it cannot be read.
    std::u16string text(HKEY key, const char16_t* name) {
        char16_t buffer[256] = {};
        // Holds back one unit of the zeroed buffer, so the text ends in a zero even when the
        // stored value has none.
        DWORD size = sizeof buffer - sizeof buffer[0];
        LONG error = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        return error == ERROR_SUCCESS ? std::u16string(buffer) : u"?";
    }
};

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTripWithTheirSizes) {
    HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Quor\\Types");
    const char16_t sz[] = u"text";
    const char16_t expand[] = u"%ROOT%\\x";
    // With the zero the compiler adds, the literal is 9 units or 18 bytes: two strings with their
    // zeros and the zero that ends the list.
    const char16_t multi[] = u"one\0two\0";
    const DWORD dword = 0x12345678;
    const BYTE binary[] = {0, 1, 2, 0xFF};
    struct Case {
        const char16_t* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {u"Sz", REG_SZ, sz, sizeof sz},                 // the size counts the terminating zero
        {u"Expand", REG_EXPAND_SZ, expand, sizeof expand},
        {u"Multi", REG_MULTI_SZ, multi, sizeof multi},  // both terminating zeros
        {u"Dword", REG_DWORD, &dword, 4},
        {u"Binary", REG_BINARY, binary, sizeof binary},
        {u"", REG_SZ, u"default", 16},
    };
    // All values are stored before the first is read, so one that overwrote another would show
    // below.
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, bytes_of(c.data), c.size), ERROR_SUCCESS);
    for (const auto& c : cases) {
        // Asks for type and size alone by passing no buffer; the second query then reads into a
        // buffer of just that size.
        DWORD type = 0, size = 0;
        EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        std::vector<BYTE> data(size);
        EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, data.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(std::memcmp(data.data(), c.data, size), 0);
    }
    EXPECT_EQ(text(key, nullptr), u"default");  // null and empty both name the default value
    RegCloseKey(key);
}

TEST_F(RegistryTest, QuerySizesMissingValuesAndSmallBuffers) {
    HKEY key = create(HKEY_CURRENT_USER, u"Q");
    set_text(key, u"Name", u"abcdef");
    BYTE small[4];
    DWORD size = sizeof small, type = 0;
    // A buffer that is too small still gets the type and the full size back, so a caller can
    // allocate and ask again: seven units are 14 bytes.
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(type, REG_SZ);
    // A buffer without a size is refused, since nothing tells how much fits into it.
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // The default value is missing like any other until it is set.
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // The value was set as "Name"; deleting finds it in another case too, and the second attempt
    // shows that it is gone.
    EXPECT_EQ(RegDeleteValueW(key, u"name"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"name"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NarrowFormsSpeakUtf8AndStoreUtf16) {
    HKEY key = nullptr;
    // The literal is split before the last letter because a hex escape takes in every hex digit
    // that follows, and "e" is one.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Gr\xC3\xBC\xC3\x9F""e", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char value[] = "5 \xC2\xB5s";  // "5 µs": 6 bytes of UTF-8 and the zero
    ASSERT_EQ(RegSetValueExA(key, "Delay", 0, REG_SZ, bytes_of(value), sizeof value), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Delay", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 10u);  // four UTF-16 units and the zero
    EXPECT_EQ(text(key, u"DELAY"), u"5 \u00B5s");
    char back[16] = {};
    size = sizeof back;
    EXPECT_EQ(RegQueryValueExA(key, "delay", nullptr, nullptr, reinterpret_cast<BYTE*>(back), &size), ERROR_SUCCESS);
    // The narrow query converts back and counts UTF-8 bytes: five and the zero, where the wide
    // query counted 10 bytes for the same value.
    EXPECT_EQ(size, sizeof value);
    EXPECT_STREQ(back, value);
    char name[32];
    DWORD length = sizeof name;
    HKEY software = nullptr;
    // The key was made as "Software" by the narrow call; another spelling opens it.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
    EXPECT_EQ(RegEnumKeyExA(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Gr\xC3\xBC\xC3\x9F""e");
    // The name has 7 bytes because two of its five letters take two each; the terminating zero is
    // not counted.
    EXPECT_EQ(length, 7u);  // bytes of UTF-8
    RegCloseKey(software);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepIt) {
    DWORD disposition = 0;
    HKEY key = nullptr;
    // Creates the keys on the way as well: CLSID and {Ab} did not exist, and both are looked up
    // further down.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{Ab}\\InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    set_text(key, u"ThreadingModel", u"Both");
    RegCloseKey(key);

    // The same path in other letters and with a separator at its end opens the existing key
    // instead of making a second one.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"clsid\\{aB}\\INPROCSERVER32\\", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(text(key, u"threadingmodel"), u"Both");
    set_text(key, u"THREADINGMODEL", u"Free");  // replaces, keeps the first spelling
    char16_t name[64];
    // Name lengths go in as the room in UTF-16 units, not in bytes.
    DWORD length = 64, type = 0;
    ASSERT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"ThreadingModel");
    RegCloseKey(key);

    HKEY clsid = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Clsid", 0, KEY_READ, &clsid), ERROR_SUCCESS);
    length = 64;
    ASSERT_EQ(RegEnumKeyExW(clsid, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // The second create spelled it {aB}; the spelling of the first stays.
    EXPECT_EQ(std::u16string(name), u"{Ab}");
    RegCloseKey(clsid);

    // Latin-1 letters fold too.
    RegCloseKey(create(HKEY_LOCAL_MACHINE, u"\u00C4rger"));
    // The fold takes U+00C4 to U+00E4, so it reaches beyond ASCII.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\u00E4RGER", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // The trees are separate.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"CLSID", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The variable still held the handle closed above, so null here shows that a failed open
    // clears its result.
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, BadInputGetsClearErrors) {
    HKEY key = nullptr;
    // One above the 255 characters a key name may have; the value name below is one above its
    // limit of 16383 in the same way.
    const std::u16string long_name(256, u'k');
    const std::u16string long_value_name(16384, u'v');
    // One byte more than 1 MiB.
    std::vector<BYTE> huge((1u << 20) + 1);
    // The calls themselves run while the table is built, from top to bottom, and the loop below
    // only compares what they returned.
    struct Case {
        LONG got;
        LONG expected;
        const char* what;
    } cases[] = {
        {RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"\\Lead", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
         ERROR_BAD_PATHNAME, "leading separator"},
        {RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"A\\\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
         ERROR_BAD_PATHNAME, "empty name inside"},
        {RegCreateKeyExW(HKEY_LOCAL_MACHINE, long_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                         nullptr),
         ERROR_INVALID_PARAMETER, "key name too long"},
        {RegSetValueExW(HKEY_LOCAL_MACHINE, long_value_name.c_str(), 0, REG_SZ, bytes_of(u""), 2),
         ERROR_INVALID_PARAMETER, "value name too long"},
        {RegSetValueExW(HKEY_LOCAL_MACHINE, u"Big", 0, REG_BINARY, huge.data(), static_cast<DWORD>(huge.size())),
         ERROR_INVALID_PARAMETER, "value too large"},
        {RegSetValueExW(HKEY_LOCAL_MACHINE, u"Null", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER,
         "null data"},
        {RegOpenKeyExW(reinterpret_cast<HKEY>(std::uintptr_t{0x4242}), u"x", 0, KEY_READ, &key),
         ERROR_INVALID_HANDLE, "unknown handle"},
        {RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER, "no result"},
        {RegCloseKey(reinterpret_cast<HKEY>(std::uintptr_t{0x4242})), ERROR_INVALID_HANDLE, "close unknown"},
        {RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED, "delete a root"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    std::u16string deep;
    // Makes a path of 513 short names. The separator at its end is allowed, as the test of names
    // shows, so the depth is what gets it refused.
    for (int i = 0; i < 513; ++i) deep += u"d\\";
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    HKEY opened = create(HKEY_LOCAL_MACHINE, u"Close");
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    // A closed handle is unknown from then on, so closing it twice is an error the caller sees.
    EXPECT_EQ(RegCloseKey(opened), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DeletingKeysAndTrees) {
    // Makes Tree, A and Deep in one call; the handle is not needed, only the keys.
    RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Tree\\A\\Deep"));
    // This handle stays open while the tree above it is deleted, for the checks on a deleted key
    // below.
    HKEY b = create(HKEY_LOCAL_MACHINE, u"Tree\\B");
    set_text(b, u"v", u"x");
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Tree\\A"), ERROR_ACCESS_DENIED);  // it has a subkey
    // The subkey that blocked the delete goes first, named in another case.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"tree\\a\\deep"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Tree\\A\\Deep"), ERROR_FILE_NOT_FOUND);
    // Put back so that the tree delete has more than one level to remove, next to a key that holds
    // a value.
    RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Tree\\A\\Deep"));

    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Tree"), ERROR_SUCCESS);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Tree", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Tree"), ERROR_FILE_NOT_FOUND);
    // A handle on a deleted key says so, and cannot bring it back.
    DWORD size = 0;
    // The answer differs from ERROR_FILE_NOT_FOUND: the handle is still known, but its key is
    // gone. The handle has to be closed all the same.
    EXPECT_EQ(RegQueryValueExW(b, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExW(b, u"v", 0, REG_DWORD, bytes_of("1234"), 4), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKeyExW(b, u"sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(b);

    // A null sub key empties the key itself.
    HKEY c = create(HKEY_LOCAL_MACHINE, u"C");
    set_text(c, u"v", u"x");
    RegCloseKey(create(c, u"sub"));
    // The key itself stays, so its handle still answers the query below.
    EXPECT_EQ(RegDeleteTreeW(c, nullptr), ERROR_SUCCESS);
    // The counts start at 9 so that the zeros below must come from the call.
    DWORD sub_keys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKeyW(c, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(sub_keys, 0u);
    EXPECT_EQ(values, 0u);
    RegCloseKey(c);
}

TEST_F(RegistryTest, EnumerationOrderAndInformation) {
    HKEY key = create(HKEY_LOCAL_MACHINE, u"Enum");
    // Neither names nor values are added in alphabetical order, so the lists below can tell
    // sorting from order of creation.
    for (const char16_t* name : {u"zeta", u"Alpha", u"mid"}) RegCloseKey(create(key, name));
    for (const char16_t* name : {u"second", u"first", u"LongestName"}) set_text(key, name, u"12345");
    std::vector<std::u16string> keys, values;
    char16_t name[64];
    DWORD length = 64;
    // The call overwrites length with the length of the name it found, so it is set back to the
    // full room before each round. Without that, the 3 left by "mid" would be too little for
    // "zeta" and the loop would end early.
    for (DWORD i = 0; (length = 64, RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)) ==
                      ERROR_SUCCESS;
         ++i)
        keys.emplace_back(name, length);
    for (DWORD i = 0; (length = 64, RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)) ==
                      ERROR_SUCCESS;
         ++i)
        values.emplace_back(name, length);
    // Subkeys come sorted by name, while values come in the order in which they were first set.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"mid", u"zeta"}));
    EXPECT_EQ(values, (std::vector<std::u16string>{u"second", u"first", u"LongestName"}));
    length = 64;
    // Three subkeys have the indexes 0 to 2, so 3 is the first past the end.
    EXPECT_EQ(RegEnumKeyExW(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // "Alpha" needs 5 units and a zero, so room for 4 is too little.
    length = 4;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    length = 64;
    BYTE data[4];
    DWORD size = sizeof data;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
    // The size needed comes back here too: five characters and the zero are 6 units, or 12 bytes.
    EXPECT_EQ(size, 12u);

    DWORD sub_keys = 0, max_sub_key = 0, count = 0, max_name = 0, max_data = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_keys, &max_sub_key, nullptr, &count, &max_name,
                               &max_data, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(sub_keys, 3u);
    // The longest names are counted in characters without the zero, 5 for "Alpha" and 11 for
    // "LongestName", but the largest data in bytes with it.
    EXPECT_EQ(max_sub_key, 5u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(max_name, 11u);
    EXPECT_EQ(max_data, 12u);
    // A FILETIME counts 100-nanosecond steps from 1601, so the upper half of a present-day time is
    // not zero.
    EXPECT_NE(written.dwHighDateTime, 0u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ReadOnlyHandlesRefuseChanges) {
    RegCloseKey(create(HKEY_LOCAL_MACHINE, u"RO"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"RO", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, bytes_of("1234"), 4), ERROR_ACCESS_DENIED);
    // The value does not exist, yet the answer is about access: the handle's rights are checked
    // before the name is looked up.
    EXPECT_EQ(RegDeleteValueW(key, u"v"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(key, u"sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // The reverse case: a handle that may only set values cannot read them, not even their size.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"RO", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ThreadsShareOneRegistry) {
    HKEY key = create(HKEY_LOCAL_MACHINE, u"Threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([key, t] {
            for (DWORD i = 0; i < 25; ++i) {
                // Builds names from t0_a to t3_y, each used once, so a lost write lowers the count
                // and cannot be hidden by another thread's write.
                const std::u16string name = u"t" + std::u16string(1, u'0' + t) + u"_" + std::u16string(1, u'a' + i);
                RegSetValueExW(key, name.c_str(), 0, REG_DWORD, bytes_of(&i), 4);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    // Four threads with 25 values each. The threads do not check their own results; a failed call
    // shows here as a missing value.
    EXPECT_EQ(values, 100u);
    RegCloseKey(key);
}

// ---- two processes ----

DWORD read_dword(const char16_t* name) {
    // Opens the key anew on each call, so no handle is carried between processes or across a
    // replaced file. 0xFFFFFFFF stands for any failure, which is why the tests store only small
    // numbers.
    HKEY key = nullptr;
    DWORD value = 0, size = 4;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Shared", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xFFFFFFFF;
    LONG error = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? value : 0xFFFFFFFF;
}

// Makes "Shared" when it is missing, so the first write needs no preparation. The first error is
// returned, whether it came from the key or from the value.
LONG write_dword(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) return error;
    error = RegSetValueExW(key, name, 0, REG_DWORD, bytes_of(&value), 4);
    RegCloseKey(key);
    return error;
}

TEST_F(RegistryTest, TwoProcessesSeeEachOthersValues) {
    ASSERT_EQ(write_dword(u"FromParent", 1), ERROR_SUCCESS);
    // The child's exit code tells which step failed: 1 for reading the parent's value, 2 for
    // writing its own.
    pid_t child = fork_child([] {
        if (read_dword(u"FromParent") != 1) return 1;
        return write_dword(u"FromChild", 2) == ERROR_SUCCESS ? 0 : 2;
    });
    EXPECT_EQ(wait_child(child, kChildBound), 0);
    EXPECT_EQ(read_dword(u"FromChild"), 2u);  // the parent's cached tree was reloaded
    ASSERT_EQ(write_dword(u"FromParent", 3), ERROR_SUCCESS);
    // Checks both directions at once: the parent's new value has arrived, and the parent's write
    // has not dropped the one the first child wrote.
    child = fork_child([] { return read_dword(u"FromParent") == 3 && read_dword(u"FromChild") == 2 ? 0 : 1; });
    EXPECT_EQ(wait_child(child, kChildBound), 0);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoUpdate) {
    // Makes the key before the children start and counts as one value in the sum at the end.
    ASSERT_EQ(write_dword(u"start", 0), ERROR_SUCCESS);
    std::vector<pid_t> children;
    for (int c = 0; c < 2; ++c) {
        children.push_back(fork_child([c] {
            for (DWORD i = 0; i < 40; ++i) {
                // The names differ between the children and between rounds, so each write adds a
                // value. A child that saved an old copy of the tree would remove values the other
                // had added.
                const std::u16string name = quor::win::to_utf16("c" + std::to_string(c) + "_" + std::to_string(i));
                if (write_dword(name.c_str(), i) != ERROR_SUCCESS) return 1;
            }
            return 0;
        }));
    }
    for (pid_t child : children) EXPECT_EQ(wait_child(child, kChildBound), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    // The starting value and two times 40 from the children make 81.
    EXPECT_EQ(values, 81u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, WriterKilledBeforeRenameLeavesThePreviousContent) {
    ASSERT_EQ(write_dword(u"Value", 1), ERROR_SUCCESS);
    // Taken before the fork, as the content that must survive the death of the writer.
    const std::string before = quor::test::read_bytes(quor::win::registry_file());
    quor::test::Signal at_rename;
    pid_t child = fork_child([&] {
        // Set in the child alone, after the fork, so the parent's own writes further down do not
        // stop at it.
        quor::win::registry_testing::set_before_rename_hook([&] {
            at_rename.notify();
            // pause returns whenever a signal handler has run, so the loop keeps the child at this
            // point until it is killed.
            for (;;) ::pause();
        });
        write_dword(u"Value", 2);
        return 1;
    });
    // The kill must come after this, or the child could die before it has reached the rename and
    // the test would prove nothing about that moment.
    ASSERT_TRUE(at_rename.wait(kChildBound));
    ::kill(child, SIGKILL);
    // Shows that the child died from the signal: 128 + 9 = 137. Had it got past the hook, it would
    // have returned 1.
    EXPECT_EQ(wait_child(child, kChildBound), 128 + SIGKILL);

    EXPECT_EQ(quor::test::read_bytes(quor::win::registry_file()), before);
    child = fork_child([] { return read_dword(u"Value") == 1 ? 0 : 1; });  // a fresh process reads the file
    EXPECT_EQ(wait_child(child, kChildBound), 0);
    // The dead writer's lock went with it.
    EXPECT_EQ(write_dword(u"Value", 3), ERROR_SUCCESS);
    // The write goes through and is read back, so the killed writer blocks nobody.
    EXPECT_EQ(read_dword(u"Value"), 3u);
}

// Puts new content in place as a new file, the way any writer replaces it.
void replace_file(const std::string& bytes) {
    // The temporary file lies beside the registry file, so the rename stays within one file system
    // and swaps the content in one step.
    const auto temporary = quor::win::registry_file().string() + ".test";
    quor::test::write_bytes(temporary, bytes);
    std::filesystem::rename(temporary, quor::win::registry_file());
}

TEST_F(RegistryTest, DamagedFileGivesAClearErrorAndStaysUntouched) {
    ASSERT_EQ(write_dword(u"Value", 1), ERROR_SUCCESS);
    const std::string good = quor::test::read_bytes(quor::win::registry_file());
    std::string flipped = good;
    // Changes a single bit in the middle, the smallest damage there can be; it must still be
    // noticed.
    flipped[good.size() / 2] ^= 0x40;
    std::string newer = good;
    // A changed byte at offset 4 is reported with an error of its own, so a file from a newer
    // version is told apart from a broken one.
    newer[4] = 2;
    struct Case {
        const char* what;
        std::string bytes;
        LONG error;
    } cases[] = {
        {"a flipped byte", flipped, ERROR_REGISTRY_CORRUPT},
        {"cut short", good.substr(0, good.size() - 3), ERROR_REGISTRY_CORRUPT},
        {"empty", "", ERROR_REGISTRY_CORRUPT},
        {"another format", "<registry/>", ERROR_REGISTRY_CORRUPT},
        {"a newer version", newer, ERROR_BADDB},
    };
    // Each kind of damage must stop opening, writing and deleting alike, with the same code. The
    // bytes are compared last, after both calls that would have changed the file.
    for (const auto& c : cases) {
        replace_file(c.bytes);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Shared", 0, KEY_READ, &key), c.error) << c.what;
        EXPECT_EQ(write_dword(u"Value", 2), c.error) << c.what;
        EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Shared"), c.error) << c.what;
        EXPECT_EQ(quor::test::read_bytes(quor::win::registry_file()), c.bytes) << c.what;
    }
    // Once the file is repaired, the registry is back.
    replace_file(good);
    EXPECT_EQ(read_dword(u"Value"), 1u);

    // Damage done in place, under a cached tree, is found before a write.
    quor::test::write_bytes(quor::win::registry_file(), flipped);
    // The read above has left a good tree in memory. The write must look at the file again; saving
    // that tree would overwrite the damage unseen.
    EXPECT_EQ(write_dword(u"Value", 2), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(quor::test::read_bytes(quor::win::registry_file()), flipped);
}

// A disk that cannot take the registry: the call fails with the registry's
// code, the file stays as it was, and standard error names the file and the
// cause once.
TEST_F(RegistryTest, AWriteOntoAFullDiskNamesTheFileAndTheCause) {
    ASSERT_EQ(write_dword(u"Value", 1), ERROR_SUCCESS);
    HKEY key = create(HKEY_LOCAL_MACHINE, u"Bulk");
    // 4096 characters and the zero are 8194 bytes of data, about twice the limit of 4096 bytes per
    // file.
    set_text(key, u"Text", std::u16string(4096, u'x'));  // a file larger than the limit below
    RegCloseKey(key);
    const std::string good = quor::test::read_bytes(quor::win::registry_file());
    ::testing::internal::CaptureStderr();
    {
        // Room for what standard error captures, not for the registry.
        quor::win::testing::FileSizeLimit full(4096);
        EXPECT_EQ(write_dword(u"Value", 2), ERROR_CANTWRITE);
        // A second failure in a row, so that the message has a chance to appear twice.
        EXPECT_EQ(write_dword(u"Value", 3), ERROR_CANTWRITE);
    }
    const std::string error = ::testing::internal::GetCapturedStderr();
    // The limit makes the system refuse the write with EFBIG, and that cause is what the message
    // has to name.
    const std::string line = "registry: cannot write " + quor::win::registry_file().string() + ": " +
                             quor::win::io::file_error_text(EFBIG) + "\n";
    EXPECT_NE(error.find(line), std::string::npos) << error;
    // The first and the last place found are the same only if the line occurs once.
    EXPECT_EQ(error.find(line), error.rfind(line)) << "said once\n" << error;
    EXPECT_EQ(quor::test::read_bytes(quor::win::registry_file()), good);
    // The refused values 2 and 3 must not live on in memory either.
    EXPECT_EQ(read_dword(u"Value"), 1u);
}

// The registry names the libraries loaded: one that others may write, or
// that another user owns, is neither read nor replaced, and the refusal
// names the file with its mode or owner.
TEST_F(RegistryTest, AFileOthersMayWriteOrAnotherUserOwnsIsRefused) {
    ASSERT_EQ(write_dword(u"Value", 1), ERROR_SUCCESS);
    const std::string file = quor::win::registry_file().string();
    const std::string good = quor::test::read_bytes(file);
    // Each case gives the file a mode and an owner and names the text that standard error must
    // then contain. In 0620 the group alone may write, which is enough for a refusal.
    struct Case {
        mode_t mode;
        uid_t owner;
        std::string said;
    } cases[] = {
        {0666, ::geteuid(), file + " has mode 0666: others may write it"},
        {0620, ::geteuid(), file + " has mode 0620: others may write it"},
        {0600, ::geteuid() + 1000, file + " is owned by user " + std::to_string(::geteuid() + 1000)},
    };
    for (const auto& c : cases) {
        if (c.owner != ::geteuid() && ::geteuid() != 0) continue;  // only root can give a file away
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        // A group of -1 leaves the group as it is, so only the owner changes.
        ASSERT_EQ(::chown(file.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ::testing::internal::CaptureStderr();
        // This is read_dword's sign for a failed call, here a refused open.
        EXPECT_EQ(read_dword(u"Value"), 0xFFFFFFFFu) << c.said;
        EXPECT_EQ(write_dword(u"Value", 2), ERROR_ACCESS_DENIED) << c.said;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(quor::test::read_bytes(file), good) << c.said;
        // The owner is put back in each round, so the next case, and the last read, start from a
        // file of the test's own user.
        ASSERT_EQ(::chown(file.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    }
    // Back to a mode that only the owner can write; the same content is then accepted again.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(read_dword(u"Value"), 1u);
}

TEST_F(RegistryTest, ABatchIsOneWriteThatOtherThreadsWaitFor) {
    ASSERT_EQ(write_dword(u"Before", 1), ERROR_SUCCESS);
    std::atomic<int> renames = 0;
    // The hook runs before each rename, so it counts how often the file is replaced.
    quor::win::registry_testing::set_before_rename_hook([&] { ++renames; });
    std::atomic<DWORD> seen_by_other = 0;
    std::thread other;
    {
        // From here on the writes of this thread gather in memory until the commit.
        quor::win::RegistryBatch batch;
        for (DWORD i = 0; i < 50; ++i)
            ASSERT_EQ(write_dword(quor::win::to_utf16("n" + std::to_string(i)).c_str(), i), ERROR_SUCCESS);
        {
            // A batch inside a batch: its commit reports success but writes nothing yet, as the
            // count of renames below is still 0.
            quor::win::RegistryBatch nested;
            EXPECT_EQ(write_dword(u"Nested", 7), ERROR_SUCCESS);
            EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Missing"), ERROR_FILE_NOT_FOUND);  // calls answer as usual
            EXPECT_EQ(nested.commit(), ERROR_SUCCESS);
        }
        // The thread that holds the batch already sees its own values.
        EXPECT_EQ(read_dword(u"n49"), 49u);
        // Started while the batch is open, so this read has to wait; without waiting it could see
        // the registry before the commit.
        other = std::thread([&] { seen_by_other = read_dword(u"n49"); });
        EXPECT_EQ(renames, 0);
        EXPECT_EQ(batch.commit(), ERROR_SUCCESS);
    }
    // Joined only after the batch has gone out of scope. A join inside could wait for a thread
    // that is itself waiting for the batch.
    other.join();
    // The hook refers to a local counter, so it is removed before that counter goes away.
    quor::win::registry_testing::set_before_rename_hook({});
    // The 51 writes, 50 in the loop and the nested one, reach the file in one rename.
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(seen_by_other, 49u);  // never a registry half way through the batch
    pid_t child = fork_child([] { 
        return read_dword(u"Before") == 1 && read_dword(u"n49") == 49 && read_dword(u"Nested") == 7 ? 0 : 1;
    });
    EXPECT_EQ(wait_child(child, kChildBound), 0);
}

TEST_F(RegistryTest, ABatchOverADamagedFileFailsEveryCallAndWritesNothing) {
    ASSERT_EQ(write_dword(u"Value", 1), ERROR_SUCCESS);
    replace_file("damaged");
    // The batch begins on a file that is already damaged. Its constructor gives no error, so the
    // calls inside and the commit have to report it.
    quor::win::RegistryBatch batch;
    EXPECT_EQ(write_dword(u"Value", 2), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(read_dword(u"Value"), 0xFFFFFFFFu);
    EXPECT_EQ(batch.commit(), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(batch.commit(), ERROR_REGISTRY_CORRUPT);  // a second commit tells the same
    // Neither the failed write nor the two commits have replaced the damaged content.
    EXPECT_EQ(quor::test::read_bytes(quor::win::registry_file()), "damaged");
}

// ---- CRegKey ----

TEST_F(RegistryTest, RegKeyWrapsTheTypedValues) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"Software\\Quor\\Wrapped"), ERROR_SUCCESS);
    EXPECT_EQ(key.SetStringValue(u"Text", u"hello"), ERROR_SUCCESS);
    EXPECT_EQ(key.SetDWORDValue(u"Number", 42), ERROR_SUCCESS);
    // With the compiler's zero this is 6 units: "a" and "bc" with their zeros and the zero that
    // ends the list.
    EXPECT_EQ(key.SetMultiStringValue(u"List", u"a\0bc\0"), ERROR_SUCCESS);
    const BYTE blob[] = {9, 8, 7};
    EXPECT_EQ(key.SetBinaryValue(u"Blob", blob, sizeof blob), ERROR_SUCCESS);

    char16_t buffer[16];
    ULONG chars = 16;
    EXPECT_EQ(key.QueryStringValue(u"text", buffer, &chars), ERROR_SUCCESS);
    // The wrapper counts characters with the zero, not bytes as the plain calls do: "hello" gives
    // 6.
    EXPECT_EQ(chars, 6u);
    EXPECT_EQ(std::u16string(buffer), u"hello");
    chars = 3;
    EXPECT_EQ(key.QueryStringValue(u"Text", buffer, &chars), ERROR_MORE_DATA);
    // When the room is too small, the count comes back as the room needed, so the caller can try
    // again with it.
    EXPECT_EQ(chars, 6u);
    DWORD number = 0;
    EXPECT_EQ(key.QueryDWORDValue(u"Number", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 42u);
    chars = 16;
    EXPECT_EQ(key.QueryMultiStringValue(u"List", buffer, &chars), ERROR_SUCCESS);
    // Compared by length, since a plain string comparison would end at the zero after "a".
    EXPECT_EQ(std::u16string(buffer, chars), std::u16string(u"a\0bc\0\0", 6));
    BYTE back[8];
    ULONG bytes = sizeof back;
    EXPECT_EQ(key.QueryBinaryValue(u"Blob", back, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, 3u);

    // Another type, and text stored without its terminating zero.
    EXPECT_EQ(key.QueryDWORDValue(u"Text", number), ERROR_INVALID_DATA);
    chars = 16;
    EXPECT_EQ(key.QueryStringValue(u"Number", buffer, &chars), ERROR_INVALID_DATA);
    // Six bytes are just the three letters, so the value is stored without a zero.
    ASSERT_EQ(RegSetValueExW(key, u"Bare", 0, REG_SZ, bytes_of(u"abc"), 6), ERROR_SUCCESS);
    chars = 16;
    EXPECT_EQ(key.QueryStringValue(u"Bare", buffer, &chars), ERROR_SUCCESS);
    // The query supplies the missing zero and counts it: three letters and one make 4.
    EXPECT_EQ(chars, 4u);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(key.DeleteValue(u"Bare"), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryStringValue(u"Bare", buffer, &chars), ERROR_FILE_NOT_FOUND);

    CRegKey sub;
    // The wrapper stands in for a plain handle as the parent key, and the path makes Sub on the
    // way to Deeper.
    ASSERT_EQ(sub.Create(key, u"Sub\\Deeper"), ERROR_SUCCESS);
    sub.Close();
    chars = 16;
    EXPECT_EQ(key.EnumKey(0, buffer, &chars), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buffer), u"Sub");
    // Sub still contains Deeper, so the simple delete refuses it, as RegDeleteKeyW does; the
    // recursive one takes both.
    EXPECT_EQ(key.DeleteSubKey(u"Sub"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.RecurseDeleteKey(u"Sub"), ERROR_SUCCESS);
    chars = 16;
    EXPECT_EQ(key.EnumKey(0, buffer, &chars), ERROR_NO_MORE_ITEMS);

    CRegKey moved(std::move(key));
    // The move leaves the source empty, so the handle has one holder afterwards.
    EXPECT_EQ(static_cast<HKEY>(key), nullptr);
    EXPECT_EQ(moved.Open(HKEY_LOCAL_MACHINE, u"Software\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(static_cast<HKEY>(moved), nullptr);  // a failed Open keeps the key held
}

}  // namespace
