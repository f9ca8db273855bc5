/*
 * Checks how an ELF image file is read into its loaded sections, how the address extent is taken
 * from them and how the CRC runs over the regions an image's own table names. Most tests build an
 * image in memory, write it through the fixture's Read and judge the result code and the sections.
 * One image serves as the good case, and copies with single fields spoiled must be refused. The
 * last test repeats this with random bytes to show that sizes stay within bounds.
 */
#include "instruments/transport/link/firmware/firmware_image_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "instruments/transport/link/firmware/app_info_table_sector.h"
#include "instruments/transport/link/firmware/image_crc.h"
#include "instruments/transport/link/firmware/tests/image_fixture.h"

namespace {

using image_testing::Bytes;
using image_testing::MakeElf;
using image_testing::Section;

class ImageFile : public ::testing::Test {
protected:
    // The result of ReadSections over `bytes` as a file.
    int Read(const Bytes& bytes, ImageSections* sections = nullptr) {
        // Each call writes the same file again, so a test can read several images in turn, but
        // only the last one is on disk.
        const auto path = folder / "image.elf";
        image_testing::WriteFile(path, bytes);
        FirmwareImageFile file(path.string());
        const int result = file.ReadSections(false);
        if (sections) *sections = file.Sections();
        return result;
    }

    image_testing::TempFolder folder;
};

TEST_F(ImageFile, KeepsLoadedSectionsInFileOrder) {
    const Bytes elf = MakeElf({{"appinfox", 1, 6, 0x100, Bytes(4, 1)},
                               {".bss", 8, 3, 0x200, Bytes(8, 0)},
                               {"appinfo", 12, 2, 0x0, Bytes(256, 2)},
                               {"notes", 1, 0, 0x300, Bytes(4, 3)},
                               {"app", 1, 6, 0x1000, Bytes(16, 4)}});
    ImageSections sections;
    ASSERT_EQ(Read(elf, &sections), 0);
    // Two of the five sections drop out: ".bss" has type 8, which holds no file bytes, and "notes"
    // has flags 0, so it is not loaded. The numbering counts kept sections, so "app", fifth in the
    // file, has sequence 3.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections.front().name, "appinfox");
    EXPECT_EQ(sections.back().sequence, 3u);
    EXPECT_EQ(sections.back().address, 0x1000u);
    const std::vector<std::uint8_t>* appinfo = FindSection(sections);
    ASSERT_NE(appinfo, nullptr);
    EXPECT_EQ(appinfo->size(), 256u) << "the exact name, not a longer one";
    std::uint32_t lowest = 0, size = 0;
    EXPECT_TRUE(GetImageExtent(sections, lowest, size));
    EXPECT_EQ(lowest, 0u);
    // "app" ends highest: 0x1000 + 16 = 0x1010.
    EXPECT_EQ(size, 0x1010u) << "up to the highest section end";

    ImageSections none;
    ASSERT_EQ(Read(MakeElf({{"app", 8, 6, 0, Bytes(4, 0)}, {"appinf", 1, 6, 0, Bytes(4, 0)}}), &none), 0);
    EXPECT_EQ(FindSection(none), nullptr);
    // Flags 0 leave no section at all. The extent still succeeds, with the lowest address at its
    // starting maximum and size 0, so callers must not take that address as real.
    ASSERT_EQ(Read(MakeElf({{"data", 1, 0, 0, Bytes(4, 0)}}), &none), 0);
    EXPECT_TRUE(GetImageExtent(none, lowest, size));
    EXPECT_EQ(lowest, 0xFFFFFFFFu);
    EXPECT_EQ(size, 0u);
}

TEST_F(ImageFile, RefusesFilesThatAreNotWholeImages) {
    const Bytes good = MakeElf({{"app", 1, 6, 0, Bytes(64, 9)}});
    EXPECT_EQ(FirmwareImageFile((folder / "missing.elf").string()).IsOpen(), false);
    EXPECT_EQ(FirmwareImageFile((folder / "missing.elf").string()).ReadSections(false), 1);
    Bytes not_elf = good;
    not_elf[2] = 'X';
    Bytes past_end = good;
    // The offset adds up the ELF header (52), the data of "app" (64), the section names (15) and
    // the empty first section header (40). That reaches the header of "app", whose size field lies
    // 20 bytes in and whose name offset lies at 0.
    image_testing::Put32(past_end, 52 + 64 + 15 + 40 + 20, 0x100000);  // the section size
    Bytes name_outside = good;
    image_testing::Put32(name_outside, 52 + 64 + 15 + 40, 1000);
    Bytes huge_count = good;
    image_testing::Put16(huge_count, 48, 0xFFFF);
    Bytes table_outside = good;
    // So close to 2^32 that a 32-bit sum of table offset and table size would wrap round to a
    // small number.
    image_testing::Put32(table_outside, 32, 0xFFFFFFF0);
    const Bytes cases[] = {not_elf, Bytes(good.begin(), good.end() - 1), Bytes(good.begin(), good.begin() + 51),
                           past_end, name_outside, huge_count, table_outside};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Starts with one entry, so the empty list below must come from the refused read.
        ImageSections sections{{}};
        EXPECT_EQ(Read(cases[i], &sections), 1) << "case " << i;
        EXPECT_TRUE(sections.empty()) << "case " << i;
    }
}

TEST(ImageCrc, OverTheRegionsTheTableNames) {
    Bytes image(64, 0);
    for (std::size_t i = 32; i < 64; ++i) image[i] = static_cast<std::uint8_t>(i);
    // Records start 4 bytes into the table, each a length and then an offset: 8 bytes at 32, 4
    // bytes at 60, then 0xFFFFFFFF as the end.
    image_testing::Put32(image, 4, 8);    // length
    image_testing::Put32(image, 8, 32);   // offset
    image_testing::Put32(image, 12, 4);
    image_testing::Put32(image, 16, 60);
    image_testing::Put32(image, 20, 0xFFFFFFFF);
    std::uint32_t crc = 0;
    EXPECT_TRUE(ComputeImageCrc(image, 0, 64, crc));
    DWORD expected = Crc32Update(Crc32Init(), image.data() + 32, 8);
    EXPECT_EQ(crc, Crc32Final(Crc32Update(expected, image.data() + 60, 4)));

    EXPECT_TRUE(ComputeImageCrc(image, 16, 64, crc)) << "a first record that ends the table";
    EXPECT_EQ(crc, 0u);
    // The first region's 8 bytes fit the budget of 10, but 8 + 4 = 12 does not, so the sum stops
    // after the first.
    EXPECT_FALSE(ComputeImageCrc(image, 0, 10, crc)) << "over the budget";
    EXPECT_EQ(crc, Crc32Final(Crc32Update(Crc32Init(), image.data() + 32, 8))) << "the regions before it";
    // 61 + 4 = 65, one byte past the 64-byte image.
    image_testing::Put32(image, 16, 61);
    EXPECT_FALSE(ComputeImageCrc(image, 0, 64, crc)) << "a region past the image";
    EXPECT_FALSE(ComputeImageCrc(image, 60, 64, crc)) << "a record past the image";
}

TEST_F(ImageFile, RandomBytesAreReadOrRefusedWithinBounds) {
    std::mt19937 random(120);
    std::uniform_int_distribution<int> byte(0, 255);
    const Bytes base = MakeElf({{"appinfo", 1, 6, 0, Bytes(300, 0xFF)}, {"app", 1, 6, 0x400, Bytes(40, 1)}});
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = base;
        // A value of 0 to 255 is scaled to the file's size; even 255 gives 255 * size / 256, which
        // is below size.
        for (int flips = 0; flips < 4; ++flips)
            bytes[static_cast<std::size_t>(byte(random)) * bytes.size() / 256] = static_cast<std::uint8_t>(byte(random));
        ImageSections sections;
        if (Read(bytes, &sections) == 0) {
            for (const ImageSection& section : sections) ASSERT_EQ(section.data.size(), section.size);
        }
        AppInfoTableSector table(bytes.data(), bytes.size());
        ASSERT_LE(table.Length(), bytes.size());
        std::uint32_t crc = 0;
        ComputeImageCrc(bytes, static_cast<std::uint32_t>(byte(random)), 4096, crc);
    }
}

}  // namespace
