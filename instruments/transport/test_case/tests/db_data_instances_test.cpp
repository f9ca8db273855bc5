// Every member type of the database, written in both stream forms and read
// back into a fresh member of the same name.
#include <gtest/gtest.h>

#include <functional>

#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/counter_container.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_test_structure_container.h"
#include "instruments/transport/database/error_container.h"
#include "instruments/transport/database/event_container.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/database/string_container.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/test_case/alarm_summary_layer.h"
#include "instruments/transport/test_case/log_event_container.h"

namespace {

// Writes a member and reads it into a second one that starts from another value, so a reader that
// leaves its target untouched fails wherever value and start differ. Stream is named by the
// caller, T is deduced.
template <class Stream, class T>
bool RoundTrips(const T& value, const T& start) {
    DbData<T> member(DbDataIdentifier("Member"), value);
    // The state is not part of the stream: the writer is editable, yet the member read back must
    // still be unsupported.
    member.SetState(ObjectStateEditable);
    db_testing::Written<Stream> written;
    member.Serialize(written.writer);
    DbData<T> read(DbDataIdentifier("Member"), start);
    Stream reader = written.Reader();
    read.Deserialize(reader);
    return read.GetValue() == value && read.GetState() == ObjectStateUnsupported;
}

// Hides the value's type behind one signature so that all types fit one table. The start defaults
// to an empty T; a case passes its own where reading must replace existing content.
template <class T>
std::function<bool(bool)> Case(T value, T start = T{}) {
    // Captures by copy, since the function is called after the parameters of Case are gone.
    return [=](bool text) {
        return text ? RoundTrips<DbTextStream>(value, start) : RoundTrips<DbBinaryStream>(value, start);
    };
}

AlarmContainer Alarm() {
    AlarmContainer alarm;
    alarm.Set(AlarmStatePresent, AlarmStateAbsent, 77);
    return alarm;
}

DbTestStructureContainer Structure() {
    DbTestStructureContainer structure;
    structure.Add({1, 0xFFFF, 0xFFFF, 5});
    structure.Add({2, 1, 0xFFFF, 9});
    return structure;
}

// Read back over a layer with identifier 3, so 22 has to come from the stream.
AlarmSummaryLayer UsedLayer() {
    AlarmSummaryLayer layer(22);
    layer.SetUsed(true);
    layer.SetCurrent(AlarmStatePresent);
    return layer;
}

LogEventContainer Event(std::uint32_t id) {
    return LogEventContainer(id, 1700000000, 1, "Port1/Sdh", "Los", true, 3, 1e-9, 60);
}

TEST(DbDataInstances, EveryInstanceRoundTripsInBothForms) {
    // Values are picked to break a narrow or careless form: 4000000000 does not fit a signed
    // 32-bit integer, 1 shifted by 40 needs more than 32 bits, and the string holds characters
    // that markup must escape. The list of three is read over a list of four, so old entries must
    // not remain, and an empty string in the middle must keep its place.
    const std::pair<const char*, std::function<bool(bool)>> cases[] = {
        {"unsigned char", Case<std::uint8_t>(200)},
        {"unsigned short", Case<std::uint16_t>(60000)},
        {"unsigned int", Case<std::uint32_t>(4000000000u)},
        {"int", Case<std::int32_t>(-123456)},
        {"double", Case<double>(-1.25e-7)},
        {"unsigned __int64", Case<std::uint64_t>(0xFEDCBA9876543210ull)},
        {"__int64", Case<std::int64_t>(-0x123456789ll)},
        {"bool", Case<bool>(true)},
        {"ErrorContainer", Case<ErrorContainer>(ErrorContainer(12))},
        {"AlarmContainer", Case<AlarmContainer>(Alarm())},
        {"StringContainer", Case<StringContainer>(StringContainer("a <b> & c"))},
        {"EventContainer", Case<EventContainer>(EventContainer(), EventContainer())},
        {"DbTestStructureContainer", Case<DbTestStructureContainer>(Structure())},
        {"CounterContainer", Case<CounterContainer>(CounterContainer(1ull << 40))},
        {"LogEventContainer", Case<LogEventContainer>(Event(4))},
        {"AlarmSummaryLayer", Case<AlarmSummaryLayer>(UsedLayer(), AlarmSummaryLayer(3))},
        {"ListContainer<unsigned short>", Case<ListContainer<std::uint16_t>>({7, 9, 7}, {1, 2, 3, 4})},
        {"ListContainer<unsigned int>", Case<ListContainer<std::uint32_t>>({70000})},
        {"ListContainer<LogEventContainer>", Case<ListContainer<LogEventContainer>>({Event(1), Event(2)})},
        {"ListContainer<std::string>", Case<ListContainer<std::string>>({"one", "", "three"}, {"x"})},
    };
    for (const auto& [name, round_trips] : cases) {
        EXPECT_TRUE(round_trips(false)) << name << " in binary form";
        EXPECT_TRUE(round_trips(true)) << name << " in text form";
    }
}

}  // namespace
