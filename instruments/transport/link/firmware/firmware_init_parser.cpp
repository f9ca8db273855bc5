/*
 * Reads the firmware list file into a chain of modules, each with its files and their boards, and
 * picks the files that suit a module's boards. Parse loads the XML and steps through it with a
 * Position, which keeps the current element and the last child found, while ReadFiles adds the
 * nested records. Parse has to succeed before FindModule or SelectFiles can find anything; the
 * parser owns the records, so pointers to them end with the next Parse.
 */
#include "instruments/transport/link/firmware/firmware_init_parser.h"

#include <pugixml.hpp>

#include <string>

#include "instruments/transport/runtime/trace.h"
#include "platform/win/file_io.h"

namespace {

// The reading position: the current element and the element found last
// among its children, which a search of the same level continues after.
class Position {
public:
    explicit Position(pugi::xml_node start) : current_(start) {}

    // Moves into the element named `name`; false, not moving, when there is none.
    bool GoTo(const char* name) {
        const pugi::xml_node found = Find(name);
        if (!found) return false;
        current_ = found;
        last_ = pugi::xml_node();
        return true;
    }
    // The text of the element named `name`, which becomes the last found.
    bool TextOf(const char* name, std::string& text) {
        const pugi::xml_node found = Find(name);
        if (!found) return false;
        last_ = found;
        text = found.child_value();
        return true;
    }
    // Back to the parent, continuing after the element left.
    void Leave() {
        last_ = current_;
        current_ = current_.parent();
    }
    // Each entry named `entry` of the list element `list`, in document order.
    template <class Visit>
    void ForEachEntry(const char* list, const char* entry, Visit visit) {
        if (!GoTo(list)) return;
        for (pugi::xml_node node = current_.child(entry); node; node = node.next_sibling(entry)) {
            Position inside(node);
            visit(inside);
        }
        Leave();
    }

private:
    // Looks behind the last found element first and then from the first child again, so order does
    // not matter: with Version before Title, a search for Version after Title finds nothing
    // further on and wraps round to it.
    pugi::xml_node Find(const char* name) const {
        if (last_) {
            if (const pugi::xml_node next = last_.next_sibling(name)) return next;
        }
        return current_.child(name);
    }

    pugi::xml_node current_;
    pugi::xml_node last_;
};

std::string TextOr(Position& position, const char* name) {
    // A missing element gives an empty text.
    std::string text;
    position.TextOf(name, text);
    return text;
}

void ReadFiles(Position& at, ModuleType& module) {
    at.ForEachEntry("FileList", "File", [&module](Position& in_file) {
        auto file = std::make_unique<FileType>();
        file->SetName(TextOr(in_file, "FileName"));
        in_file.ForEachEntry("BoardList", "Board", [&file](Position& in_board) {
            auto board = std::make_unique<BoardType>();
            board->SetName(TextOr(in_board, "BoardName"));
            // An empty text leaves the range at 0.0 to 0.0, so a carried board of that name at 1.0
            // rules the file out.
            board->SetRevisions(TextOr(in_board, "BoardRev"));
            file->AddChild(std::move(board));
        });
        module.AddChild(std::move(file));
    });
}

}  // namespace

ModuleType* FirmwareInitParser::Parse(const std::string& path) {
    path_ = path;
    file_path_.clear();
    modules_.clear();
    // As the images beside it: a FIFO or a device in its place is refused
    // before anything waits on it.
    quor::win::io::RegularFile file(path);
    std::string bytes(file.error() ? 0 : static_cast<std::size_t>(file.size()), '\0');
    bytes.resize(file.read(bytes.data(), bytes.size()));
    pugi::xml_document document;
    const pugi::xml_parse_result read =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default & ~pugi::parse_pi);
    if (file.error() || read.status == pugi::status_out_of_memory) {
        TraceError("ERROR: Failed to read %s", path.c_str());
        return nullptr;
    }
    Position at(document);
    // Malformed XML or another root element gives null without a trace.
    if (!read || !at.GoTo("Document")) return nullptr;
    TextOr(at, "Title");
    TextOr(at, "Version");
    file_path_ = TextOr(at, "FilePath");
    at.ForEachEntry("ModuleList", "Module", [this](Position& in_module) {
        auto module = std::make_unique<ModuleType>();
        std::string text;
        if (in_module.TextOf("Name", text)) module->SetName(text);
        if (in_module.TextOf("Id", text) && !text.empty()) module->SetId(text);
        ReadFiles(in_module, *module);
        // Chained before the push, while back() is still the previous module.
        if (!modules_.empty()) modules_.back()->AppendSibling(module.get());
        modules_.push_back(std::move(module));
    });
    return modules_.empty() ? nullptr : modules_.front().get();
}

// With a duplicate identifier the first module in the file wins.
ModuleType* FirmwareInitParser::FindModule(std::uint16_t identifier) const {
    for (const auto& module : modules_)
        if (module->GetId() == identifier) return module.get();
    return nullptr;
}

// A file drops out when a carried board it names has a revision outside its range. Boards that it
// names but the module lacks, and carried boards with an empty name or revision, do not count
// against it.
std::vector<std::string> FirmwareInitParser::SelectFiles(std::uint16_t identifier,
                                                         const std::vector<InstalledBoard>& boards) const {
    std::vector<std::string> selected;
    const ModuleType* module = FindModule(identifier);
    if (!module) return selected;
    for (const BaseDataType* file = module->GetChild(nullptr); file; file = module->GetChild(file)) {
        bool fits = true;
        for (const BaseDataType* child = file->GetChild(nullptr); child && fits; child = file->GetChild(child)) {
            // The cast holds because ReadFiles gives a file only BoardType children.
            const auto& board = static_cast<const BoardType&>(*child);
            BoardRevision lowest, highest;
            board.GetRevisionRange(lowest, highest);
            for (const auto& [name, revision_text] : boards) {
                if (name.empty() || name != board.Name() || revision_text.empty()) continue;
                BoardRevision carried;
                // A text that does not begin with a number leaves 0.0, which is passed over as no
                // revision.
                ScanRevision(revision_text, carried);
                if (carried.major == 0 && carried.minor == 0) continue;
                // Ordinals put major before minor: 2.3 is 2 * 256 + 3 = 515, inside a range of 1.0
                // (256) to 2.5 (517).
                if (carried.Ordinal() < lowest.Ordinal() || carried.Ordinal() > highest.Ordinal()) fits = false;
            }
        }
        if (fits) selected.push_back(file->Name());
    }
    return selected;
}
