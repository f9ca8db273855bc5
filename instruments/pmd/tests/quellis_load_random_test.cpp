// Load under random streams: any bytes give an answer, never a crash, and
// only the object's own frame gets past the header.
#include <random>

#include "instruments/pmd/tests/quellis_fixture.h"

namespace Quellis::testing {
namespace {

const std::vector<BYTE> kQuellisHeader = {9, 0, 0, 0, 'C', 'Q', 'u', 'e', 'l', 'l', 'i',
                                          's', 0, 1, 0, 0, 0, 0, 0, 0, 0};

HRESULT LoadBytes(IPersistStreamInit* object, std::vector<BYTE> bytes) {
    CComPtr<IStream> stream;
    EXPECT_EQ(quor::com::create_memory_stream(&stream, std::move(bytes)), S_OK);
    return object->Load(stream);
}

}  // namespace

TEST_F(QuellisTest, RandomStreamsAndChangedHeadersAreRefused) {
    CComPtr<IPersistStreamInit> persist = As<IPersistStreamInit>();
    std::mt19937 random(20031215);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 400; ++round) {
        std::vector<BYTE> bytes(static_cast<std::size_t>(byte(random) % 64));
        for (BYTE& b : bytes) b = static_cast<BYTE>(byte(random));
        const HRESULT loaded = LoadBytes(persist, bytes);
        EXPECT_TRUE(loaded == SelvarTools::CS_E_INVALID_VERSION || loaded == E_POINTER) << std::hex << loaded;
    }
    for (std::size_t at = 0; at < kQuellisHeader.size(); ++at) {
        std::vector<BYTE> bytes = kQuellisHeader;
        bytes[at] ^= 0x5A;
        // The terminating NUL is not compared: past the header, no settings to load.
        EXPECT_EQ(LoadBytes(persist, bytes), at == 12 ? E_POINTER : SelvarTools::CS_E_INVALID_VERSION) << at;
    }
    EXPECT_EQ(LoadBytes(persist, {0x00, 0x28, 0x6B, 0xEE}), SelvarTools::CS_E_INVALID_VERSION);
}

}  // namespace Quellis::testing
