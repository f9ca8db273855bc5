/*
 * Writes and reads the total and the last second's count in one fixed order inside a tag.
 */
#include "instruments/transport/database/counter_container.h"

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/key_texts.h"

namespace CounterKey = KeyText::CounterContainer;

DbStream& CounterContainer::Serialize(DbStream& stream) const {
    stream.BeginTag(CounterKey::Container);
    stream.Serialize(CounterKey::Counter, total_);
    stream.Serialize(CounterKey::CountRate, last_second_);
    stream.EndTag(CounterKey::Container);
    return stream;
}

// The copied total is not part of the stream, so reading leaves it as it was, even when the total
// changes.
DbStream& CounterContainer::Deserialize(DbStream& stream) {
    stream.ReadBeginTag(CounterKey::Container);
    stream.Deserialize(CounterKey::Counter, total_);
    stream.Deserialize(CounterKey::CountRate, last_second_);
    stream.ReadEndTag(CounterKey::Container);
    return stream;
}
