#pragma once
// A command-tree file read into memory: the header tree of its commands, one
// definition per command number (how it is executed, its forms, parameters
// and response format) and the local properties its commands define.
//
// The file's two sections are found anywhere in the document: "//cmdtree"
// (the header tree) and "//cmds" (its "cmd" elements).
#include <unordered_map>
#include <memory>
#include <vector>

#include "remote/parser/command_tree.h"
#include "remote/parser/local_property_map.h"
#include "remote/parser/unit_definitions.h"

namespace quor::remote {

// `form_query` values.
inline constexpr ULONG KV_FORM_COMMAND_ONLY = 0;
inline constexpr ULONG KV_FORM_QUERY_ONLY = 1;
inline constexpr ULONG KV_FORM_BOTH = 2;

class CKvCommandDef {
public:
    CKvCommandDef() = default;
    virtual ~CKvCommandDef() = default;
    CKvCommandDef(const CKvCommandDef&) = delete;
    CKvCommandDef& operator=(const CKvCommandDef&) = delete;

    const std::vector<std::unique_ptr<CKvParamDef>>& GetParams() const { return params_; }
    CKvParamDef* GetLastParam() const { return params_.empty() ? nullptr : params_.back().get(); }
    CKvResponseFormatDef* GetResponseFormat() const { return response_format_.get(); }
    const std::vector<WORD>& GetSuffixPropIds() const { return suffix_prop_ids_; }

    void AddParam(std::unique_ptr<CKvParamDef> param) { params_.push_back(std::move(param)); }
    void SetResponseFormat(std::unique_ptr<CKvResponseFormatDef> format) { response_format_ = std::move(format); }
    void SetSuffixPropIds(std::vector<WORD> ids) { suffix_prop_ids_ = std::move(ids); }

    WORD id = 0;
    ULONG form_query = KV_FORM_BOTH;  // 0 command form only, 1 query form only, else both
    ULONG type = 0;                   // command type, 0 to 6
    ULONG type_disp = 1;              // 2: the dispatch identifier names a property
    DISPID disp_cmd = 0;
    DISPID disp_query = 0;
    WORD prop_local = 0;
    WORD prop_local_parent = 0;
    WORD level = 0;  // kept; nothing reads it

private:
    std::vector<std::unique_ptr<CKvParamDef>> params_;
    std::unique_ptr<CKvResponseFormatDef> response_format_;
    std::vector<WORD> suffix_prop_ids_;  // kept; nothing reads it
};

class CKvCommandMap {
public:
    CKvCommandMap();
    virtual ~CKvCommandMap() = default;
    CKvCommandMap(const CKvCommandMap&) = delete;
    CKvCommandMap& operator=(const CKvCommandMap&) = delete;

    // Reads one command-tree file. E_FAIL when it cannot be loaded or lacks
    // "cmdtree" or "cmds" (what was read before stays); the contents are not
    // checked further. A failure of the XML DOM itself throws _com_error.
    HRESULT ReadFile(BSTR path);

    CKvMnemonicNode* GetRoot() { return &root_; }
    // The definition of `number`, or null.
    CKvCommandDef* FindCommand(WORD number) const;
    CKvLocalPropertyMap& GetLocalProperties() { return local_properties_; }
    void ResetLocalProperties() { local_properties_.ResetAll(); }
    size_t GetCommandCount() const { return commands_.size(); }

private:
    void ReadCommands(IXMLDOMNode* commands);
    void ReadCommand(IXMLDOMNode* element);

    CKvMnemonicNode root_;
    std::unordered_map<WORD, std::unique_ptr<CKvCommandDef>> commands_;
    CKvLocalPropertyMap local_properties_;
};

}  // namespace quor::remote
