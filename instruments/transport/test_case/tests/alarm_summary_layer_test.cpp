/*
 * Checks the record of one alarm layer: its starting values, its two stream forms, its state
 * setters and its comparisons. Each stream test writes a filled record, reads it into a default
 * one and compares the two, so the writer and reader must agree on the fields and their order.
 */
#include "instruments/transport/test_case/alarm_summary_layer.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/tests/stream_buffers.h"

namespace {

using db_testing::Written;

AlarmSummaryLayer Layer(std::int32_t id, std::uint32_t current, std::uint32_t history, bool used) {
    // The flag goes first because SetUsed(false) makes both states inactive; called last, it would
    // wipe the states set here.
    AlarmSummaryLayer layer(id);
    layer.SetUsed(used);
    layer.SetCurrent(current);
    layer.SetHistory(history);
    return layer;
}

TEST(AlarmSummaryLayer, Defaults) {
    const AlarmSummaryLayer layer(7);
    EXPECT_EQ(layer.GetLayerId(), 7);
    EXPECT_EQ(layer.GetCurrent(), AlarmStateInactive);
    EXPECT_EQ(layer.GetHistory(), AlarmStateAbsent);
    EXPECT_FALSE(layer.IsUsed());
    EXPECT_EQ(layer.GetBinarySize(), 4u);
}

TEST(AlarmSummaryLayer, RecordInBothForms) {
    const AlarmSummaryLayer layer = Layer(7, AlarmStatePresent, AlarmStateAbsent, true);
    Written<DbBinaryStream> binary;
    layer.Serialize(binary.writer);
    // One byte per field, hence the binary size of 4: identifier 7, current 2 for present, history
    // 1 for absent, and used 1.
    EXPECT_EQ(db_testing::Hex(binary.writer), "07 02 01 01");
    AlarmSummaryLayer read;
    DbBinaryStream reader = binary.Reader();
    read.Deserialize(reader);
    EXPECT_TRUE(read == layer);

    Written<DbTextStream> text;
    layer.Serialize(text.writer);
    EXPECT_EQ(db_testing::Text(text.writer),
              "<Layer><LayerId>7</LayerId><Current>2</Current><History>1</History><IsUsed>1</IsUsed></Layer>");
    AlarmSummaryLayer from_text;
    DbTextStream text_reader = text.Reader();
    from_text.Deserialize(text_reader);
    EXPECT_TRUE(from_text == layer);

    Written<DbTextStream> states;
    // Writes the same fields without the identifier and without the enclosing Layer element.
    layer.SerializeStates(states.writer);
    EXPECT_EQ(db_testing::Text(states.writer), "<Current>2</Current><History>1</History><IsUsed>1</IsUsed>");
}

TEST(AlarmSummaryLayer, StateSetters) {
    AlarmSummaryLayer layer = Layer(23, AlarmStatePresent, AlarmStatePresent, true);
    layer.SetAbsent();
    EXPECT_EQ(layer.GetCurrent(), AlarmStateAbsent);
    EXPECT_EQ(layer.GetHistory(), AlarmStateAbsent);
    EXPECT_TRUE(layer.IsUsed());
    layer.SetInactive();
    EXPECT_EQ(layer.GetHistory(), AlarmStateInactive);
    layer.SetAbsent();
    layer.SetUsed(true);
    EXPECT_EQ(layer.GetCurrent(), AlarmStateAbsent) << "using a layer keeps its states";
    layer.SetUsed(false);
    EXPECT_EQ(layer.GetCurrent(), AlarmStateInactive);
    EXPECT_EQ(layer.GetHistory(), AlarmStateInactive);
}

TEST(AlarmSummaryLayer, EqualityAndOrder) {
    const AlarmSummaryLayer a = Layer(5, 1, 1, true);
    AlarmSummaryLayer b(9);
    b = a;
    EXPECT_TRUE(b == a);
    // Clearing the flag also makes both states inactive, so the records now differ in more than
    // the flag.
    b.SetUsed(false);
    EXPECT_FALSE(b == a);
    EXPECT_TRUE(AlarmSummaryLayer(-1) < AlarmSummaryLayer(1)) << "signed order";
}

}  // namespace
