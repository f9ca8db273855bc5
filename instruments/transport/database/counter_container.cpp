#include "instruments/transport/database/counter_container.h"

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/framework/key_texts.h"

namespace Key = KeyText::CounterContainer;

DbStream& CounterContainer::Serialize(DbStream& stream) const {
    stream.BeginTag(Key::Container);
    stream.Serialize(Key::Counter, total_);
    stream.Serialize(Key::CountRate, last_second_);
    stream.EndTag(Key::Container);
    return stream;
}

DbStream& CounterContainer::Deserialize(DbStream& stream) {
    stream.ReadBeginTag(Key::Container);
    stream.Deserialize(Key::Counter, total_);
    stream.Deserialize(Key::CountRate, last_second_);
    stream.ReadEndTag(Key::Container);
    return stream;
}
