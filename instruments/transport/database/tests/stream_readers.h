/*
 * Turns a script into read calls on one stream: the letter selects the call and its position
 * selects the name, so a given script makes the same calls each time. Steps run in order on the
 * same stream, and each starts where the one before left it. The values read are dropped, since
 * only the stream's behaviour matters here. Everything goes through the base class, so one script
 * can drive binary and text streams.
 */
#pragma once
// Readers driven by a script of one letter per step, as the database's
// objects read messages and texts: for the random tests and the fuzzer.
#include <cstdint>
#include <string>
#include <string_view>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_object_identifier.h"
#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/database/tests/test_container.h"

namespace db_testing {

// Holds each letter that ReadStep has a case for, plus z, which falls to the default branch. A new
// case needs its letter here for scripts drawn from this list to reach it.
inline constexpr std::string_view kReaderSteps = "obBeEtTsdfqQuUhHcCkxz";
inline constexpr std::string_view kNames[] = {"A", "B", "Value", "State", "Item", "Pair"};

// One step of a script over any stream; the name is picked by the step's index.
inline void ReadStep(DbStream& stream, char step, std::size_t index) {
    // Names repeat after six steps: step 7 gets the name at index 1, "B".
    const std::string_view name = kNames[index % std::size(kNames)];
    DbObjectIdentifier id("Owner", std::string(name));
    std::string text;
    double d;
    float f;
    std::uint64_t q;
    std::int64_t Q;
    std::uint32_t u;
    std::int32_t U;
    std::uint16_t h;
    std::int16_t H;
    std::uint8_t c;
    std::int8_t C;
    bool x;
    PairContainer pair;
    switch (step) {
        case 'o': stream.ReadObjectIdentifier(id); break;
        case 'b': stream.ReadBeginObject(id); break;
        case 'B': stream.ReadBeginTag(DbDataIdentifier(std::string(name))); break;
        case 'e': stream.ReadEndObject(id); break;
        case 'E': stream.ReadEndTag(DbDataIdentifier(std::string(name))); break;
        case 't': stream.ReadBeginTag(name); break;
        case 'T': stream.ReadEndTag(name); break;
        case 's': stream.Deserialize(name, text); break;
        case 'd': stream.Deserialize(name, d); break;
        case 'f': stream.Deserialize(name, f); break;
        case 'q': stream.Deserialize(name, q); break;
        case 'Q': stream.Deserialize(name, Q); break;
        case 'u': stream.Deserialize(name, u); break;
        // Unlike the other integer letters, this one reads through DeserializeInfo.
        case 'U': stream.DeserializeInfo(name, U); break;
        case 'h': stream.Deserialize(name, h); break;
        case 'H': stream.Deserialize(name, H); break;
        case 'c': stream.Deserialize(name, c); break;
        case 'C': stream.Deserialize(name, C); break;
        case 'k': stream.Deserialize(name, pair); break;
        case 'x': stream.Deserialize(name, x); break;
        default: {
            // Only a text stream is asked whether it is at its end; for another stream the cast
            // gives null and the step does nothing.
            if (auto* text_stream = dynamic_cast<DbTextStream*>(&stream)) text_stream->IsAtEnd();
            break;
        }
    }
}

// Nothing is caught here, so an exception from a read ends the script and reaches the caller.
inline void ReadScript(DbStream& stream, std::string_view script) {
    for (std::size_t i = 0; i < script.size(); ++i) ReadStep(stream, script[i], i);
}

}  // namespace db_testing
