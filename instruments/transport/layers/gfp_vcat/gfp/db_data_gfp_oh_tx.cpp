/*
 * Writes and reads one header field as state, value and user-modified flag. Both readers share
 * Read, whose order must match Serialize.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/db_data_gfp_oh_tx.h"

DbStream& DbDataGfpOhTx::Serialize(DbStream& stream) const {
    stream.BeginTag(GetIdentifier());
    stream.SerializeInfo(KeyText::GfpOverhead::State, static_cast<std::uint8_t>(GetState()));
    stream.Serialize(KeyText::GfpOverhead::Value, GetValue());
    stream.Serialize(KeyText::GfpOverhead::UserModified, static_cast<std::uint8_t>(GetUserModified() ? 1 : 0));
    stream.EndTag(GetIdentifier());
    return stream;
}

DbStream& DbDataGfpOhTx::Deserialize(DbStream& stream) {
    Record record;
    Read(stream, record);
    // The flag decides how the value goes in: a user's value through the base class's SetValue, a
    // configured one by the branch below.
    if (record.user_modified) {
        DbDataValidRangeVariableDefault::SetValue(record.value);
    } else {
        // The default goes first so that the value read from the stream is the one that remains.
        ApplyDefaultValue();
        Set(record.value);
    }
    return stream;
}

// Reads the whole field to keep the stream in step, but leaves this object unchanged.
DbStream& DbDataGfpOhTx::DeserializeAndDiscard(DbStream& stream) {
    Record record;
    return Read(stream, record);
}

DbStream& DbDataGfpOhTx::Read(DbStream& stream, Record& record) const {
    stream.ReadBeginTag(GetIdentifier());
    // The state is written by Serialize but not taken back from the stream.
    stream.SkipInfo(KeyText::GfpOverhead::State);
    stream.Deserialize(KeyText::GfpOverhead::Value, record.value);
    stream.Deserialize(KeyText::GfpOverhead::UserModified, record.user_modified);
    stream.ReadEndTag(GetIdentifier());
    return stream;
}
