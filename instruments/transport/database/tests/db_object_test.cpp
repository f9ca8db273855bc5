/*
 * Checks how a database object keeps, writes and finds its members, and how it handles states,
 * owners, events and statistics. The objects here add their members in their constructors, and the
 * object then walks them by name for both the binary and the text form. Owners and observers are
 * registered by pointer and taken off again around the checks, and a recording console turns the
 * statistics dump into lines that can be compared.
 */
#include "instruments/transport/database/db_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/event_container.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/runtime/console.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/observer.h"

namespace {

using db_testing::Written;

// UtcTime is added before Offset, the reverse of their name order, so sorted output cannot come
// from the order of adding.
class ObjectTimeSync : public DbObject {
public:
    explicit ObjectTimeSync(bool local = false) : DbObject(DbObjectIdentifier("Application", "TimeSync"), local) {
        AddMember(utc_time);
        AddMember(offset);
    }
    void SetDefaults() override { utc_time.Set(0); }

    DbData<std::int64_t> utc_time{DbDataIdentifier("UtcTime")};
    DbData<std::uint8_t> offset{DbDataIdentifier("Offset")};
};

class Watcher : public Observer {
public:
    void Update(Subject*, Argument*) override {}
};

// Every line with the flag it was written with.
class RecordingConsole : public CConsole {
public:
    // Only pieces that end a line are kept, with the flush flag in front: text "x" written with
    // flush 0 becomes "0|x".
    void Write(const char* text, BYTE line_end, BYTE flush) override {
        if (line_end == 1) lines.push_back(std::to_string(flush) + "|" + text);
    }
    void Flush() override {}
    std::vector<std::string> lines;
};

TEST(DbObject, MembersInNameOrderInBothForms) {
    ObjectTimeSync object;
    object.utc_time.Set(1700000000);
    object.offset.Set(3);
    object.SetState(ObjectStateReadOnly);
    Written<DbBinaryStream> binary;
    object.Serialize(binary.writer);
    // The first byte is Offset, 3; the other eight are UtcTime, most significant byte first,
    // 1700000000 being 0x6553F100. No state is among the nine bytes, though the object is
    // read-only; the text form below does carry it.
    EXPECT_EQ(db_testing::Hex(binary.writer), "03 00 00 00 00 65 53 F1 00") << "Offset sorts before UtcTime";
    Written<DbTextStream> text;
    object.Serialize(text.writer);
    EXPECT_EQ(db_testing::Text(text.writer),
              "<State>2</State><Offset><State>0</State><Value>3</Value></Offset>"
              "<UtcTime><State>0</State><Value>1700000000</Value></UtcTime>");

    ObjectTimeSync copy;
    DbBinaryStream reader = binary.Reader();
    EXPECT_TRUE(copy.Deserialize(reader));
    EXPECT_EQ(copy.utc_time.GetValue(), 1700000000);
    EXPECT_EQ(copy.offset.GetValue(), 3);
    EXPECT_EQ(copy.GetState(), ObjectStateUnsupported) << "the state never comes from the peer";
    // One count for the binary form and one for the text form; reading into the copy does not
    // touch this object's counters.
    EXPECT_EQ(object.GetStats().Get(DbObjectStats::Serialize), 2u);
}

// A derived record adds a member that sorts between the others and gives
// another one under a name already taken, which replaces it.
class WiderTimeSync : public ObjectTimeSync {
public:
    // The base constructor has already added UtcTime and Offset, so Source has to go in between
    // them and the second Offset meets a taken name.
    WiderTimeSync() {
        AddMember(source);
        AddMember(wider_offset);
    }
    DbData<std::uint8_t> source{DbDataIdentifier("Source")};
    DbData<std::uint16_t> wider_offset{DbDataIdentifier("Offset")};
};

TEST(DbObject, AddedAndReplacedMembersKeepNameOrder) {
    WiderTimeSync object;
    // 0x0102 is 258, which an eight-bit member could not hold, so the text shows which of the two
    // Offset members was written.
    object.wider_offset.Set(0x0102);
    object.source.Set(7);
    object.utc_time.Set(1);
    Written<DbTextStream> text;
    object.Serialize(text.writer);
    EXPECT_EQ(db_testing::Text(text.writer),
              "<State>0</State><Offset><State>0</State><Value>258</Value></Offset>"
              "<Source><State>0</State><Value>7</Value></Source>"
              "<UtcTime><State>0</State><Value>1</Value></UtcTime>");
    EXPECT_EQ(object.FindMember(DbDataIdentifier("Offset")), &object.wider_offset);
    object.SetMembersState(ObjectStateReadOnly);
    EXPECT_EQ(object.offset.GetState(), ObjectStateUnsupported) << "the replaced member is no longer walked";
    EXPECT_EQ(object.wider_offset.GetState(), ObjectStateReadOnly);
}

TEST(DbObject, StatesOfObjectAndMembers) {
    ObjectTimeSync object;
    EXPECT_TRUE(object.SetState(ObjectStateEditable));
    // The result tells whether the state changed, so setting the same one again gives false; the
    // members behave alike.
    EXPECT_FALSE(object.SetState(ObjectStateEditable));
    EXPECT_TRUE(object.SetMembersState(ObjectStateEditable));
    EXPECT_FALSE(object.SetMembersState(ObjectStateEditable));
    EXPECT_EQ(object.offset.GetState(), ObjectStateEditable);
    EXPECT_EQ(object.FindMember(DbDataIdentifier("UtcTime")), &object.utc_time);
    // "Aaa" and "Missing" sort before Offset and "Zulu" after UtcTime, so the search is tried
    // beyond both ends of the names.
    for (const char* missing : {"Missing", "Aaa", "Zulu", ""})
        EXPECT_EQ(object.FindMember(DbDataIdentifier(missing)), nullptr) << missing;
}

TEST(DbObject, OneOwnerAtATime) {
    ObjectTimeSync object;
    DbOwner owner, other;
    object.RegisterOwner(&owner);
    EXPECT_TRUE(object.IsOwner());
    EXPECT_EQ(object.GetVisibility(), 1);
    try {
        // The refused owner must leave the first in place, or the last UnregisterOwner of this
        // object would throw.
        object.RegisterOwner(&other);
        FAIL() << "a second owner was taken";
    } catch (const ExceptionUnexpectedFailure& e) {
        // The \xA7 escape ends at the T, which is no hex digit. A name starting with A to F would
        // be drawn into the escape and need a split literal.
        EXPECT_STREQ(e.what(), "Application\xA7TimeSync::RegisterOwner -> Object is already owned!");
    }
    try {
        object.UnregisterOwner(&other);
        FAIL() << "a wrong owner was let go";
    } catch (const ExceptionUnexpectedFailure& e) {
        EXPECT_STREQ(e.what(), "Application\xA7TimeSync::UnregisterOwner -> Does not have this object as owner!");
    }
    object.UnregisterOwner(&owner);
    EXPECT_FALSE(object.IsOwner());
    EXPECT_EQ(object.GetVisibility(), 0);

    ObjectTimeSync local(true);
    local.RegisterOwner(&owner);
    EXPECT_EQ(local.GetVisibility(), 0) << "a local object keeps no visibility";
}

TEST(DbObject, UserEventsAreRecognised) {
    ObjectTimeSync object, other;
    // A code of 105 marks a user event: GetCode takes off 100 and gives 5, the same as the plain
    // argument, so only IsEvent tells the two apart.
    DbArgument event(105);
    DbArgument plain(5);
    EXPECT_EQ(event.GetCode(), 5);
    EXPECT_TRUE(event.IsEvent());
    EXPECT_FALSE(plain.IsEvent());
    // All of it has to match: the code, the sending object and the event mark. Each call below
    // breaks one of these, the last by having no argument.
    EXPECT_TRUE(object.IsEventNotification(5, &object, &event));
    EXPECT_FALSE(object.IsEventNotification(5, &object, &plain));
    EXPECT_FALSE(object.IsEventNotification(5, &other, &event));
    EXPECT_FALSE(object.IsEventNotification(6, &object, &event));
    EXPECT_FALSE(object.IsEventNotification(5, &object, nullptr));
}

// A coupled configuration takes over its twin's values.
class Rate : public DbCoupledObject {
public:
    explicit Rate(const char* name) : DbCoupledObject(DbObjectIdentifier("Tx", name), true) { AddMember(rate); }
    void SetDefaults() override { rate.Set(0); }
    // The cast is unchecked, so the twin must be a Rate too.
    void SyncFromCoupled(DbCoupledObject& coupled) override { rate.Set(static_cast<Rate&>(coupled).rate.GetValue()); }
    DbData<double> rate{DbDataIdentifier("Rate")};
};

TEST(DbCoupledObject, TakesOverItsTwinsValues) {
    Rate tx("Tx"), rx("Rx");
    tx.rate.Set(2.5);
    rx.SyncFromCoupled(tx);
    EXPECT_EQ(rx.rate.GetValue(), 2.5);
}

TEST(DbObjectStats, DumpPrintsFlagsCountersAndObserverTypes) {
    ObjectTimeSync object;
    DbOwner owner;
    object.RegisterOwner(&owner);
    object.SetState(ObjectStateEditable);
    Watcher a, b, c;
    object.Register(&a, 0x01);
    object.Register(&b, 0x40);
    object.Register(&c, 0x40);
    // Counted by hand, as nothing is sent in this test; it accounts for the single 1 in the dump.
    object.GetStats().Count(DbObjectStats::Send);
    EXPECT_TRUE(object.GetStats().HasActivity());

    RecordingConsole console;
    object.GetStats().Dump(console);
    const std::vector<std::string> expected = {
        "0|Application\xA7TimeSync  Flags: OVA   State: EDITABLE",
        "0|  Update:                     0",
        "0|  Serialize:                  0",
        "0|  DeserializeAndRefresh:      0",
        "0|  Send:                       1",
        "0|  notifyClientOfChanges:      0",
        "1|      Observers    0x1 :1     0x40:2     \n",
    };
    EXPECT_EQ(console.lines, expected);

    object.GetStats().Reset();
    EXPECT_FALSE(object.GetStats().HasActivity());
    object.UnregisterOwner(&owner);
    object.SetAutoUpdate(false);
    object.SetState(9);
    object.Unregister(&a);
    object.Unregister(&b);
    object.Unregister(&c);
    console.lines.clear();
    object.GetStats().Dump(console);
    EXPECT_EQ(console.lines.front(), "0|Application\xA7TimeSync  Flags:    State: ???");
    EXPECT_EQ(console.lines.back(), "1|      Observers    \n");
}

}  // namespace
