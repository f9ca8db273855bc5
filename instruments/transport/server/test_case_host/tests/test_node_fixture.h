/*
 * Lets the handler run against a test node without a real test tree. A request is checked first,
 * mostly against the test state, and answers 1 with nothing changed when refused; otherwise the
 * node writes Mount or the parameters through the handler and answers 0. Saving, describing and
 * restoring set Mount twice, to the operation at its start and to TestMountOperationEnded after
 * it. The manager holds the node by value, and both are built on a reference to the handler, which
 * must outlive them.
 */
#pragma once
// The test tree's test node as the handler meets it: the sub-application
// "TestManager" with a node that owns the handler's parameters, writes the
// structure's Mount and the parameters as the tree does, refuses by test
// state, saves a "Pirrow" text of version "2.0.0" and posts change events
// when a test asks.
#include <list>
#include <string>
#include <vector>

#include "instruments/transport/database/db_identifier.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/application/apf_sub_application.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/subject.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"
#include "instruments/transport/test_model/tm_event_id.h"
#include "instruments/transport/test_model/tm_test_services.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"

namespace host_testing {

// CreateInstance takes no values, so path_ is public and must be filled before the object is
// handed out.
class FixtureDataPath : public quor::com::ComObject<FixtureDataPath, ITestTreeNodeDataPath> {
public:
    HRESULT get_DataPath(BSTR* path) override {
        // Each char becomes one UTF-16 unit, which is right for ASCII paths. By COM custom the
        // caller frees the returned string.
        const std::u16string text(path_.GetDataPath().begin(), path_.GetDataPath().end());
        *path = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    }
    HRESULT get_Direction(ETestTreeNodeDirection* direction) override {
        *direction = static_cast<ETestTreeNodeDirection>(path_.GetDirection());
        return S_OK;
    }
    TmDataPathType path_;
};

class FixtureTestNode : public TmTestServices, public DbOwner {
public:
    // What Save writes, in the text form.
    static std::string SavedText() {
        // The stream is told of 255 of the 256 bytes, so the last one stays zero; the text must
        // fit in that. Using the same WriteRoot as Save keeps the expected text and the saved one
        // alike.
        std::vector<char> buffer(256, 0);
        DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size() - 1));
        WriteRoot(stream, true);
        return {buffer.data(), stream.GetSize()};
    }

    explicit FixtureTestNode(TestCaseHandlerHost& handler) : handler_(handler) {}

    // What ConfigureTestApplication does for the handler.
    void Attach() { handler_.GetTchAppParam()->RegisterOwner(this); }
    // Does nothing when the parameters are gone or belong to another owner, so it may be called
    // twice or without Attach().
    void Detach() {
        if (handler_.GetTchAppParam() && handler_.GetTchAppParam()->GetOwner() == this)
            handler_.GetTchAppParam()->UnregisterOwner(this);
    }
    void Post(std::int32_t kind, std::vector<TmDataPathType> paths, std::int32_t layer) {
        // The event lives only until Post() returns, so an observer must not keep the pointer it
        // is given.
        TmEventId event(kind, std::move(paths), layer);
        subject_.Notify(&event, 0x40);
    }

    int HandleTestRequest(int request) override {
        DbTestStructure& structure = *handler_.GetStructure();
        DbTchAppParam& parameters = *handler_.GetTchAppParam();
        switch (request) {
            case RequestMount:
                // Mounting depends on the parameters and not on the test state. Once mounted, the
                // test mode is locked until a clear or a configure unlocks it.
                if (!parameters.GetMountable()) return 1;
                structure.SetMount(TestMountMounted);
                parameters.SetTestModeModifiable(false);
                return 0;
            case RequestClear:
                if (!StateIn({TestStateMonitoringStopped, TestStateNotMounted, TestStateTestTree,
                              TestStateLoadingFromFile}))
                    return 1;
                structure.SetMount(TestMountCleared);
                parameters.SetTestModeModifiable(true);
                // mode_ and the parameter are changed together, so that GetNodeType() and the
                // parameters agree; a clear returns to the coupled mode, whereas a configure keeps
                // the mode.
                mode_ = TestModeCoupled;
                parameters.SetTestMode(mode_);
                return 0;
            case RequestConfigure:
                if (!StateIn({TestStateMonitoringStopped, TestStateNotMounted})) return 1;
                structure.SetMount(TestMountConfiguring);
                parameters.SetTestModeModifiable(true);
                return 0;
            default: return 1;
        }
    }
    int SetTestMode(int mode) override {
        const bool known = mode == TestModeCoupled || mode == TestModeThroughMode || (dual_rx && mode == TestModeDualRx);
        // MonitoringStopped is not in the list, so the mode is refused there even after a
        // configure has made the parameter modifiable.
        if (!known || !StateIn({TestStateNotMounted, TestStateTestTree, TestStateLoadingFromFile})) return 1;
        mode_ = mode;
        handler_.GetTchAppParam()->SetTestMode(static_cast<unsigned char>(mode));
        return 0;
    }
    // Offers the same modes that SetTestMode accepts. They are appended, so what the list held
    // before stays.
    int GetAvailableTestModes(std::list<LONG>& modes) override {
        modes.push_back(TestModeCoupled);
        modes.push_back(TestModeThroughMode);
        if (dual_rx) modes.push_back(TestModeDualRx);
        return 0;
    }
    int GetNodeType() override { return mode_; }
    DbManager* GetDbManager() override { return &handler_.GetDbManager(); }
    Subject& GetSubject() override { return subject_; }

    // Allowed while the test runs too, unlike the description, which needs it stopped and carries
    // no Version.
    int Save(DbStream& stream, int, int) override {
        return Write(stream, {TestStateMonitoringStopped, TestStateMonitoringStarted}, TestMountSaving, true);
    }
    int WriteDescription(DbStream& stream, int, int) override {
        return Write(stream, {TestStateMonitoringStopped}, TestMountReporting, false);
    }
    int Restore(DbStream& stream, int, int) override {
        if (!StateIn({TestStateNotMounted})) return 1;
        handler_.GetStructure()->SetMount(TestMountRestoring);
        DbIdentifier root;
        const bool read = stream.ReadObjectIdentifier(root);
        // The end is set before the version is judged, so that a throw does not leave Mount at
        // restoring. A wrong state answers 1, while an unreadable root or another version than
        // 2.0.0 throws.
        handler_.GetStructure()->SetMount(TestMountOperationEnded);
        if (!read || root.GetAttribute("Version") != "2.0.0")
            throw ExceptionUnexpectedFailure("Unsupported configuration file version", "TmRoot", 1);
        return 0;
    }

    HRESULT CreateNodeConfiguration(const std::string* key, ITestTreeNodeConfiguration** view) override {
        *view = nullptr;
        // The two codes let a test tell a request with a key from one without.
        return key ? E_FAIL : E_NOTIMPL;
    }
    HRESULT CreateDataPathList(const std::vector<TmDataPathType>& paths, ITestTreeNodeDataPathList** list) override {
        // Holds the list until Detach() passes its reference to the caller, so an early return
        // leaks nothing. If creation fails, *list is not written.
        CComPtr<quor::transport::ComTestTreeNodeDataPathList> made;
        const HRESULT result = quor::transport::ComTestTreeNodeDataPathList::CreateInstance(&made.p);
        if (FAILED(result)) return result;
        for (const TmDataPathType& path : paths) {
            CComPtr<FixtureDataPath> item;
            FixtureDataPath::CreateInstance(&item.p);
            item->path_ = path;
            made->Add(item.p);
        }
        *list = made.Detach();
        return S_OK;
    }

    // Read at each call, so a test may switch the third mode on or off at any time.
    bool dual_rx = false;

private:
    bool StateIn(std::initializer_list<unsigned char> states) const {
        const unsigned char state = handler_.GetTestState()->GetTestState();
        for (unsigned char allowed : states)
            if (state == allowed) return true;
        return false;
    }
    // The state is checked before Mount is touched, so a refused call leaves no trace in the
    // structure or the stream.
    int Write(DbStream& stream, std::initializer_list<unsigned char> states, unsigned char mount, bool versioned) {
        if (!StateIn(states)) return 1;
        handler_.GetStructure()->SetMount(mount);
        WriteRoot(stream, versioned);
        handler_.GetStructure()->SetMount(TestMountOperationEnded);
        return 0;
    }
    // Static, so that SavedText() can use it without a node or a handler.
    static void WriteRoot(DbStream& stream, bool versioned) {
        DbIdentifier root("Pirrow");
        if (versioned) root.AddAttribute("Version", "2.0.0");
        stream.BeginObject(root);
        stream.EndObject(root);
    }

    TestCaseHandlerHost& handler_;
    Subject subject_;
    int mode_ = TestModeCoupled;
};

// The sub-application the handler looks up.
class FixtureTestManager : public ApfSubApplication, public TmTestManagerServices {
public:
    // The name must be the one the handler looks up, or it will not find the node.
    explicit FixtureTestManager(TestCaseHandlerHost& handler)
        : ApfSubApplication(ApfIdentifier("TestManager", 0xFF)), node(handler) {}
    // Points into this object, so it is valid only as long as the manager and must not be deleted
    // by the caller.
    TmTestServices* GetTestNode() override { return &node; }
    FixtureTestNode node;
};

}  // namespace host_testing
