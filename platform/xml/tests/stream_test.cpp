/*
 * Exercises the path of XML to disk and back: an XmlWriter builds text and saves it plain or
 * gzipped, and an XmlReader loads it under a size limit and hands it out as events. The checksum
 * and gzip functions are first tested alone. Much of the rest concerns failure: a Status must
 * carry a telling message, outputs must come back empty, and a failed save must leave the earlier
 * file as it was. The gzip helpers near the top also supply the damaged and oversized files used
 * by the later tests.
 */
#include "platform/xml/xml_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/xml/crc32.h"
#include "platform/xml/gzip.h"
#include "platform/xml/tests/temp_root.h"

namespace quor::xml {
namespace {

using ::testing::HasSubstr;

TEST(Crc32, MatchesTheStandardCheckValues) {
    struct Case {
        std::string_view bytes;
        std::uint32_t crc;
    } cases[] = {{"", 0}, {"123456789", 0xCBF43926}, {"a", 0xE8B7BE43}, {"The quick brown fox jumps over the lazy dog", 0x414FA339}};
    for (const auto& c : cases) EXPECT_EQ(crc32(c.bytes), c.crc) << c.bytes;
    // The second argument carries on from an earlier checksum, so "1234" followed by "56789" must
    // give the value of "123456789" taken whole.
    EXPECT_EQ(crc32("56789", crc32("1234")), 0xCBF43926u);
}

std::string random_bytes(std::size_t size) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 generator(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

std::string gzip(std::string_view data) {
    std::string packed;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(gzip_compress(data, packed));
    return packed;
}

TEST(Gzip, RoundTripsEmptyTextAndIncompressibleData) {
    for (const std::string& data : {std::string(), std::string("<a>text</a>"), random_bytes(300 * 1024)}) {
        const std::string packed = gzip(data);
        EXPECT_TRUE(is_gzip(packed));
        std::string unpacked;
        // The limit is exactly the data's size, so it must be inclusive; for the empty string even
        // a limit of 0 has to pass.
        ASSERT_TRUE(gzip_decompress(packed, unpacked, data.size()));
        EXPECT_EQ(unpacked, data);
    }
}

TEST(Gzip, ConcatenatedMembersReadAsOneStream) {
    std::string unpacked;
    ASSERT_TRUE(gzip_decompress(gzip("first ") + gzip("second"), unpacked, 100));
    EXPECT_EQ(unpacked, "first second");
}

TEST(Gzip, DamagedInputGivesAClearErrorAndNoOutput) {
    const std::string data = random_bytes(200 * 1024);
    const std::string packed = gzip(data);
    auto flipped = [&](std::size_t at) {
        std::string copy = packed;
        // XOR with a nonzero mask is sure to change the byte, whatever it held.
        copy[at] = static_cast<char>(copy[at] ^ 0x55);
        return copy;
    };
    // The offsets follow the gzip layout: a 10-byte header with the method in byte 2, and an
    // 8-byte trailer holding the CRC and then the length, 4 bytes each. Thus size - 6 falls in the
    // CRC, size - 2 in the length, and cutting 4 bytes removes just the length.
    struct Case {
        const char* what;
        std::string input;
        const char* message;
    } cases[] = {
        {"header only", packed.substr(0, 10), "truncated"},
        {"cut in the middle", packed.substr(0, packed.size() / 2), "truncated"},
        {"trailer missing", packed.substr(0, packed.size() - 4), "truncated"},
        {"checksum wrong", flipped(packed.size() - 6), "corrupt"},
        {"length wrong", flipped(packed.size() - 2), "corrupt"},
        {"method byte wrong", flipped(2), "corrupt"},
        {"not gzip", "<a/>", "not a gzip"},
        {"garbage after the end", packed + "junk", "after the end"},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that the check below tells an output that was cleared from one that
        // was never touched.
        std::string out = "previous";
        Status status = gzip_decompress(c.input, out, data.size());
        EXPECT_FALSE(status) << c.what;
        EXPECT_THAT(status.message(), HasSubstr(c.message)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST(Gzip, InflatingStopsAtTheLimit) {
    const std::string packed = gzip(std::string(8 << 20, '\0'));  // a small file, 8 MiB inflated
    std::string out;
    Status status = gzip_decompress(packed, out, 1 << 20);
    EXPECT_FALSE(status);
    EXPECT_THAT(status.message(), HasSubstr("exceeds the limit"));
    EXPECT_TRUE(out.empty());
    // The same bytes pass once the limit equals the inflated size, so the failure above came from
    // the limit and not from the data.
    EXPECT_TRUE(gzip_decompress(packed, out, 8 << 20));
}

using XmlStreamTest = testing::TempRootTest;

// Events of a reader as text, to compare whole documents at once.
std::vector<std::string> events(XmlReader& reader) {
    std::vector<std::string> seen;
    for (auto event = reader.next(); event != XmlReader::Event::end_of_document; event = reader.next()) {
        switch (event) {
            case XmlReader::Event::start_element: {
                std::string line = "<" + std::string(reader.name());
                // An element without an id yields its bare name, so other attributes do not show
                // up in the events.
                if (auto id = reader.attribute("id")) line += " id=" + std::string(*id);
                seen.push_back(line);
                break;
            }
            case XmlReader::Event::text: seen.push_back("'" + std::string(reader.text()) + "'"); break;
            case XmlReader::Event::end_element: seen.push_back("/" + std::string(reader.name())); break;
            case XmlReader::Event::end_of_document: break;
        }
    }
    // Asking again after the end must give the end again.
    EXPECT_EQ(reader.next(), XmlReader::Event::end_of_document);
    return seen;
}

void write_sample(XmlWriter& writer) {
    // The sample holds what is easily lost on the way: markup characters in an attribute and in
    // text, a text of one space, a two-byte UTF-8 character, and an element with no content.
    writer.start_element("db").attribute("version", "2");
    writer.start_element("rec").attribute("id", "a&\"<b>\"").text("1 < 2 & 3").end_element();
    writer.start_element("rec").attribute("id", "2").text(" ").end_element();
    writer.start_element("rec").attribute("id", "3").text("5 \xC2\xB5s").start_element("empty").end_element();
    // The end_element above closed only "empty"; these two close the third "rec" and then "db".
    writer.end_element().end_element();
}

const std::vector<std::string> kSampleEvents = {
    "<db", "<rec id=a&\"<b>\"", "'1 < 2 & 3'", "/rec", "<rec id=2", "' '", "/rec",
    "<rec id=3", "'5 \xC2\xB5s'", "<empty", "/empty", "/rec", "/db"};

TEST_F(XmlStreamTest, WrittenFilesReadBackPlainAndCompressed) {
    for (Compression compression : {Compression::none, Compression::gzip}) {
        XmlWriter writer;
        write_sample(writer);
        const std::string file = path("data/db.xml");
        ASSERT_TRUE(writer.save(file, compression));
        // Both rounds save under the same name, so only the content can tell the reader whether to
        // inflate.
        EXPECT_EQ(is_gzip(read(file)), compression == Compression::gzip);

        XmlReader reader;
        ASSERT_TRUE(reader.load_file(file));
        EXPECT_EQ(events(reader), kSampleEvents);
        // The events leave the version out, so it is checked through the DOM.
        EXPECT_STREQ(reader.dom().document_element().attribute("version").value(), "2");
    }
}

TEST_F(XmlStreamTest, IndentationBetweenElementsIsNotContent) {
    XmlReader reader;
    ASSERT_TRUE(reader.load("<?xml version=\"1.0\"?>\n<!-- list -->\n<db>\n  <rec id=\"1\"><v> </v></rec>\n</db>\n"));
    // The space inside "v" stays because it is that element's whole content, while the line breaks
    // and indents between elements yield no event, nor do the declaration and the comment.
    EXPECT_EQ(events(reader), (std::vector<std::string>{"<db", "<rec id=1", "<v", "' '", "/v", "/rec", "/db"}));
}

TEST_F(XmlStreamTest, WriterMistakesAreReportedAndWriteNothing) {
    // The NUL case passes its length explicitly, as a plain literal would end at the 'x'. In the
    // UTF-8 case 0xC3 opens a two-byte sequence that '(' cannot complete.
    struct Case {
        const char* what;
        void (*write)(XmlWriter&);
    } cases[] = {
        {"bad element name", [](XmlWriter& w) { w.start_element("1st").end_element(); }},
        {"space in name", [](XmlWriter& w) { w.start_element("a b").end_element(); }},
        {"repeated attribute", [](XmlWriter& w) { w.start_element("a").attribute("x", "1").attribute("x", "2").end_element(); }},
        {"NUL in text", [](XmlWriter& w) { w.start_element("a").text(std::string_view("x\0y", 3)).end_element(); }},
        {"bad UTF-8", [](XmlWriter& w) { w.start_element("a").attribute("x", "\xC3(").end_element(); }},
        {"text outside", [](XmlWriter& w) { w.text("x"); }},
        {"two top elements", [](XmlWriter& w) { w.start_element("a").end_element().start_element("b").end_element(); }},
        {"end without start", [](XmlWriter& w) { w.end_element(); }},
        {"not closed", [](XmlWriter& w) { w.start_element("a").start_element("b").end_element(); }},
        {"nothing written", [](XmlWriter&) {}},
    };
    const std::string file = path("bad.xml");
    for (const auto& c : cases) {
        XmlWriter writer;
        c.write(writer);
        std::string text = "previous";
        // The chained calls report nothing themselves: a mistake made anywhere in the chain has to
        // surface here and again in save.
        EXPECT_FALSE(writer.str(text)) << c.what;
        EXPECT_TRUE(text.empty()) << c.what;
        EXPECT_FALSE(writer.save(file)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
    }
}

TEST_F(XmlStreamTest, IllFormedTextGivesReasonAndLine) {
    struct Case {
        std::string xml;
        int line;
    } cases[] = {
        {"<a><b></a>", 1},
        {"<a>\n<b>\n</c>\n</a>", 3},
        {"<a/>\n<b/>", 2},
        {"text<a/>", 1},
        {"", 1},
        {"<a>\n\xFF</a>", 2},
        {"<a>\x01</a>", 1},
        {"<a x='1'\n", 1},
    };
    for (const auto& c : cases) {
        XmlReader reader;
        Status status = reader.load(c.xml);
        EXPECT_FALSE(status) << c.xml;
        EXPECT_THAT(status.message(), HasSubstr("line " + std::to_string(c.line) + ",")) << c.xml;
        EXPECT_EQ(reader.next(), XmlReader::Event::end_of_document);
    }
}

TEST_F(XmlStreamTest, FilesAreBoundedAndDamageIsReported) {
    const std::string big = path("big.xml"), bomb = path("bomb.xml.gz"), cut = path("cut.xml.gz");
    write(big, "<a>" + std::string(2000, 'x') + "</a>");
    // Over 1 MiB of spaces packs to very little, so the 64 KiB limit must be applied to the
    // inflated size and not only to the file's.
    write(bomb, gzip("<a>" + std::string(1 << 20, ' ') + "</a>"));
    const std::string packed = gzip("<a>" + random_bytes(100) + "</a>");
    // Takes off the 8-byte trailer and the last 2 bytes of the compressed data.
    write(cut, packed.substr(0, packed.size() - 10));
    struct Case {
        std::string file;
        std::size_t limit;
        const char* message;
    } cases[] = {
        {big, 1000, "exceeds the limit"},
        {bomb, 64 * 1024, "exceeds the limit"},
        {cut, 1000, "truncated"},
        {path("missing.xml"), 1000, "No such file"},
        {root_.string() + "/C", 1000, "not a regular file"},
    };
    for (const auto& c : cases) {
        XmlReader reader;
        Status status = reader.load_file(c.file, c.limit);
        EXPECT_FALSE(status) << c.file;
        EXPECT_THAT(status.message(), HasSubstr(c.message)) << c.file;
    }
}

TEST_F(XmlStreamTest, AFailedSaveKeepsTheOldFile) {
    const std::string file = path("keep/db.xml");
    XmlWriter small;
    small.start_element("db").end_element();
    ASSERT_TRUE(small.save(file));
    const std::string before = read(file);

    XmlWriter large;
    large.start_element("db").text(std::string(64 * 1024, 'x')).end_element();
    {
        // The 64 KiB text cannot fit in 4096 bytes, so the save fails partway through writing,
        // with EFBIG as the system's reason.
        testing::FileSizeLimit limit(4096);
        Status status = large.save(file);
        EXPECT_FALSE(status);
        EXPECT_EQ(status.os_error(), EFBIG);
    }
    EXPECT_EQ(read(file), before);
    // One file in the directory means that the failed save left no partial file beside the old
    // one.
    EXPECT_EQ(count_files(std::filesystem::path(file).parent_path()), 1);

    // This writer has already saved once without trouble, so the missing directory is what makes
    // it fail.
    EXPECT_FALSE(small.save(path("x") + "/missing/db.xml"));
}

}  // namespace
}  // namespace quor::xml
