/*
 * Streams a text as one value enclosed in a String tag. Reading mirrors writing step for step, so
 * a change to a key or to the order must be made in both methods.
 */
#include "instruments/transport/database/string_container.h"

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/key_texts.h"

namespace StringKey = KeyText::StringContainer;

DbStream& StringContainer::Serialize(DbStream& stream) const {
    stream.BeginTag(StringKey::String);
    stream.Serialize(StringKey::Value, text_);
    stream.EndTag(StringKey::String);
    return stream;
}

DbStream& StringContainer::Deserialize(DbStream& stream) {
    stream.ReadBeginTag(StringKey::String);
    stream.Deserialize(StringKey::Value, text_);
    stream.ReadEndTag(StringKey::String);
    return stream;
}
