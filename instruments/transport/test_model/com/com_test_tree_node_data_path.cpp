/*
 * Gives a client the text and direction of one stored data path, and fills a list with such items
 * for the node information.
 */
#include "instruments/transport/test_model/com/com_test_tree_node_data_path.h"

#include "instruments/transport/object_model/generic_copy.h"

namespace quor::transport {

HRESULT ComTestTreeNodeDataPath::get_DataPath(BSTR* path) {
    return Answer(path, [](const TmDataPathType& record) {
        BSTR text = nullptr;
        // A failed conversion is reported as E_OUTOFMEMORY whatever its own code was. On success
        // the string passes to the caller, who frees it.
        if (FAILED(GenericCopy<BSTR, std::string>::copy(&text, &record.GetDataPath())))
            ComInstrumentErrorInfo::Throw(E_OUTOFMEMORY);
        return text;
    });
}

HRESULT ComTestTreeNodeDataPath::get_Direction(ETestTreeNodeDirection* direction) {
    return Answer(direction,
                  [](const TmDataPathType& record) { return static_cast<ETestTreeNodeDirection>(record.GetDirection()); });
}

HRESULT AddDataPaths(ComTestTreeNodeDataPathList& list, const std::vector<TmDataPathType>& paths) {
    for (const TmDataPathType& path : paths) {
        // The pointer lives for one turn of the loop, so its own reference is released after the
        // item is added and also on the early return.
        CComPtr<ComTestTreeNodeDataPath> item;
        const HRESULT created = ComTestTreeNodeDataPath::CreateInstance(&item.p);
        if (FAILED(created)) return created;
        item->SetDataPath(path);
        list.Add(item.p);
    }
    return S_OK;
}

}  // namespace quor::transport
