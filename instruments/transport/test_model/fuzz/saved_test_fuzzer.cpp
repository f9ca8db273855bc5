// libFuzzer program over the restore of a saved test into the demo
// instrument's tree. An input that begins with '<' is restored as it is;
// any other is an edit of one of the saved tests of every node kind, which
// the program makes at its start: the first byte picks the test, each
// further three bytes overwrite one byte of it (two of place, one of
// value). Every text must be refused with the tree as it was, or restored.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/test_model/tests/every_node_kind.h"
#include "instruments/transport/test_model/tests/tree_fixture.h"

namespace {

class Instrument : public tree_testing::TmTreeTest {
public:
    Instrument() {
        saves = tree_testing::SaveEachKind(Test(), [this](unsigned char state) { SetState(state); });
        if (saves.empty()) std::abort();
        Clear();
    }
    void TestBody() override {}

    void Clear() {
        Test().SetMountState(1);
        SetState(0);
    }
    std::string Edited(const std::uint8_t* data, std::size_t size) const {
        std::string text = saves[data[0] % saves.size()].text;
        for (std::size_t at = 1; at + 3 <= size; at += 3) {
            const std::size_t place = (std::size_t{data[at]} << 8 | data[at + 1]) * text.size() / 65536;
            text[place] = static_cast<char>(data[at + 2]);
        }
        return text;
    }
    void Restore(const std::string& text) {
        const std::vector<std::string> before = Keys();
        try {
            TmSavedTest(Test()).Restore(text);
        } catch (const ExceptionBase&) {
            if (Keys() != before || State() != 0) std::abort();
            return;
        }
        Clear();
        if (Keys().size() != 2) std::abort();
    }

    std::vector<tree_testing::KindSave> saves;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Instrument* instrument = new Instrument;  // lives to the end of the process, tasks included
    if (size == 0) return 0;
    instrument->Restore(data[0] == '<' ? std::string(reinterpret_cast<const char*>(data), size)
                                       : instrument->Edited(data, size));
    return 0;
}
