#include "instruments/transport/database/string_container.h"

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/framework/key_texts.h"

namespace Key = KeyText::StringContainer;

DbStream& StringContainer::Serialize(DbStream& stream) const {
    stream.BeginTag(Key::String);
    stream.Serialize(Key::Value, text_);
    stream.EndTag(Key::String);
    return stream;
}

DbStream& StringContainer::Deserialize(DbStream& stream) {
    stream.ReadBeginTag(Key::String);
    stream.Deserialize(Key::Value, text_);
    stream.ReadEndTag(Key::String);
    return stream;
}
