#include "instruments/transport/test_case/regular_file.h"

#include <algorithm>

#include "platform/win/file_io.h"

RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::size_t bound) {
    RegularFileRead read;
    quor::win::io::RegularFile opened(file);
    if ((read.error = opened.error()) != 0) return read;
    // The size is a hint only: read to the end, one byte past the bound at most.
    read.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(opened.size(), bound)) + 1);
    std::size_t done = 0;
    for (;;) {
        done += opened.read(read.bytes.data() + done, read.bytes.size() - done);
        if (done < read.bytes.size() || done > bound) break;
        read.bytes.resize(std::min(bound + 1, done * 2 + 1));
    }
    read.error = opened.error();
    read.longer = done > bound;
    read.bytes.resize(read.error ? 0 : std::min(done, bound));
    return read;
}
