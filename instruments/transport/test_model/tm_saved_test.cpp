#include "instruments/transport/test_model/tm_saved_test.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/framework/application/apf_application.h"
#include "instruments/transport/framework/application/apf_sub_app_factory.h"
#include "instruments/transport/framework/exceptions.h"
#include "instruments/transport/framework/trace.h"
#include "instruments/transport/test_model/layers/tm_layer_makers.h"
#include "instruments/transport/test_model/tm_bantam.h"
#include "instruments/transport/test_model/tm_bnc.h"
#include "instruments/transport/test_model/tm_layer_info_converter.h"
#include "instruments/transport/test_model/tm_node_types.h"
#include "instruments/transport/test_model/tm_optic.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_test.h"
#include "platform/win/machine_root.h"
#include "platform/xml/file_io.h"
#include "platform/xml/parse.h"

namespace {

constexpr char kVersion[] = "2.0.0";
constexpr char kClass[] = "TmSavedTest";

[[noreturn]] void Refuse(const char* why) { throw ExceptionUnexpectedFailure(why, kClass, __LINE__); }

bool IsLayerName(std::string_view name) {
    return std::any_of(TmNodeTypes().begin(), TmNodeTypes().end(),
                       [&](const TmNodeTypeRow& row) { return !row.layer.empty() && row.layer == name; });
}

// Each "NumberOfChild" is followed by at least that many elements, each a
// layer whose position reads.
void CheckChildren(const pugi::xml_node& element) {
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        if (std::strcmp(node.name(), "NumberOfChild") == 0) {
            int count = node.text().as_int(-1);
            if (count < 0 || count > 255) Refuse("The saved test gives a wrong number of children");
            for (pugi::xml_node child = node.next_sibling(); count > 0; child = child.next_sibling()) {
                if (!child) Refuse("The saved test gives a wrong number of children");
                if (child.type() != pugi::node_element) continue;
                if (!IsLayerName(child.name())) Refuse("The saved test holds an element that is no layer");
                DbIdentifier identifier(child.name());
                for (pugi::xml_attribute attribute : child.attributes())
                    identifier.AddAttribute(attribute.name(), attribute.value());
                TmLayerInfo info;
                TmLayerInfoConverter::Instance().ToLayerInfo(identifier, info);
                --count;
            }
        }
        CheckChildren(node);
    }
}

// Whether an element lies more than `limit` levels below `top`, walked
// without recursion, stopping at the first that does.
bool DeeperThan(const pugi::xml_node& top, std::size_t limit) {
    std::size_t depth = 1;
    for (pugi::xml_node node = top.first_child(); node;) {
        if (node.type() == pugi::node_element && depth > limit) return true;
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == top) return false;
            --depth;
        }
        node = node.next_sibling();
    }
    return false;
}

void CheckDepth(const pugi::xml_node& top) {
    if (DeeperThan(top, TmSavedTest::kMaxDepth)) Refuse("The saved test is nested deeper than a test tree can be");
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

// The largest text of one application's records: the first of 64 KiB times
// a power of four that holds the largest saved test.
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
class RecordSnapshot {
public:
    explicit RecordSnapshot(TmTest& test) {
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
        texts_.push_back(TextOf(app));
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
            std::string text = texts_[i];
            text.push_back('\0');
            DbTextStream stream(text.data(), static_cast<std::uint32_t>(text.size()));
            apps_[i]->RestoreDbObjects(stream);
            for (DbObject* object : held) object->UnregisterOwner(&holder);
        }
    }

private:
    // In one buffer for all, uninitialised, since the stream ends its own
    // text; it grows by four while an application's records do not fit.
    std::string TextOf(ApfSubApplication& app) {
        for (;;) {
            if (!buffer_) buffer_.reset(new char[size_]);
            try {
                DbTextStream stream(buffer_.get(), static_cast<std::uint32_t>(size_ - 1));
                app.SaveDbObjects(stream);
                return std::string(buffer_.get(), stream.GetSize());
            } catch (const ExceptionUnexpectedFailure&) {
                if (size_ >= kLargestRecords) throw;
            }
            size_ *= 4;
            buffer_.reset();
        }
    }

    std::vector<ApfSubApplication*> apps_;
    std::vector<std::string> texts_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = kFirstRecords;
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

// The text as one whole document, once its version and children were
// checked. The version is read first, from what a lenient reading keeps, so
// that a cut text of the right version is told as cut; a whole document
// keeps as much as that reading would, so it is read once.
std::unique_ptr<pugi::xml_document> Checked(std::string_view text) {
    if (text.size() > TmSavedTest::kMaxBytes) Refuse("The saved test is too large");
    auto whole = std::make_unique<pugi::xml_document>();
    const quor::xml::ParseOutcome outcome =
        quor::xml::parse_document(*whole, text, pugi::parse_default, pugi::encoding_utf8, quor::xml::Shape::document);
    pugi::xml_document lenient;
    if (!outcome.ok)
        quor::xml::parse_document(lenient, text, pugi::parse_default, pugi::encoding_utf8, quor::xml::Shape::fragment);
    const pugi::xml_node first = (outcome.ok ? *whole : lenient).child("Pirrow").first_child();
    if (!first || std::strcmp(first.name(), "Version") != 0 || std::strcmp(first.child_value(), kVersion) != 0)
        Refuse("Unsupported configuration file version");
    if (!outcome.ok) Refuse("The saved test is not one whole document");
    CheckDepth(*whole);
    CheckChildren(whole->child("Pirrow"));
    return whole;
}

}  // namespace

void TmSavedTest::Check(std::string_view text) { Checked(text); }

void TmSavedTest::CheckDepth(std::string_view text) {
    pugi::xml_document document;
    quor::xml::parse_document(document, text, pugi::parse_default, pugi::encoding_utf8, quor::xml::Shape::fragment);
    ::CheckDepth(document);
}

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

void TmSavedTest::Restore(std::string_view text) {
    std::unique_ptr<pugi::xml_document> document = Checked(text);
    DbAccessKey key(test_.TmComponent::GetDbManager());
    if (test_.GetTestState() != 0)
        throw ExceptionNotSupportedError("Cannot restore the test in this test state", kClass, __LINE__);
    RecordSnapshot before(test_);
    std::string copy(text);
    copy.push_back('\0');
    DbTextStream stream(copy.data(), static_cast<std::uint32_t>(copy.size()));
    // The checked text holds no NUL, so the stream would read the same document.
    stream.UseParsed(std::move(document));
    try {
        const WatchedFinds watched(*test_.GetRoot(), before);
        test_.GetRoot()->Restore(stream, 2, false);
    } catch (...) {
        TraceWarning("TmSavedTest::Restore(): the restore failed; the test is put back as it was");
        test_.ClearTree();
        before.PutBack();
        throw;
    }
}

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

void TmSavedTest::RestoreFile(const std::string& path) {
    std::string bytes;
    const quor::xml::Status read = quor::xml::read_file(path, bytes, kMaxBytes);
    if (!read) throw ExceptionRuntimeError(read.message(), kClass, __LINE__);
    Restore(bytes);
}
