// libFuzzer program: arbitrary bytes through the lexer and the executive's
// parser, its recipient choice, execution and error queue.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "remote/executive/tests/parser_harness.h"
#include "remote/parser/executive_messages.h"

namespace {

const quor::com::ModuleResources kMessages = quor::remote::ExecutiveMessageResources();
quor::remote::testing::ParserHarness* harness = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string root = (std::filesystem::temp_directory_path() / "quor-fuzz-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) return 1;
    ::setenv("QUOR_ROOT", root.c_str(), 1);
    harness = new quor::remote::testing::ParserHarness(root);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness->Run(data, size);
    return 0;
}
