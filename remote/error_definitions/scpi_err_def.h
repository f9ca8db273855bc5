#pragma once
// CKvScpiErrDef, the class KvScpiErrDef: reads the error-definition files of
// the definitions directory (registry value "CmdTreeDir") once, when it is
// activated, and translates failures from the tables it keeps.
//
// Files, each an XML file directly in the definitions directory (the value
// ends with a backslash; the name is appended without a separator):
//   "KvErrorDesc.xml"  //ErrorDesc with Id (decimal) and Description
//   "ErrorFiles.xml"   //File: the name of a component file
//   component files    //Component with CompShortString,
//                      ErrorCodes//ErrorCode (HRESULT hexadecimal, SCPIErrorCode decimal),
//                      ErrorSources//SourceProgId
// A missing index or component file is skipped. A missing or broken
// description file, a broken index or component file, or a missing element
// fails activation with E_POINTER; a key without "CmdTreeDir" with E_FAIL.
// Duplicates keep the first entry in reading order.
#include <map>
#include <string>

#include "common/report_error/report_error.h"
#include "platform/com/ccombstr.h"
#include "platform/com/object.h"
#include "remote/error_definitions/error_component.h"
#include "remote/error_definitions/kv_scpi_err_def.h"

namespace quor::remote {

class CKvScpiErrDef : public quor::com::ComObject<CKvScpiErrDef, IKvScpiErrDef, ISupportErrorInfo>,
                      public QuorReportError::CReportErrorImpl<CKvScpiErrDef> {
public:
    static constexpr CLSID clsid = CLSID_KvScpiErrDef;

    HRESULT FinalConstruct();

    HRESULT GetScpiErrInfo(HRESULT hRes, BSTR sProgId, LONG* lScpiErrCode, BSTR* sScpiErrMsg, LONG* lProgIdFound,
                           BSTR* sComponentShortName) override;

private:
    void ReadDefinitionsDirectory();
    void LoadDescriptions();
    void LoadErrorFiles();
    void LoadComponentFile(const CComBSTR& name);
    void LoadComponent(IXMLDOMNode* component);
    static bool FileExists(const CComBSTR& path);

    CComBSTR PathOf(std::u16string_view name) const;
    // The text of a SCPI number; raises E_FAIL when there is none.
    const CComBSTR& GetDescription(LONG code) const;

    std::map<std::u16string, ErrorComponent> m_components;  // by upper-cased source ProgID
    std::map<LONG, CComBSTR> m_descriptions;
    CComBSTR m_bstrDirectory;
};

// Upper-cases a to z, unit by unit, as the C library does in its default locale.
std::u16string UpperCased(std::u16string_view text);

}  // namespace quor::remote
