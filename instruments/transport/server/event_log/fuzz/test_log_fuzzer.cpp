// A libFuzzer program over a test log file: the bytes as a main log, read
// by the parser that a mount uses and replayed read-only through the
// correlator as the viewer does. Nothing may be read past the file or kept
// past its whole records.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "instruments/transport/test_case/db_test_log_file.h"
#include "instruments/transport/server/event_log/event_log_view.h"

namespace {

const std::filesystem::path& LogFile() {
    static const std::filesystem::path file = [] {
        std::string root = (std::filesystem::temp_directory_path() / "quor-log-fuzz-XXXXXX").string();
        if (!::mkdtemp(root.data())) abort();
        ::setenv("QUOR_ROOT", root.c_str(), 1);
        return std::filesystem::path(root) / "MainLogPirrowTestid1_C0_L0_U1_S3.log";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& file = LogFile();
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    const DbTestLogFile::Contents contents = DbTestLogFile::Read(file);
    if (contents.kept.size() > size || contents.records.size() > size) abort();
    const event_log_view::Replay replay = event_log_view::ReplayFile(file);
    if (replay.records.size() > contents.records.size()) abort();
    return 0;
}
