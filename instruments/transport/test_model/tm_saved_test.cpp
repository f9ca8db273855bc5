#include "instruments/transport/test_model/tm_saved_test.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include <pugixml.hpp>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_copy_stream.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/test_model/layers/tm_layer_makers.h"
#include "instruments/transport/test_model/tm_bantam.h"
#include "instruments/transport/test_model/tm_bnc.h"
#include "instruments/transport/test_model/tm_layer_info_converter.h"
#include "instruments/transport/test_model/tm_node_types.h"
#include "instruments/transport/test_model/tm_optic.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_test.h"
#include "platform/win/machine_root.h"
#include "platform/xml/element_index.h"
#include "platform/xml/element_scan.h"
#include "platform/xml/file_io.h"
#include "platform/xml/parse.h"

namespace {

constexpr char kVersion[] = "2.0.0";
// Each element's first character data is kept as its value rather than as a
// node of its own: most of a saved test's elements hold a value alone, read
// through the element index, which tells both the same.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;
constexpr char kClass[] = "TmSavedTest";

[[noreturn]] void Refuse(const char* why) { throw ExceptionUnexpectedFailure(why, kClass, __LINE__); }

// Whether an element's name is the layer name of a node type.
bool IsLayerName(std::string_view name) {
    return std::any_of(TmNodeTypes().begin(), TmNodeTypes().end(),
                       [&](const TmNodeTypeRow& row) { return !row.layer.empty() && row.layer == name; });
}

// "NumberOfChild" is followed by at least that many elements, each a layer
// whose position reads.
void CheckCount(const quor::xml::ElementIndex& index, quor::xml::ElementIndex::At at) {
    int count = index[at].Node().text().as_int(-1);
    if (count < 0 || count > 255) Refuse("The saved test gives a wrong number of children");
    for (quor::xml::ElementIndex::At child = index[at].next; count > 0; child = index[child].next, --count) {
        if (child == quor::xml::ElementIndex::kNone) Refuse("The saved test gives a wrong number of children");
        if (!IsLayerName(index[child].name)) Refuse("The saved test holds an element that is no layer");
        // Read from the parsed attributes themselves: a check needs no
        // identifier built of them.
        TmLayerInfo info;
        TmLayerInfoConverter::Instance().ReadPosition(index[child].Node(), info);
    }
}

// The elements of `document`, in one walk without recursion: none lies more
// than kMaxDepth levels below the document and every child count holds.
quor::xml::ElementIndex CheckedElements(const pugi::xml_document& document, std::size_t bytes) {
    quor::xml::ElementIndex index;
    if (!index.Build(document, TmSavedTest::kMaxDepth, quor::xml::ElementIndex::ExpectedFor(bytes)))
        Refuse("The saved test is nested deeper than a test tree can be");
    for (quor::xml::ElementIndex::At at = 1; at < index.size(); ++at)
        if (const std::string_view name(index[at].name, index[at].length); name == "NumberOfChild")
            CheckCount(index, at);
    return index;
}

// The applications that the root and the test node restore themselves.
constexpr const char* kFixedApplications[] = {"ModInv",  "ExtTimingRx",     "ExtTimingTx", "SdtRx_1",
                                              "SdtRx_2", "TestCaseHandler", "UserPtrn_1"};

// Every application a tree of interfaces may hold: the connectors' and
// the layers' with saved records.
std::vector<ApfSubApplication*> TreeApplications(ApfSubAppFactory& factory) {
    std::vector<std::string> names;
    for (const TmConnectorRow* row : {&TmOptic::Row(), &TmBnc::Row(), &TmBantam::Row()})
        for (const char* name : {row->rx_app, row->tx_app, row->rx2_app})
            if (name) names.emplace_back(name);
    std::vector<ApfSubApplication*> apps;
    for (const std::string& name : names)
        if (ApfSubApplication* app = factory.Find(ApfIdentifier(name, 0xFF, 0))) apps.push_back(app);
    // A layer without saved records has nothing to put back.
    for (const std::string& name : TmLayerApplicationNames())
        if (ApfSubApplication* app = factory.Find(ApfIdentifier(name, 0xFF, 0)); app && !app->GetSaveObjects().empty())
            apps.push_back(app);
    return apps;
}

// The largest copy of one application's records: the first of 64 KiB times
// a power of four that holds the largest saved test, whose text of the
// same records is longer than their copy (names and brackets besides).
constexpr std::size_t kFirstRecords = 64 * 1024;
constexpr std::size_t kLargestRecords = [] {
    std::size_t size = kFirstRecords;
    while (size < TmSavedTest::kMaxBytes) size *= 4;
    return size;
}();

// What each application's records were before the restore changed them,
// taken the first time the application is met: the root's and the test's
// own at once (with every application an existing tree may hold), the
// others as the restore's nodes find them, which is before they change
// them. A restore into an empty test so copies only what it will change.
// The copy holds the values alone, cheaper to write than their text and
// read back exactly: whole strings, numbers bit for bit.
class RecordSnapshot {
public:
    // `expected`: at least the bytes the copies will take. Into an empty
    // test the applications met are those the saved text holds, and their
    // copy is shorter than that text.
    RecordSnapshot(TmTest& test, std::size_t expected) : size_(kFirstRecords + expected) {
        // Room for the fixed applications and an interface's at once.
        apps_.reserve(kRoomForApplications);
        ends_.reserve(kRoomForApplications);
        ApfSubAppFactory& factory = *test.GetRoot()->GetApplication()->GetSubAppFactory();
        for (const char* name : kFixedApplications)
            if (ApfSubApplication* app = factory.Find(ApfIdentifier(name, 0xFF, 0))) Take(*app);
        std::list<TmComponent*> interfaces;
        test.GetActiveChildren(interfaces, 2);
        if (!interfaces.empty())
            for (ApfSubApplication* app : TreeApplications(factory)) Take(*app);
    }
    void Take(ApfSubApplication& app) {
        if (std::find(apps_.begin(), apps_.end(), &app) != apps_.end()) return;
        Append(app);
        apps_.push_back(&app);
    }
    // A record that no node owns any more is held while it is put back,
    // so that it may be sent.
    void PutBack() {
        DbOwner holder;
        for (std::size_t i = 0; i < apps_.size(); ++i) {
            std::vector<DbObject*> held;
            for (DbObject* object : apps_[i]->GetSaveObjects())
                if (!object->GetOwner()) {
                    object->RegisterOwner(&holder);
                    held.push_back(object);
                }
            const std::size_t begin = i ? ends_[i - 1] : 0;
            DbCopyStream stream(buffer_.get() + begin, static_cast<std::uint32_t>(ends_[i] - begin));
            apps_[i]->RestoreDbObjects(stream);
            for (DbObject* object : held) object->UnregisterOwner(&holder);
        }
    }

private:
    // Each application's copy follows the one before in one buffer, left
    // uninitialised since a copy is read only up to where it ends. When the
    // records do not fit in what is left, the buffer grows by four, keeping
    // the copies it holds, until an application alone would have
    // kLargestRecords.
    void Append(ApfSubApplication& app) {
        for (;;) {
            if (!buffer_) buffer_.reset(new char[size_]);
            const std::size_t room = size_ - used_;
            try {
                DbCopyStream stream(buffer_.get() + used_, static_cast<std::uint32_t>(room));
                app.SaveDbObjects(stream);
                used_ += stream.GetSize();
                ends_.push_back(used_);
                return;
            } catch (const ExceptionUnexpectedFailure&) {
                if (room >= kLargestRecords) throw;
            }
            Grow();
        }
    }
    void Grow() {
        size_ *= 4;
        std::unique_ptr<char[]> larger(new char[size_]);
        std::memcpy(larger.get(), buffer_.get(), used_);
        buffer_ = std::move(larger);
    }

    static constexpr std::size_t kRoomForApplications = std::size(kFixedApplications) + 9;
    std::vector<ApfSubApplication*> apps_;
    std::vector<std::size_t> ends_;  // where each application's copy ends
    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// Shows the root's finds to the snapshot while it lives.
class WatchedFinds {
public:
    WatchedFinds(TmRoot& root, RecordSnapshot& snapshot) : root_(root) {
        root_.SetApplicationWatch([&snapshot](ApfSubApplication& app) { snapshot.Take(app); });
    }
    ~WatchedFinds() { root_.SetApplicationWatch(nullptr); }
    WatchedFinds(const WatchedFinds&) = delete;
    WatchedFinds& operator=(const WatchedFinds&) = delete;

private:
    TmRoot& root_;
};

// Depth and count, told in the order the text reaches them, before any of
// it is parsed: a hostile text costs no more than its bytes.
void CheckExtent(std::string_view text) {
    const quor::xml::ElementScan scan =
        quor::xml::scan_elements(text, TmSavedTest::kMaxDepth, TmSavedTest::kMaxElements);
    if (scan.outcome == quor::xml::ElementScan::too_deep) Refuse("The saved test is nested deeper than a test tree can be");
    if (scan.outcome == quor::xml::ElementScan::too_many) Refuse("The saved test holds more elements than a test tree can");
}

// Whether a text that is not one whole document begins as a saved test of
// this version does, its first element <Pirrow> holding <Version> first:
// read from the bytes, so that a text cut or broken after it is told as such
// without a parse.
bool BeginsWithVersion(std::string_view text) {
    const auto skip = [&text] {
        for (;;) {
            text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
            const char* close = text.starts_with("<!--") ? "-->" : text.starts_with("<?") ? "?>" : nullptr;
            if (!close) return;
            const std::size_t end = text.find(close);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + std::strlen(close));
        }
    };
    // `<name>` (or with attributes) next; false when something else is.
    const auto open = [&](std::string_view name) {
        skip();
        if (!text.starts_with("<") || !text.substr(1).starts_with(name)) return false;
        text.remove_prefix(1 + name.size());
        const std::size_t end = text.find('>');
        if (end == std::string_view::npos || (!text.empty() && std::strchr(" \t\r\n>", text[0]) == nullptr) ||
            (end > 0 && text[end - 1] == '/'))
            return false;
        text.remove_prefix(end + 1);
        return true;
    };
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return open("Pirrow") && open("Version") && text.starts_with(kVersion) &&
           text.substr(std::strlen(kVersion)).starts_with("<");
}

bool HasVersion(const pugi::xml_document& document) {
    const pugi::xml_node first = document.child("Pirrow").first_child();
    return first && std::strcmp(first.name(), "Version") == 0 && std::strcmp(first.child_value(), kVersion) == 0;
}

// A whole document of the saved test's version, with its elements.
struct CheckedText {
    std::unique_ptr<pugi::xml_document> document;
    quor::xml::ElementIndex elements;
};

// The version and the children of a whole document.
CheckedText CheckedWhole(std::unique_ptr<pugi::xml_document> whole, std::size_t bytes) {
    if (!HasVersion(*whole)) Refuse("Unsupported configuration file version");
    quor::xml::ElementIndex elements = CheckedElements(*whole, bytes);
    return {std::move(whole), std::move(elements)};
}

// The text as one whole document with its elements, once its version and
// children were checked. The version is read first, from what a lenient
// reading keeps, so that a cut text of the right version is told as cut; a
// whole document keeps as much as that reading would, so it is read once.
[[noreturn]] void RefuseBroken(std::string_view text) {
    if (!BeginsWithVersion(text)) Refuse("Unsupported configuration file version");
    Refuse("The saved test is not one whole document");
}

CheckedText Checked(std::string_view text) {
    if (text.size() > TmSavedTest::kMaxBytes) Refuse("The saved test is too large");
    CheckExtent(text);
    auto whole = std::make_unique<pugi::xml_document>();
    if (quor::xml::parse_document(*whole, text, kParseOptions, pugi::encoding_utf8, quor::xml::Shape::document)
            .ok)
        return CheckedWhole(std::move(whole), text.size());
    RefuseBroken(text);
}

// The same, parsed in `bytes` itself; nothing when they are not one whole
// document, which leaves them changed.
std::optional<CheckedText> CheckedInPlace(std::string& bytes) {
    if (bytes.size() > TmSavedTest::kMaxBytes) Refuse("The saved test is too large");
    CheckExtent(bytes);
    auto whole = std::make_unique<pugi::xml_document>();
    if (!quor::xml::parse_document_in_place(*whole, bytes.data(), bytes.size(), kParseOptions)) return {};
    return CheckedWhole(std::move(whole), bytes.size());
}

// The records of a checked text restored into the stopped test. The
// clients' notification thread is woken once, after the key is given back,
// rather than at each step.
void RestoreChecked(TmTest& test, CheckedText checked, std::string_view text) {
    const DbManager::BatchedNotifications batched(*test.TmComponent::GetDbManager());
    DbAccessKey key(test.TmComponent::GetDbManager());
    if (test.GetTestState() != 0)
        throw ExceptionNotSupportedError("Cannot restore the test in this test state", kClass, __LINE__);
    RecordSnapshot before(test, text.size());
    // The stream reads only the parsed document, never its buffer, which a
    // parse in place has changed.
    DbTextStream stream(const_cast<char*>(text.data()), static_cast<std::uint32_t>(text.size()));
    stream.UseParsed(std::move(checked.document), std::move(checked.elements));
    try {
        const WatchedFinds watched(*test.GetRoot(), before);
        test.GetRoot()->Restore(stream, 2, false);
    } catch (...) {
        TraceWarning("TmSavedTest::Restore(): the restore failed; the test is put back as it was");
        test.ClearTree();
        before.PutBack();
        throw;
    }
}

}  // namespace

void TmSavedTest::Check(std::string_view text) { Checked(text); }

void TmSavedTest::CheckDepth(std::string_view text) { CheckExtent(text); }

// The buffer is left uninitialised: the stream ends its own text, and a
// zeroed one would cost the pages of the largest test at every save.
std::string_view TmSavedTest::SaveInto(std::unique_ptr<char[]>& buffer) {
    buffer.reset(new char[kMaxBytes + 1]);
    DbTextStream stream(buffer.get(), static_cast<std::uint32_t>(kMaxBytes + 1));
    {
        DbAccessKey key(test_.TmComponent::GetDbManager());
        test_.GetRoot()->Save(stream, 2, false);
    }
    return {buffer.get(), stream.GetSize()};
}

std::string TmSavedTest::Save() {
    std::unique_ptr<char[]> buffer;
    return std::string(SaveInto(buffer));
}

void TmSavedTest::Restore(std::string_view text) { RestoreChecked(test_, Checked(text), text); }

// The folder is made when it is missing.
void TmSavedTest::SaveFile(const std::string& path) {
    if (const auto mapped = quor::win::map_path(path)) {
        std::error_code ignored;
        std::filesystem::create_directories(mapped->parent_path(), ignored);
    }
    std::unique_ptr<char[]> buffer;
    const quor::xml::Status written = quor::xml::write_file(path, SaveInto(buffer));
    if (!written) throw ExceptionRuntimeError(written.message(), kClass, __LINE__);
}

namespace {

std::string ReadSaved(const std::string& path) {
    std::string bytes;
    const quor::xml::Status read = quor::xml::read_file(path, bytes, TmSavedTest::kMaxBytes);
    if (!read) throw ExceptionRuntimeError(read.message(), kClass, __LINE__);
    return bytes;
}

}  // namespace

// The file is parsed in the bytes read, without a copy. Bytes that are not
// one whole document were changed by that parse, so they are read again
// and told as a broken text is, without a second parse.
void TmSavedTest::RestoreFile(const std::string& path) {
    std::string bytes = ReadSaved(path);
    if (std::optional<CheckedText> checked = CheckedInPlace(bytes))
        return RestoreChecked(test_, std::move(*checked), bytes);
    RefuseBroken(ReadSaved(path));
}
