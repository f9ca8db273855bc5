#pragma once
// The client's view of the whole test: its name, description, test and
// clock mode, the mount, clear and configure requests of the test tree,
// the whole test saved, restored and reported as text in a byte array,
// the test tree's nodes, and the tree's changes relayed as events.
#include <atomic>
#include <mutex>

#include "instruments/transport/object_model/com_base_configuration.h"
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"
#include "instruments/transport/test_model/tm_test_services.h"

class DbTestConfig;
class TmEventId;

namespace quor::transport {

// NodeAdded, NodeRemoved and NodeChanged: each sink gets a data-path list
// of its own, the node type as a VT_I4.
template <class T>
class CProxyITestConfigurationEvents : public CProxyBaseEvents<T, ITestConfigurationEvents> {
public:
    void Fire_NodeEvent(DISPID id, const TmEventId& event);

protected:
    ~CProxyITestConfigurationEvents() = default;
};

class ComTestConfiguration
    : public ComBaseConfiguration<ComTestConfiguration, CLSID_ComTestConfiguration, ITestConfiguration,
                                  ITestConfiguration::iid, LIBID_PirrowLib, ITestConfigurationEvents>,
      public CProxyITestConfigurationEvents<ComTestConfiguration> {
public:
    static constexpr LONG kTestNameLength = 8;
    static constexpr LONG kTestDescriptionLength = 64;

    HRESULT FinalConstruct() override;
    void FinalRelease() override;

    // Observes the node with type 0x40; none stops that.
    void SetTestNode(TmTestServices* node);
    TmTestServices* GetTestNode() const { return test_node_; }

    // Tree events from the node, the record's changes as every layer object.
    void Update(Subject* subject, Argument* argument) override;

    HRESULT GetMemberMaxValue(BSTR memberId, VARIANT* value) override;
    HRESULT GetAvailableTestModes(ITestModeList** modes) override;
    HRESULT GetAvailableClockModes(IClockModeList** modes) override;
    HRESULT SerializeToDataModel(SAFEARRAY** savedTest) override;
    HRESULT RestoreFromDataModel(SAFEARRAY* savedTest) override;
    HRESULT GenerateReportData(SAFEARRAY** reportData) override;
    HRESULT Mount() override;
    HRESULT Clear() override;
    HRESULT ConfigureTestTree() override;
    HRESULT get_TestMode(ETestMode* mode) override;
    HRESULT put_TestMode(ETestMode mode) override;
    HRESULT get_ClockMode(EClockMode* mode) override;
    HRESULT put_ClockMode(EClockMode mode) override;
    HRESULT get_TestName(BSTR* name) override;
    HRESULT put_TestName(BSTR name) override;
    HRESULT get_RootTestTreeNode(ITestTreeNodeConfiguration** node) override;
    HRESULT GetTestTreeNode(BSTR interfaceKey, ITestTreeNodeConfiguration** node) override;
    HRESULT get_TestDescription(BSTR* description) override;
    HRESULT put_TestDescription(BSTR description) override;

private:
    using TreeWrite = int (TmTestServices::*)(DbStream&, int, int);

    TmTestServices& RequireTestNode() const;
    DbTestConfig& RequireRecord() const;
    // Mount and Clear: the node's answer is not looked at, the request is counted.
    HRESULT CountedRequest(int request, bool (DbTestConfig::*count)(DbSendFailure*));
    // The whole tree written by `write` into a byte array of exactly its size.
    HRESULT WriteTree(TreeWrite write, SAFEARRAY** out);
    HRESULT PutText(BSTR text, LONG length, bool (DbTestConfig::*set)(const std::string&, DbSendFailure*));
    HRESULT GetText(BSTR* out, std::string (DbTestConfig::*get)());

    std::mutex node_lock_;
    std::atomic<TmTestServices*> test_node_{nullptr};
};

}  // namespace quor::transport
