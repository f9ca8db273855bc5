/*
 * Exercises a store of numbered records in a small board memory, mostly through an in-memory
 * driver that counts accesses out of range. The image starts with two little-endian 32-bit words,
 * the used length and a CRC-32 of the used bytes; the records follow from offset 8. A record is a
 * byte holding its length times four, a byte with its number, then the data. Initialize comes
 * first: it checks the image and formats an invalid one if it can, after which fields can be read
 * and written. The last tests cover the register driver, activation and instance numbering.
 */
#include "instruments/transport/runtime/hal_man_info.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "instruments/transport/runtime/argument.h"
#include "instruments/transport/runtime/hal_man_info_fields.h"

namespace {

using Bytes = std::vector<BYTE>;

// A board memory of its own, as the module link's driver keeps one.
class MemoryDriver : public BaseIODrv<unsigned char> {
public:
    explicit MemoryDriver(Bytes memory) : BaseIODrv(0), memory(std::move(memory)) {}
    // Answers 0 outside the memory and counts the access, so a wrong offset shows up in a test
    // instead of reading beyond the vector.
    unsigned char Read(DWORD offset) override {
        ++reads;
        if (offset >= memory.size()) ++outside;
        return offset < memory.size() ? memory[offset] : 0;
    }
    void Write(DWORD offset, unsigned char value) override {
        if (offset >= memory.size())
            ++outside;
        else
            memory[offset] = value;
    }
    Bytes memory;
    int reads = 0;
    int outside = 0;
};

DWORD crc_of(const BYTE* data, std::size_t size) { return static_cast<DWORD>(crc32(0, data, static_cast<uInt>(size))); }

void put_le32(Bytes& image, std::size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// A 104-byte image holding `records` with a correct header.
Bytes image_with(const Bytes& records, std::size_t size = 104) {
    // size must be at least 8 plus the record bytes, since std::copy does not check the room.
    // Bytes after the records stay 0 and are outside the CRC.
    Bytes image(size, 0);
    std::copy(records.begin(), records.end(), image.begin() + 8);
    put_le32(image, 0, static_cast<DWORD>(records.size()));
    put_le32(image, 4, crc_of(records.data(), records.size()));
    return image;
}

// The device holds `records` under a header of their length and CRC.
void expect_records(const Bytes& device, const Bytes& records) {
    Bytes header(8);
    put_le32(header, 0, static_cast<DWORD>(records.size()));
    put_le32(header, 4, crc_of(records.data(), records.size()));
    EXPECT_EQ(Bytes(device.begin(), device.begin() + 8), header);
    EXPECT_EQ(Bytes(device.begin() + 8, device.begin() + 8 + static_cast<long>(records.size())), records);
}

struct Board {
    explicit Board(Bytes memory)
        : driver(std::move(memory)),
          info(ManInfoInstanceId(), "ManInfo", &driver, static_cast<DWORD>(driver.memory.size())) {}
    // Declared before info, because members are built in this order and info's constructor is
    // given the driver's address and memory size.
    MemoryDriver driver;
    HalManInfo info;
};

// Nine records: a first byte of 0x08 means two data bytes, 0x20 eight, 0x04 one, 0x10 four and
// 0x18 six. With two header bytes per record that makes 25 + 18 = 43 bytes.
const Bytes kFormattedRecords = {
    0x08,
    0x00,
    0x00,
    0x00,  // part number
    0x20,
    0x01,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,  // serial number
    0x04,
    0x02,
    0x00,
    0x04,
    0x03,
    0x00,
    0x04,
    0x04,
    0x00,
    0x04,
    0x05,
    0x00,
    0x04,
    0x06,
    0x00,
    0x10,
    0x07,
    0x00,
    0x00,
    0x00,
    0x00,  // calibration time
    0x18,
    0x08,
    kDefaultMacPrefix[0],
    kDefaultMacPrefix[1],
    kDefaultMacPrefix[2],
    0x0F,
    0xFF,
    0xFF,
};

// All zeros pass as a valid image: the used length is 0 and the CRC-32 of no bytes is 0 too. So
// nothing is formatted, and reads return 1 and leave the caller's value as it was.
TEST(HalManInfo, ABlankMemoryIsValidEmptyAndNotFormatted) {
    Board board(Bytes(104, 0x00));
    EXPECT_EQ(board.info.Initialize(), 0);
    EXPECT_EQ(board.info.IsInvalid(), 0);
    EXPECT_EQ(board.driver.memory, Bytes(104, 0x00));
    std::uint16_t part = 0x1234;
    EXPECT_EQ(board.info.ReadField(ManInfoField::BoardPartNumber(), &part), 1);
    EXPECT_EQ(part, 0x1234);
    SnType serial;
    serial.GetBytes()[0] = 0x77;
    EXPECT_EQ(board.info.ReadFieldObject(ManInfoField::BoardSerialNumber(), serial), 1);
    EXPECT_EQ(serial.GetBytes()[0], 0x77);
}

TEST(HalManInfo, AnErasedMemoryIsFormattedWithTheNineDefaultRecords) {
    // The used length reads as 0xFFFFFFFF, far over the 96 bytes after the header, so the image
    // counts as invalid and gets formatted.
    Board board(Bytes(104, 0xFF));
    EXPECT_EQ(board.info.Initialize(), 0);
    const Bytes& device = board.driver.memory;
    EXPECT_EQ(kFormattedRecords.size(), 0x2Bu);
    expect_records(device, kFormattedRecords);
    EXPECT_EQ(Bytes(device.begin() + 51, device.end()), Bytes(53, 0xFF));  // only records and header are written

    MacType mac;
    ASSERT_EQ(board.info.ReadFieldObject(ManInfoField::MacAddress(), mac), 0);
    EXPECT_EQ(Bytes(mac.GetBytes(), mac.GetBytes() + 6),
              (Bytes{kDefaultMacPrefix[0], kDefaultMacPrefix[1], kDefaultMacPrefix[2], 0x0F, 0xFF, 0xFF}));
    EXPECT_EQ(kDefaultMacPrefix[0] & 0x03, 0x02);  // locally administered, unicast
}

TEST(HalManInfo, RewritesInPlaceRefusesOtherLengthsAndFillsUpExactly) {
    Board board(Bytes(104, 0xFF));
    ASSERT_EQ(board.info.Initialize(), 0);
    const std::uint16_t part = 0xBEEF;
    ASSERT_EQ(board.info.WriteField(ManInfoField::BoardPartNumber(), &part), 0);
    Bytes expected = kFormattedRecords;
    // Offsets 2 and 3 are the data of the first record, after its two header bytes; the value is
    // stored low byte first. expect_records computes the CRC anew, so the write must have updated
    // the header as well.
    expected[2] = 0xEF;
    expected[3] = 0xBE;
    const Bytes& device = board.driver.memory;
    expect_records(device, expected);
    std::uint16_t read = 0;
    ASSERT_EQ(board.info.ReadField(ManInfoField::BoardPartNumber(), &read), 0);
    EXPECT_EQ(read, 0xBEEF);

    const Bytes before = device;
    const BYTE three[3] = {1, 2, 3};
    EXPECT_EQ(board.info.WriteRecord(0, 3, three), 1);
    EXPECT_EQ(device, before);

    // 43 of 96 bytes are used, which leaves 53. A record of 52 needs 54 with its header and is
    // refused; one of 51 fits exactly.
    const Bytes big(52, 0x5A);
    EXPECT_EQ(board.info.WriteRecord(60, 52, big.data()), 1);
    EXPECT_EQ(device, before);
    EXPECT_EQ(board.info.WriteRecord(60, 51, big.data()), 0);
    EXPECT_EQ(device[0], 43 + 53);
    EXPECT_EQ(device[8 + 43], 51 << 2);
    EXPECT_EQ(device[8 + 44], 60);
    EXPECT_EQ(board.info.WriteRecord(61, 0, big.data()), 1);  // not even an empty record fits now
}

TEST(HalManInfo, UsedLengthsThatDoNotFitAreInvalid) {
    // 97 is one too many. The other two would wrap in 32 bits when the 8 header bytes are added,
    // giving 7 and 1, so a check on that sum would let them pass.
    for (DWORD used : {DWORD{97}, DWORD{0xFFFFFFFF}, DWORD{0xFFFFFFF9}}) {
        SCOPED_TRACE(used);
        Bytes image(104, 0);
        put_le32(image, 0, used);
        put_le32(image, 4, crc_of(image.data() + 8, 96));
        Board board(image);
        board.info.ReadImage();  // no image yet: refused
        EXPECT_EQ(board.info.IsInvalid(), 1);
        EXPECT_EQ(board.info.Initialize(), 0);  // and formatted
        EXPECT_EQ(board.driver.memory[0], 0x2B);
    }
    Board full(image_with(Bytes{0x04, 0x02, 0x09}));
    // 96 is the largest used length that fits, so the image is valid once the CRC covers all 96
    // bytes.
    put_le32(full.driver.memory, 0, 96);
    put_le32(full.driver.memory, 4, crc_of(full.driver.memory.data() + 8, 96));
    EXPECT_EQ(full.info.Initialize(), 0);
    EXPECT_EQ(full.info.IsInvalid(), 0);
}

TEST(HalManInfo, TheFirstRecordOfANumberCountsAndLengthsMustMatch) {
    Bytes records = {0x04, 0x02, 0x11, 0x04, 0x02, 0x22};
    // 0x38 is 14 times four: a record of 14 bytes under number 52. Reading it as a DDRSnType is
    // refused, and ddr stays zero.
    Bytes serial14 = {0x38, 52};
    serial14.resize(serial14.size() + 14, 0x33);
    records.insert(records.end(), serial14.begin(), serial14.end());
    Board board(image_with(records));
    ASSERT_EQ(board.info.Initialize(), 0);
    std::uint8_t revision = 0;
    ASSERT_EQ(board.info.ReadField(ManInfoField::BareBoardRevision(), &revision), 0);
    EXPECT_EQ(revision, 0x11);
    DDRSnType ddr;
    EXPECT_EQ(board.info.ReadFieldObject(ManInfoField::KolmDdrSerialNumber(), ddr), 1);
    EXPECT_EQ(ddr.GetBytes()[0], 0);
}

TEST(HalManInfo, ARecordOverSixtyThreeBytesIsRefused) {
    Board board(Bytes(256, 0));
    ASSERT_EQ(board.info.Initialize(), 0);
    // A length of 64 times four is 256 and no longer fits the first header byte, whereas 63 gives
    // 252. The 256-byte memory rules out lack of room as the cause.
    const Bytes data(64, 1);
    EXPECT_EQ(board.info.WriteRecord(9, 64, data.data()), 1);
    EXPECT_EQ(board.info.AppendRecord(9, 64, data.data()), nullptr);
    EXPECT_EQ(board.info.WriteRecord(9, 63, data.data()), 0);
    EXPECT_EQ(board.driver.memory[8], 63 << 2);
}

TEST(HalManInfo, AnImageShorterThanItsHeaderIsInvalid) {
    for (std::size_t size : {0u, 3u, 7u}) {
        SCOPED_TRACE(size);
        Board board(Bytes(size, 0));
        // Fewer than 8 bytes can't hold even the header, so formatting is no way out and
        // Initialize fails.
        EXPECT_EQ(board.info.Initialize(), 1);
        EXPECT_EQ(board.info.IsInvalid(), 1);
        EXPECT_EQ(board.driver.outside, 0);
        std::uint8_t value = 9;
        EXPECT_EQ(board.info.ReadField(ManInfoField::AssemblyRevision(), &value), 1);
        EXPECT_EQ(value, 9);
    }
}

TEST(HalManInfo, TheWalkStopsAtARecordThatReachesPastTheUsedLength) {
    // Used length 4: the second record's header lies inside, its data does not.
    Board board(image_with(Bytes{0x04, 0x02, 0x01, 0x04}));
    ASSERT_EQ(board.info.Initialize(), 0);
    std::uint8_t value = 0;
    EXPECT_EQ(board.info.ReadField(ManInfoField::BareBoardRevision(), &value), 0);
    // The padding byte behind the used length is 0, so a walk that ran past the end would take it
    // for record number 0.
    EXPECT_EQ(board.info.FindRecord(0), nullptr);  // the cut header's number byte
}

TEST(HalManInfo, WithoutADriverInitializeFails) {
    HalManInfo info(ManInfoInstanceId(), "ManInfoFwUpdate", nullptr, 104);
    EXPECT_EQ(info.Initialize(), 1);
    EXPECT_EQ(info.WriteImage(), 1);
}

TEST(HalManInfo, RandomImagesAreReadWithinTheirBounds) {
    std::mt19937 random(24);
    for (int round = 0; round < 2000; ++round) {
        Bytes memory(random() % 120);
        for (BYTE& b : memory) b = static_cast<BYTE>(random());
        if (memory.size() >= 8 && round % 2 == 0) {
            // A plausible header, so that the walk runs over random records.
            const DWORD used = static_cast<DWORD>(random() % (memory.size() - 7));
            // used lies between 0 and the memory size less 8, so it fits the space after the
            // header. Odd rounds keep their random header and exercise the checks instead.
            put_le32(memory, 0, used);
            put_le32(memory, 4, crc_of(memory.data() + 8, used));
        }
        Board board(memory);
        board.info.Initialize();
        std::uint8_t u8 = 0;
        std::uint16_t u16 = 0;
        std::int32_t i32 = 0;
        DDRSnType ddr;
        board.info.ReadField(ManInfoField::KolmDdrAvailable(), &u8);
        board.info.ReadField(ManInfoField::BoardPartNumber(), &u16);
        board.info.ReadField(ManInfoField::CalibrationTime(), &i32);
        board.info.ReadFieldObject(ManInfoField::DalbDdrSerialNumber(), ddr);
        for (int field = 0; field < 256; ++field) board.info.FindRecord(static_cast<BYTE>(field));
        ASSERT_EQ(board.driver.outside, 0) << round;
    }
}

TEST(BaseIODrv, ModifyAndBitsOverARegisteredBlock) {
    unsigned char block[4] = {0xFF, 0x00, 0x0F, 0xAA};
    BaseIODrv<unsigned char>::RegisterBlock(0x1000, block, sizeof block);
    BaseIODrv<unsigned char> driver(0x1000);
    // Bits outside the mask are kept and those inside come from the value: 0xF0 | 0x05 = 0xF5.
    driver.Modify(0, 0x0F, 0xA5);
    EXPECT_EQ(block[0], 0xF5);
    driver.SetBits(1, 0x81);
    EXPECT_EQ(block[1], 0x81);
    driver.ClearBits(2, 0x03);
    EXPECT_EQ(block[2], 0x0C);
    EXPECT_EQ(driver.Read(3), 0xAA);
    // Outside the block: reads 0, writes nothing.
    EXPECT_EQ(driver.Read(4), 0);
    driver.Write(4, 0x55);
    // The base lies one below the block, so offset 0 misses and offset 1 hits its first byte: the
    // lookup goes by base plus offset.
    BaseIODrv<unsigned char> below(0x0FFF);
    EXPECT_EQ(below.Read(0), 0);
    EXPECT_EQ(below.Read(1), 0xF5);
    // The block is a local array, so its registration must end before the test returns.
    BaseIODrv<unsigned char>::UnregisterBlock(0x1000);
    EXPECT_EQ(driver.Read(3), 0);
}

struct StateArgument : Argument, HalStateFlags {};

TEST(HalBase, ActivatesOnAStateWithBothFlagsClear) {
    HalManInfo info(ManInfoInstanceId(), "ManInfo", nullptr, 104);
    EXPECT_FALSE(info.IsActive());
    StateArgument state;
    // One set flag is enough to hold activation back, and a null state doesn't activate either.
    state.stateFlag2 = true;
    info.Update(nullptr, &state);
    EXPECT_FALSE(info.IsActive());
    info.Update(nullptr, nullptr);
    EXPECT_FALSE(info.IsActive());
    state.stateFlag2 = false;
    info.Update(nullptr, &state);
    EXPECT_TRUE(info.IsActive());
    EXPECT_EQ(info.Deactivate(), 0);
    EXPECT_FALSE(info.IsActive());
}

TEST(HalInstanceId, TheManufacturingBlockIsTypeFiftyOneOfTheSecondSeries) {
    const HalInstanceId& id = ManInfoInstanceId();
    EXPECT_EQ(id.GetType(), 51u);
    EXPECT_EQ(id.GetInstance(), 0u);
    EXPECT_GE(id.GetUniqueId(), 1001u);
    EXPECT_LE(id.GetUniqueId(), 1395u);
    const HalInstanceId start(0, 0, HalInstanceId::SeriesStart{1});
    // Takes the number after the previous id, so it has to be made right after the one that
    // restarts the series at 1.
    const HalInstanceId next(0, 1);
    EXPECT_EQ(start.GetUniqueId(), 1u);
    EXPECT_EQ(next.GetUniqueId(), 2u);
}

}  // namespace
