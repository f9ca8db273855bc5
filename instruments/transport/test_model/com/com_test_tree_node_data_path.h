#pragma once
// A snapshot of one data path with its direction.
#include <vector>

#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_statistic_item.h"
#include "instruments/transport/test_model/tm_data_path_type.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"

namespace quor::transport {

inline constexpr CLSID CLSID_ComTestTreeNodeDataPath = "{33257ECF-A5CB-4C2A-ACA8-A877AE948560}"_guid;

class ComTestTreeNodeDataPath final
    : public ComStatisticItem<ComTestTreeNodeDataPath, CLSID_ComTestTreeNodeDataPath, ITestTreeNodeDataPath,
                              TmDataPathType> {
public:
    void SetDataPath(const TmDataPathType& path) { SetRecord(path); }

    HRESULT get_DataPath(BSTR* path) override;
    HRESULT get_Direction(ETestTreeNodeDirection* direction) override;
};

// One new item per path, in order; the first failed creation stops it and
// is answered (the items added so far stay).
HRESULT AddDataPaths(ComTestTreeNodeDataPathList& list, const std::vector<TmDataPathType>& paths);

}  // namespace quor::transport
