#include "instruments/transport/test_model/tm_saved_test.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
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

// The save lists of every application a restore may touch.
std::vector<ApfSubApplication*> TouchedApplications(TmTest& test) {
    ApfSubAppFactory* factory = test.GetRoot()->GetApplication()->GetSubAppFactory();
    std::vector<std::string> names{"ModInv", "ExtTimingRx", "ExtTimingTx", "SdtRx_1", "SdtRx_2", "TestCaseHandler",
                                   "UserPtrn_1"};
    for (const TmConnectorRow* row : {&TmOptic::Row(), &TmBnc::Row(), &TmBantam::Row()})
        for (const char* name : {row->rx_app, row->tx_app, row->rx2_app})
            if (name) names.emplace_back(name);
    std::vector<ApfSubApplication*> apps;
    for (const std::string& name : names)
        if (ApfSubApplication* app = factory->Find(ApfIdentifier(name, 0xFF, 0))) apps.push_back(app);
    // A layer without saved records has nothing to put back.
    for (const std::string& name : TmLayerApplicationNames())
        if (ApfSubApplication* app = factory->Find(ApfIdentifier(name, 0xFF, 0)); app && !app->GetSaveObjects().empty())
            apps.push_back(app);
    return apps;
}

// The largest text of one application's records: the first of 64 KiB times
// a power of four that holds the largest saved test.
constexpr std::size_t kLargestRecords = [] {
    std::size_t size = 64 * 1024;
    while (size < TmSavedTest::kMaxBytes) size *= 4;
    return size;
}();

// What each application's records were, to be put back.
class RecordSnapshot {
public:
    // One buffer serves every application, uninitialised, since the stream
    // ends its own text: each is written once, whatever its size.
    explicit RecordSnapshot(std::vector<ApfSubApplication*> apps) : apps_(std::move(apps)) {
        const std::unique_ptr<char[]> buffer(new char[kLargestRecords]);
        for (ApfSubApplication* app : apps_) {
            DbTextStream stream(buffer.get(), static_cast<std::uint32_t>(kLargestRecords - 1));
            app->SaveDbObjects(stream);
            texts_.emplace_back(buffer.get(), stream.GetSize());
        }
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
    std::vector<ApfSubApplication*> apps_;
    std::vector<std::string> texts_;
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
    CheckChildren(whole->child("Pirrow"));
    return whole;
}

}  // namespace

void TmSavedTest::Check(std::string_view text) { Checked(text); }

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
    RecordSnapshot before(TouchedApplications(test_));
    std::string copy(text);
    copy.push_back('\0');
    DbTextStream stream(copy.data(), static_cast<std::uint32_t>(copy.size()));
    // The checked text holds no NUL, so the stream would read the same document.
    stream.UseParsed(std::move(document));
    try {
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
