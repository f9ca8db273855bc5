// libFuzzer program: arbitrary bytes read by the binary or the text stream.
// The first byte picks the form, the second the length of the reading script
// that follows; the rest is the stream's data, in a buffer of its exact size.
#include <cstdint>
#include <memory>
#include <string>

#include "instruments/transport/database/tests/stream_readers.h"
#include "instruments/transport/runtime/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool text = data[0] & 1;
    const std::size_t script_length = std::min<std::size_t>(data[1] % 32, size - 2);
    std::string script;
    for (std::size_t i = 0; i < script_length; ++i)
        script.push_back(db_testing::kReaderSteps[data[2 + i] % db_testing::kReaderSteps.size()]);
    const std::size_t length = size - 2 - script_length;
    auto bytes = std::make_unique<std::uint8_t[]>(length);
    std::copy(data + 2 + script_length, data + size, bytes.get());
    if (text) {
        DbTextStream stream(bytes.get(), static_cast<std::uint32_t>(length));
        db_testing::ReadScript(stream, script);  // the text form has no error path
    } else {
        DbBinaryStream stream(bytes.get(), static_cast<std::uint32_t>(length));
        try {
            db_testing::ReadScript(stream, script);
        } catch (const ExceptionBase&) {
        }
    }
    return 0;
}
