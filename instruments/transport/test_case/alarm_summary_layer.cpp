/*
 * Moves one layer's alarm record to and from a DbStream, and compares and copies it. Serialize
 * writes the tag and the layer id and leaves the rest to SerializeStates. Deserialize reads the
 * same four values in the same order, so a change on one side needs its match on the other.
 */
#include "instruments/transport/test_case/alarm_summary_layer.h"

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/key_texts.h"

namespace Key = KeyText::AlarmSummaryLayer;

DbStream& AlarmSummaryLayer::Serialize(DbStream& stream) const {
    stream.BeginTag(Key::Layer);
    stream.Serialize(Key::LayerId, static_cast<std::int8_t>(layer_id_));
    SerializeStates(stream);
    stream.EndTag(Key::Layer);
    return stream;
}

DbStream& AlarmSummaryLayer::SerializeStates(DbStream& stream) const {
    stream.Serialize(Key::Current, static_cast<std::int8_t>(current_));
    stream.Serialize(Key::History, static_cast<std::int8_t>(history_));
    stream.Serialize(Key::IsUsed, used_);
    return stream;
}

DbStream& AlarmSummaryLayer::Deserialize(DbStream& stream) {
    auto layer = static_cast<std::int8_t>(layer_id_);
    auto current = static_cast<std::int8_t>(current_);
    auto history = static_cast<std::int8_t>(history_);
    stream.ReadBeginTag(Key::Layer);
    stream.Deserialize(Key::LayerId, layer);
    stream.Deserialize(Key::Current, current);
    stream.Deserialize(Key::History, history);
    stream.Deserialize(Key::IsUsed, used_);
    stream.ReadEndTag(Key::Layer);
    // Signed bytes in the record, kept in their 32-bit fields.
    layer_id_ = layer;
    // Sign-extended: a byte of -1 becomes 0xFFFFFFFF, and the narrowing in SerializeStates makes
    // it -1 again.
    current_ = static_cast<std::uint32_t>(static_cast<std::int32_t>(current));
    history_ = static_cast<std::uint32_t>(static_cast<std::int32_t>(history));
    return stream;
}

// Compares the states too, whereas operator< looks at the layer id alone: two records of layer 5
// can be unequal with neither sorting first.
bool AlarmSummaryLayer::operator==(const AlarmSummaryLayer& other) const {
    return layer_id_ == other.layer_id_ && current_ == other.current_ && history_ == other.history_ &&
           used_ == other.used_;
}

AlarmSummaryLayer& AlarmSummaryLayer::operator=(const AlarmSummaryLayer& other) {
    layer_id_ = other.layer_id_;
    current_ = other.current_;
    history_ = other.history_;
    used_ = other.used_;
    return *this;
}

// Switching on leaves both states as they stand; switching off overwrites the history as well.
void AlarmSummaryLayer::SetUsed(bool used) {
    used_ = used;
    if (!used) SetInactive();
}
