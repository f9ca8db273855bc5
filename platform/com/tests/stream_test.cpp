/*
 * Tests the memory and file streams through IStream, then the functions that save and load objects
 * by class id. Tests that must hold for both kinds of stream run twice on the same six starting
 * bytes, with a bool parameter choosing the kind; limits, open modes and paths are tested per
 * kind. Small helpers wrap seeking and reading and check the result codes themselves, so a test
 * body mostly states positions and bytes. The file tests work below the fixture's root_, where the
 * folder C stands for drive C:.
 */
#include "platform/com/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>

#include "platform/com/class_factory.h"
#include "platform/com/task_memory.h"
#include "platform/com/tests/registry_root.h"

using namespace quor::com;
using quor::com::testing::RegistryRootTest;

namespace {

LARGE_INTEGER offset(LONGLONG value) {
    LARGE_INTEGER v;
    v.QuadPart = value;
    return v;
}
ULARGE_INTEGER size_of(ULONGLONG value) {
    ULARGE_INTEGER v;
    v.QuadPart = value;
    return v;
}

std::vector<BYTE> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Expects S_OK even when fewer bytes are left than asked for, and cuts the text to what was read;
// at the end of the stream it returns an empty string.
std::string read_text(IStream* stream, ULONG count) {
    std::string text(count, '\0');
    ULONG read = 0;
    EXPECT_EQ(stream->Read(text.data(), count, &read), S_OK);
    text.resize(read);
    return text;
}

// Returns the position the stream reports. The tests of refused seeks rely on it too: a failing
// Seek must still write the unchanged position, or the 0 set here would come back.
ULONGLONG seek(IStream* stream, LONGLONG move, DWORD origin, HRESULT expected = S_OK) {
    ULARGE_INTEGER at{};
    EXPECT_EQ(stream->Seek(offset(move), origin, &at), expected);
    return at.QuadPart;
}

// Gives all the bytes wherever the stream stands, so tests can look at the contents between two
// steps without seeking back afterwards.
std::vector<BYTE> contents(IStream* stream) {
    std::vector<BYTE> bytes;
    EXPECT_EQ(stream_bytes(stream, bytes), S_OK);
    return bytes;
}

// ---- what every stream here does alike ----------------------------------------

class StreamKinds : public RegistryRootTest, public ::testing::WithParamInterface<bool> {
protected:
    // A read-write stream on "abcdef": a memory stream, or a file stream.
    CComPtr<IStream> make() {
        CComPtr<IStream> stream;
        if (GetParam()) {
            EXPECT_EQ(create_file_stream("C:\\data\\stream.bin", STGM_READWRITE | STGM_CREATE, &stream), S_OK);
            if (stream) {
                EXPECT_EQ(stream->Write("abcdef", 6, nullptr), S_OK);
                // Writing left the position at 6. The rewind gives both kinds the same start,
                // since the memory stream is created with its bytes and stands at 0.
                seek(stream, 0, STREAM_SEEK_SET);
            }
        } else {
            EXPECT_EQ(create_memory_stream(&stream, bytes_of("abcdef")), S_OK);
        }
        return stream;
    }
    void SetUp() override {
        RegistryRootTest::SetUp();
        // STGM_CREATE makes a file but not its folder, so the folder for C:\data must exist before
        // make() runs.
        std::filesystem::create_directories(root_ / "C" / "data");
    }
};

TEST_P(StreamKinds, ReadsWritesAndSeeks) {
    CComPtr<IStream> s = make();
    ASSERT_TRUE(s);
    EXPECT_EQ(read_text(s, 4), "abcd");
    EXPECT_EQ(read_text(s, 10), "ef");  // fewer bytes at the end, still S_OK
    EXPECT_EQ(read_text(s, 10), "");
    // Three back from the end of six bytes is 3. The four bytes written there replace "def" and
    // add one, which leaves both size and position at 7.
    EXPECT_EQ(seek(s, -3, STREAM_SEEK_END), 3u);
    ULONG written = 0;
    EXPECT_EQ(s->Write("XYZW", 4, &written), S_OK);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(seek(s, 0, STREAM_SEEK_CUR), 7u);
    EXPECT_EQ(contents(s), bytes_of("abcXYZW"));
    EXPECT_EQ(seek(s, 0, STREAM_SEEK_CUR), 7u) << "stream_bytes keeps the position";
    // Writing past the end leaves zeros in between.
    EXPECT_EQ(seek(s, 9, STREAM_SEEK_SET), 9u);
    // The stream is 7 bytes long and the write lands at 9, so positions 7 and 8 are filled with
    // zeros and the size becomes 10.
    EXPECT_EQ(s->Write("!", 1, nullptr), S_OK);
    EXPECT_EQ(contents(s), (std::vector<BYTE>{'a', 'b', 'c', 'X', 'Y', 'Z', 'W', 0, 0, '!'}));
}

TEST_P(StreamKinds, RefusesBadSeeksAndPointers) {
    CComPtr<IStream> s = make();
    ASSERT_TRUE(s);
    EXPECT_EQ(seek(s, 2, STREAM_SEEK_SET), 2u);
    // 2 - 3 would be -1, before the start of the stream.
    EXPECT_EQ(seek(s, -3, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION), 2u) << "position unchanged";
    // The valid origins are 0 to 2.
    EXPECT_EQ(seek(s, 0, 3, STG_E_INVALIDFUNCTION), 2u);
    // Adding the size to the largest 64-bit offset would overflow, so this has to be refused
    // rather than wrap to a negative position.
    EXPECT_EQ(seek(s, std::numeric_limits<LONGLONG>::max(), STREAM_SEEK_END, STG_E_INVALIDFUNCTION), 2u);
    EXPECT_EQ(seek(s, std::numeric_limits<LONGLONG>::min(), STREAM_SEEK_SET, STG_E_INVALIDFUNCTION), 2u);
    EXPECT_EQ(s->Read(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(s->Write(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(s->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);
    EXPECT_EQ(s->LockRegion(size_of(0), size_of(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->UnlockRegion(size_of(0), size_of(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(s->Revert(), S_OK);
}

TEST_P(StreamKinds, SetSizeStatAndClone) {
    CComPtr<IStream> s = make();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->SetSize(size_of(3)), S_OK);
    EXPECT_EQ(contents(s), bytes_of("abc"));
    // Growing after the cut must give zeros; the old 'd' and 'e' may not reappear.
    EXPECT_EQ(s->SetSize(size_of(5)), S_OK);
    EXPECT_EQ(contents(s), (std::vector<BYTE>{'a', 'b', 'c', 0, 0}));
    STATSTG stat{};
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    // STATFLAG_NONAME leaves the name out, so there is nothing to free here.
    EXPECT_EQ(stat.pwcsName, nullptr);

    // A clone shares the bytes and starts where the original is.
    seek(s, 1, STREAM_SEEK_SET);
    CComPtr<IStream> clone;
    ASSERT_EQ(s->Clone(&clone), S_OK);
    EXPECT_EQ(read_text(clone, 2), "bc");
    EXPECT_EQ(seek(s, 0, STREAM_SEEK_CUR), 1u) << "the original keeps its own position";
    // The clone started at 1 and read two bytes, so the Q lands at 3 and shows up through the
    // original.
    EXPECT_EQ(clone->Write("Q", 1, nullptr), S_OK);
    EXPECT_EQ(contents(s), (std::vector<BYTE>{'a', 'b', 'c', 'Q', 0}));
}

TEST_P(StreamKinds, CopyToAnotherStreamAndToAClone) {
    CComPtr<IStream> s = make();
    ASSERT_TRUE(s);
    CComPtr<IStream> target;
    ASSERT_EQ(create_memory_stream(&target), S_OK);
    ULARGE_INTEGER read{}, written{};
    seek(s, 1, STREAM_SEEK_SET);
    // Asking for more than is left is no error: from position 1 only five bytes remain, and both
    // counts say so.
    ASSERT_EQ(s->CopyTo(target, size_of(100), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 5u);
    EXPECT_EQ(written.QuadPart, 5u);
    EXPECT_EQ(contents(target), bytes_of("bcdef"));
    // Into its own clone: the copy must not wait on the shared bytes' lock.
    CComPtr<IStream> clone;
    ASSERT_EQ(s->Clone(&clone), S_OK);
    // Rewinds only the source. The clone was made when the source stood at 6, after the first
    // copy, so the three bytes copied are appended at the end.
    seek(s, 0, STREAM_SEEK_SET);
    ASSERT_EQ(s->CopyTo(clone, size_of(3), &read, &written), S_OK);
    EXPECT_EQ(contents(s), bytes_of("abcdefabc"));
    EXPECT_EQ(s->CopyTo(nullptr, size_of(1), nullptr, nullptr), STG_E_INVALIDPOINTER);
}

TEST_P(StreamKinds, SharedBetweenThreads) {
    CComPtr<IStream> s = make();
    ASSERT_TRUE(s);
    // Removes the starting "abcdef", whose letters would fail the check on the marks.
    ASSERT_EQ(s->SetSize(size_of(0)), S_OK);
    constexpr int kThreads = 4, kWrites = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CComPtr<IStream> own;
            // Each thread needs a clone because a position belongs to one stream object, while the
            // bytes are shared. A failed ASSERT here leaves only this lambda, not the test.
            ASSERT_EQ(s->Clone(&own), S_OK);
            const char mark = static_cast<char>('A' + t);
            for (int i = 0; i < kWrites; ++i) {
                seek(own, 0, STREAM_SEEK_END);
                own->Write(&mark, 1, nullptr);
            }
        });
    for (auto& t : threads) t.join();
    // Seek-and-write is not one step, so bytes may land on each other; the
    // size stays within what was written and every byte is one of the marks.
    const auto bytes = contents(s);
    EXPECT_LE(bytes.size(), std::size_t{kThreads * kWrites});
    for (BYTE b : bytes) EXPECT_TRUE(b >= 'A' && b < 'A' + kThreads);
}

// Runs each StreamKinds test once per bool and names the runs File and Memory instead of by
// number.
INSTANTIATE_TEST_SUITE_P(MemoryAndFile, StreamKinds, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

// ---- memory streams -------------------------------------------------------------

TEST(MemoryStream, StaysWithinItsBound) {
    CComPtr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    EXPECT_EQ(s->SetSize(size_of(kMemoryStreamMaxBytes + 1)), STG_E_MEDIUMFULL);
    // Seeking to exactly the bound is allowed. It is the write there that fails, and so does a
    // seek one byte further.
    EXPECT_EQ(seek(s, static_cast<LONGLONG>(kMemoryStreamMaxBytes), STREAM_SEEK_SET), kMemoryStreamMaxBytes);
    // Starts at 7 to show that a refused write sets the count to 0.
    ULONG written = 7;
    EXPECT_EQ(s->Write("x", 1, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(seek(s, 1, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION), kMemoryStreamMaxBytes);
    STATSTG stat{};
    ASSERT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    // Neither the refused SetSize nor the refused write may have changed the size.
    EXPECT_EQ(stat.cbSize.QuadPart, 0u);

    CComPtr<IStream> none;
    int global = 0;
    // Only a null handle is accepted; existing memory can't be wrapped in a stream, and the output
    // stays null.
    EXPECT_EQ(CreateStreamOnHGlobal(&global, TRUE, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
}

TEST(MemoryStream, AnswersItsInterfaces) {
    CComPtr<IStream> s;
    ASSERT_EQ(create_memory_stream(&s), S_OK);
    CComQIPtr<ISequentialStream> sequential(s);
    EXPECT_TRUE(sequential);
    // CComQIPtr is left null when the query fails, which is how the missing interface shows.
    CComQIPtr<IPersistStream> persist(s);
    EXPECT_FALSE(persist);
}

// ---- file streams -------------------------------------------------------------

class FileStream : public RegistryRootTest {};

TEST_F(FileStream, OpensAndCreatesAsTheModeSays) {
    std::filesystem::create_directories(root_ / "C" / "logs");
    const std::u16string path = u"C:\\logs\\run.log";
    CComPtr<IStream> s;
    EXPECT_EQ(SHCreateStreamOnFileW(path.c_str(), STGM_READ, &s), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A missing folder is told apart from a missing file, even when the mode would create the
    // file.
    EXPECT_EQ(SHCreateStreamOnFileW(u"C:\\nowhere\\run.log", STGM_WRITE | STGM_CREATE, &s),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    ASSERT_EQ(SHCreateStreamOnFileW(path.c_str(), STGM_WRITE | STGM_CREATE, &s), S_OK);
    EXPECT_EQ(s->Write("first", 5, nullptr), S_OK);
    // The stream is write-only, yet the null buffer is what gets reported, even for a count of
    // zero.
    EXPECT_EQ(s->Read(nullptr, 0, nullptr), STG_E_INVALIDPOINTER);
    // Releasing the stream closes the file before its size is read from the disk.
    s = nullptr;
    EXPECT_EQ(std::filesystem::file_size(root_ / "C" / "logs" / "run.log"), 5u);

    ASSERT_EQ(SHCreateStreamOnFileW(path.c_str(), STGM_READ, &s), S_OK);
    EXPECT_EQ(read_text(s, 10), "first");
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    EXPECT_EQ(s->SetSize(size_of(0)), STG_E_ACCESSDENIED);
    STATSTG stat{};
    ASSERT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    ASSERT_NE(stat.pwcsName, nullptr);
    // The name is the last part of the path only. It is allocated for the caller, hence the
    // CoTaskMemFree below.
    EXPECT_EQ(std::u16string(stat.pwcsName), u"run.log");
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    EXPECT_EQ(stat.grfMode, STGM_READ);
    EXPECT_NE(stat.mtime.dwHighDateTime, 0u);
    CoTaskMemFree(stat.pwcsName);

    // STGM_CREATE empties an existing file.
    ASSERT_EQ(SHCreateStreamOnFileW(path.c_str(), STGM_READWRITE | STGM_CREATE, &s), S_OK);
    EXPECT_EQ(contents(s), std::vector<BYTE>{});
}

TEST_F(FileStream, PathsStayInsideTheMachineRoot) {
    std::filesystem::create_directories(root_ / "C");
    CComPtr<IStream> s;
    // ".." stops at the drive folder, so this names <root>/C/outside.txt.
    ASSERT_EQ(create_file_stream("C:\\..\\..\\outside.txt", STGM_WRITE | STGM_CREATE, &s), S_OK);
    s = nullptr;
    EXPECT_TRUE(std::filesystem::exists(root_ / "C" / "outside.txt"));
    // A device path, a network share and a character not allowed in file names: none of them names
    // a file below a drive folder.
    for (const char* bad : {"\\\\.\\DEVICE", "\\\\server\\share\\x", "C:\\a<b"})
        EXPECT_EQ(create_file_stream(bad, STGM_READ, &s), HRESULT_FROM_WIN32(ERROR_INVALID_NAME)) << bad;
    EXPECT_EQ(create_file_stream("C:\\", STGM_READ, &s), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED))
        << "a folder is no stream";
    // The access part of the mode may be 0, 1 or 2 for read, write or both; 3 is none of them.
    EXPECT_EQ(create_file_stream("C:\\x", 3, &s), E_INVALIDARG);
    // Creating a file needs write access, so the combination is refused before the path matters.
    EXPECT_EQ(create_file_stream("C:\\x", STGM_READ | STGM_CREATE, &s), E_INVALIDARG);
    EXPECT_EQ(SHCreateStreamOnFileW(nullptr, STGM_READ, &s), E_INVALIDARG);
}

// ---- class ids and persistence -----------------------------------------------------

constexpr CLSID kPersistedClass = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"_guid;

// Saves one 32-bit number after the class id.
class Persisted : public ComObject<Persisted, IPersistStream> {
public:
    static constexpr CLSID clsid = kPersistedClass;
    HRESULT GetClassID(CLSID* id) override {
        *id = clsid;
        return S_OK;
    }
    HRESULT IsDirty() override { return dirty ? S_OK : S_FALSE; }
    HRESULT Load(IStream* stream) override {
        ULONG read = 0;
        const HRESULT result = stream->Read(&value, sizeof value, &read);
        // A short read can still be a success, so it is turned into STG_E_READFAULT here. Failures
        // of the stream itself pass through unchanged.
        return FAILED(result) ? result : read == sizeof value ? S_OK : STG_E_READFAULT;
    }
    HRESULT Save(IStream* stream, BOOL clear_dirty) override {
        // The flag is cleared only on request, which lets a test tell whether the caller asked for
        // it.
        if (clear_dirty) dirty = false;
        return stream->Write(&value, sizeof value, nullptr);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        size->QuadPart = sizeof value;
        return S_OK;
    }
    DWORD value = 0;
    bool dirty = true;
};

class Persistence : public RegistryRootTest {};

TEST_F(Persistence, ClassIdIsWrittenFieldByFieldLittleEndian) {
    CComPtr<IStream> s;
    ASSERT_EQ(create_memory_stream(&s), S_OK);
    ASSERT_EQ(WriteClassStm(s, kPersistedClass), S_OK);
    // The first three fields are stored with their low byte first, so 3F2504E0 becomes E0 04 25
    // 3F; the last eight bytes keep their written order.
    const std::vector<BYTE> expected = {0xE0, 0x04, 0x25, 0x3F, 0x89, 0x4F, 0xD3, 0x11,
                                        0x9A, 0x0C, 0x03, 0x05, 0xE8, 0x2C, 0x33, 0x01};
    EXPECT_EQ(contents(s), expected);
    seek(s, 0, STREAM_SEEK_SET);
    CLSID read{};
    ASSERT_EQ(ReadClassStm(s, &read), S_OK);
    EXPECT_EQ(read, kPersistedClass);
    // The first read used up all 16 bytes, so this one finds none. It must also reset the output
    // instead of leaving the earlier class id in it.
    EXPECT_EQ(ReadClassStm(s, &read), STG_E_READFAULT);
    EXPECT_EQ(read, CLSID_NULL);
}

TEST_F(Persistence, SaveThenLoadThroughTheClass) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObject<Persisted>(IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
    DWORD cookie = 0;
    // Loading starts from nothing but the class id in the stream, so a factory must be registered
    // for it first.
    ASSERT_EQ(CoRegisterClassObject(kPersistedClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);

    CComPtr<Persisted> original;
    ASSERT_EQ(Persisted::CreateInstance(&original), S_OK);
    original->value = 0xC0FFEE;
    CComPtr<IStream> s;
    ASSERT_EQ(create_memory_stream(&s), S_OK);
    ASSERT_EQ(OleSaveToStream(original, s), S_OK);
    EXPECT_FALSE(original->dirty) << "saved with clear-dirty";
    // 16 bytes of class id followed by the 4 bytes of the value.
    EXPECT_EQ(contents(s).size(), 20u);

    seek(s, 0, STREAM_SEEK_SET);
    CComPtr<IPersist> loaded;
    ASSERT_EQ(OleLoadFromStream(s, IPersist::iid, reinterpret_cast<void**>(&loaded)), S_OK);
    // The cast goes down step by step, from IPersist to IPersistStream to the class. It is valid
    // because the registered factory makes Persisted objects.
    EXPECT_EQ(static_cast<Persisted*>(static_cast<IPersistStream*>(loaded.p))->value, 0xC0FFEEu);

    EXPECT_EQ(OleSaveToStream(nullptr, s), OLE_E_BLANK);
    // A class that nobody serves.
    CComPtr<IStream> unknown;
    ASSERT_EQ(create_memory_stream(&unknown), S_OK);
    ASSERT_EQ(WriteClassStm(unknown, "{11111111-2222-3333-4444-555555555555}"_guid), S_OK);
    seek(unknown, 0, STREAM_SEEK_SET);
    // loaded still holds the first object at this point; the failed call must leave it null.
    EXPECT_EQ(OleLoadFromStream(unknown, IPersist::iid, reinterpret_cast<void**>(&loaded)), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(loaded, nullptr);
    // Takes the factory out again, so the class does not stay registered for tests that run later
    // in this process.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

}  // namespace
