/*
 * Checks the byte frame that a persistent object writes and reads through memory streams, and what
 * a scoped lock does once it has been released by hand. Saved and Loaded wrap Save and Load as
 * functions on byte vectors, so the frame tests can compare or patch raw bytes. The lock test
 * counts calls instead of locking, which makes a surplus Unlock show as a negative number.
 */
#include "instruments/pmd/helpers/auto_lock.h"
#include "instruments/pmd/helpers/tests/helpers_fixture.h"

namespace SelvarTools::testing {
namespace {

// The length word 11 at offset 0, ten letters and their terminating zero at 4, major 1 at 15,
// minor 0 at 19, numbers little-endian: 4 + 11 + 4 + 4 = 23 bytes.
const std::vector<BYTE> kDefaultHeader = {11,  0,   0,   0,   'P', 'E', 'R', 'S', 'I', 'S', 'T', 'E',
                                          'N', 'T', 0,   1,   0,   0,   0,   0,   0,   0,   0};

std::vector<BYTE> Saved(IPersistStreamInit* object) {
    CComPtr<IStream> stream;
    EXPECT_EQ(quor::com::create_memory_stream(&stream), S_OK);
    EXPECT_EQ(object->Save(stream, TRUE), S_OK);
    std::vector<BYTE> bytes;
    EXPECT_EQ(quor::com::stream_bytes(stream, bytes), S_OK);
    return bytes;
}

HRESULT Loaded(IPersistStreamInit* object, std::vector<BYTE> bytes) {
    CComPtr<IStream> stream;
    EXPECT_EQ(quor::com::create_memory_stream(&stream, std::move(bytes)), S_OK);
    return object->Load(stream);
}

struct Counted {
    int locks = 0;
    void Lock() { ++locks; }
    void Unlock() { --locks; }
};

}  // namespace

TEST_F(HelpersTest, TheDefaultFrameIsTwentyThreeBytes) {
    EXPECT_EQ(Saved(owner_), kDefaultHeader);
    ULARGE_INTEGER size{};
    EXPECT_EQ(owner_->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 23u);
    EXPECT_EQ(owner_->GetSizeMax(nullptr), E_POINTER);
    // S_OK means changed: the object still reports itself dirty although Saved passed TRUE for
    // clearing the flag.
    EXPECT_EQ(owner_->IsDirty(), S_OK);
    CLSID clsid{};
    EXPECT_EQ(owner_->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, PointOwner::clsid);
}

TEST_F(HelpersTest, LoadRefusesAnotherFrameAndAcceptsAnOlderMinor) {
    struct Case {
        std::size_t offset;
        BYTE value[4];
        HRESULT result;
    };
    const Case cases[] = {
        {0, {12, 0, 0, 0}, CS_E_INVALID_VERSION},     // length word
        {4, {'Q', 'E', 'R', 'S'}, CS_E_INVALID_VERSION},
        {15, {2, 0, 0, 0}, CS_E_INVALID_VERSION},      // major
        {19, {1, 0, 0, 0}, CS_E_INVALID_VERSION},      // newer minor
        {0, {0, 0x28, 0x6B, 0xEE}, CS_E_INVALID_VERSION},  // 4,000,000,000: refused before allocating
        {19, {0xFF, 0xFF, 0xFF, 0xFF}, S_OK},           // minor -1
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = kDefaultHeader;
        std::copy(std::begin(c.value), std::end(c.value), bytes.begin() + static_cast<long>(c.offset));
        EXPECT_EQ(Loaded(owner_, bytes), c.result) << c.offset;
    }
    // Only the last case loads, and its four 0xFF bytes read as a signed -1, which is below 0 and
    // so counts as older.
    EXPECT_EQ(owner_->loaded_minor(), -1);
    // Two bytes cannot fill even the length word; a short read has to give the version error too.
    EXPECT_EQ(Loaded(owner_, {1, 2}), CS_E_INVALID_VERSION);
}

TEST(AutoLock, UnlockedEarlyItDoesNotLeaveTwice) {
    Counted object;
    {
        CAutoLock<Counted> lock(&object);
        EXPECT_EQ(object.locks, 1);
        // The first call takes the count from 1 to 0; the second call and the destructor must then
        // do nothing, or it would reach -1.
        lock.Unlock();
        lock.Unlock();
        EXPECT_EQ(object.locks, 0);
    }
    EXPECT_EQ(object.locks, 0);
    CAutoLock<Counted> none(nullptr);
}

}  // namespace SelvarTools::testing
