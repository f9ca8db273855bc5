#pragma once
// What the test case handler needs of the test tree's test node: its
// requests, its test mode, the whole tree saved, restored and described
// through the root, new views of its nodes and its change events (a
// TmEventId to observers of type 0x40).
#include <list>
#include <string>
#include <vector>

#include "instruments/transport/test_model/tm_data_path_type.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"

class DbManager;
class DbStream;
class Subject;

class TmTestServices {
public:
    // The requests of HandleTestRequest; it answers 0 accepted, 1 refused.
    enum : int { RequestMount = 0, RequestClear = 1, RequestConfigure = 2 };

    virtual int HandleTestRequest(int request) = 0;
    // 0 accepted, 1 refused.
    virtual int SetTestMode(int mode) = 0;
    virtual int GetAvailableTestModes(std::list<LONG>& modes) = 0;
    // The test mode last accepted.
    virtual int GetNodeType() = 0;
    virtual DbManager* GetDbManager() = 0;
    // The node's observers hear of its changes.
    virtual Subject& GetSubject() = 0;

    // The root's, over the whole tree; 0 on success.
    virtual int Save(DbStream& stream, int level, int flag) = 0;
    virtual int Restore(DbStream& stream, int level, int flag) = 0;
    virtual int WriteDescription(DbStream& stream, int level, int flag) = 0;

    // A new view of the test node, or (key given) of the node registered
    // under that interface key: E_FAIL when none is.
    virtual HRESULT CreateNodeConfiguration(const std::string* key, ITestTreeNodeConfiguration** view) = 0;
    // A new list with one data-path item per entry.
    virtual HRESULT CreateDataPathList(const std::vector<TmDataPathType>& paths,
                                       ITestTreeNodeDataPathList** list) = 0;

protected:
    ~TmTestServices() = default;
};

// The sub-application "TestManager" as the handler finds it.
class TmTestManagerServices {
public:
    virtual TmTestServices* GetTestNode() = 0;

protected:
    ~TmTestManagerServices() = default;
};
