#include "instruments/transport/database/db_copy_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

using namespace std::string_literals;

// A record with a member of each kind a copy must keep exactly.
class Mixed : public DbObject {
public:
    Mixed() : DbObject(DbObjectIdentifier("Application", "Mixed"), false) {
        for (DbDataBase* member : std::initializer_list<DbDataBase*>{&text, &ratio, &level, &names, &on, &offset})
            AddMember(*member);
    }
    void SetDefaults() override {}

    DbData<std::string> text{DbDataIdentifier("Text")};
    DbData<double> ratio{DbDataIdentifier("Ratio")};
    DbData<float> level{DbDataIdentifier("Level")};
    DbData<ListContainer<std::string>> names{DbDataIdentifier("Names")};
    DbData<bool> on{DbDataIdentifier("On")};
    DbData<std::int8_t> offset{DbDataIdentifier("Offset")};
};

std::vector<std::uint8_t> CopyOf(Mixed& record) {
    std::vector<std::uint8_t> buffer(4096);
    DbCopyStream out(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    record.Serialize(out);
    buffer.resize(out.GetSize());
    return buffer;
}

// Values that the module's byte form would cut (a string beyond 511 bytes,
// one with a NUL inside) or a text could round: read back as they were.
TEST(DbCopyStream, ARecordReadsBackExactlyAsItWasWritten) {
    Mixed written;
    const std::string long_text = std::string(600, 'x') + "\0tail"s;
    written.text.SetValue(long_text);
    written.ratio.Set(std::nextafter(1.0 / 3.0, 1.0));
    written.level.Set(-0.1f);
    ListContainer<std::string> names;
    names.GetList() = {"", "a\0b"s, std::string(1000, 'n')};
    written.names.SetValue(names);
    written.on.Set(true);
    written.offset.Set(-128);
    std::vector<std::uint8_t> copy = CopyOf(written);

    Mixed read;
    read.names.SetValue(ListContainer<std::string>({"old", "older", "oldest", "more"}));
    DbCopyStream in(copy.data(), static_cast<std::uint32_t>(copy.size()));
    read.Deserialize(in);
    EXPECT_EQ(in.GetPosition(), copy.size());
    EXPECT_EQ(read.text.GetValue(), long_text);
    EXPECT_EQ(read.ratio.GetValue(), written.ratio.GetValue());
    EXPECT_EQ(read.level.GetValue(), -0.1f);
    EXPECT_EQ(read.names.GetValue().GetList(), names.GetList());
    EXPECT_TRUE(read.on.GetValue());
    EXPECT_EQ(read.offset.GetValue(), -128);
    EXPECT_EQ(CopyOf(read), copy);
}

// A copy cut anywhere fails its read instead of reading past its end.
TEST(DbCopyStream, ACutCopyFailsItsRead) {
    Mixed written;
    written.text.SetValue("some text");
    written.names.SetValue(ListContainer<std::string>({"one", "two"}));
    std::vector<std::uint8_t> copy = CopyOf(written);
    for (std::size_t cut = 0; cut < copy.size(); ++cut) {
        std::vector<std::uint8_t> part(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(cut));
        part.push_back(0);  // a buffer, even for no bytes
        Mixed read;
        DbCopyStream in(part.data(), static_cast<std::uint32_t>(cut));
        EXPECT_THROW(read.Deserialize(in), ExceptionUnexpectedFailure) << cut;
    }
}

}  // namespace
