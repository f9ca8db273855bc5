/*
 * Turns the XML definition files into two maps at activation and answers translations from those
 * maps alone. FinalConstruct reads the registry folder first, because PathOf puts it in front of
 * each file name, then the descriptions, then the index and the component files it names. A
 * translation goes from upper-cased source to component, from HRESULT to SCPI number, and from
 * that number to its text. Nothing changes the maps after activation, so GetScpiErrInfo only reads
 * shared state and takes no lock.
 */
#include "remote/error_definitions/scpi_err_def.h"

#include "ErrorHandling/Common/contract.h"
#include "platform/com/bstr.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "platform/win/registry.h"
#include "remote/error_definitions/definition_xml.h"

namespace quor::remote {

namespace {

constexpr char kConfigKey[] = "SOFTWARE\\QUOR\\Telemand\\1.0\\Config";
constexpr char kDirectoryValue[] = "CmdTreeDir";
constexpr DWORD kDirectoryBufferBytes = 260;

constexpr char16_t kDescriptionFile[] = u"KvErrorDesc.xml";
constexpr char16_t kIndexFile[] = u"ErrorFiles.xml";
constexpr char16_t kUnknownComponentPrefix[] = u"compo:";

// A copy that failed only for want of memory raises E_OUTOFMEMORY.
CComBSTR CopyOf(const CComBSTR& text) {
    CComBSTR copy(text);
    // A null source gives a null copy and is no error; only a null copy of real text means that
    // memory ran out.
    if (!copy && text) _com_issue_error(E_OUTOFMEMORY);
    return copy;
}

}  // namespace

// Map keys and looked-up sources both pass through here, so "abc.Def.1" and "ABC.def.1" meet at
// the one key "ABC.DEF.1".
std::u16string UpperCased(std::u16string_view text) {
    std::u16string upper(text);
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return upper;
}

HRESULT CKvScpiErrDef::FinalConstruct() {
    try {
        ReadDefinitionsDirectory();
        LoadDescriptions();
        LoadErrorFiles();
        return S_OK;
    } catch (const QuorError::ECOMError& e) {
        // Logged by the failed check; the caller gets the code's own text.
        return ReportError(IKvScpiErrDef::iid, e.GetHResult());
    } catch (const _com_error& e) {
        return ComErrorToErrorInfo(clsid, IKvScpiErrDef::iid, e);
    } catch (...) {
        return ReportError(IKvScpiErrDef::iid, E_UNEXPECTED);
    }
}

void CKvScpiErrDef::ReadDefinitionsDirectory() {
    HKEY key = nullptr;
    // Without the key the files are looked for under their bare names.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfigKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    char buffer[kDirectoryBufferBytes] = {};
    // Goes in as the buffer's capacity and comes back as the number of bytes the value holds.
    DWORD size = sizeof buffer;
    const LONG read = RegQueryValueExA(key, kDirectoryValue, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    // Closed before the check, which leaves the function by an exception when the read failed.
    RegCloseKey(key);
    // A value longer than the buffer fails the query just as an absent one does, so both end
    // activation with E_FAIL.
    DBC_CHECK(read == ERROR_SUCCESS, E_FAIL);
    // Whatever the value's type, its bytes up to the first zero are the folder.
    m_bstrDirectory = CComBSTR(std::string_view(buffer, strnlen(buffer, std::min<DWORD>(size, sizeof buffer))));
}

CComBSTR CKvScpiErrDef::PathOf(std::u16string_view name) const {
    CComBSTR path(m_bstrDirectory);
    if (FAILED(path.Append(name.data(), static_cast<int>(name.size())))) _com_issue_error(E_OUTOFMEMORY);
    return path;
}

// No FileExists test here, unlike the index and component files: the descriptions are required,
// and a missing file has to fail activation.
void CKvScpiErrDef::LoadDescriptions() {
    const CComPtr<IXMLDOMElement> root = OpenDefinitionFile(PathOf(kDescriptionFile));
    ForEachSelected(root, u"//ErrorDesc", [this](IXMLDOMNode* entry) {
        const LONG id = ScanDecimal(quor::com::bstr_view(NodeText(ChildElement(entry, u"Id"))));
        CComBSTR text = NodeText(ChildElement(entry, u"Description"));
        m_descriptions.try_emplace(id, std::move(text));  // the first text stays
    });
}

void CKvScpiErrDef::LoadErrorFiles() {
    const CComBSTR index = PathOf(kIndexFile);
    // Without an index m_components stays empty, and GetScpiErrInfo then reports any source as not
    // found.
    if (!FileExists(index)) return;
    const CComPtr<IXMLDOMElement> root = OpenDefinitionFile(index);
    ForEachSelected(root, u"//File", [this](IXMLDOMNode* file) { LoadComponentFile(NodeText(file)); });
}

void CKvScpiErrDef::LoadComponentFile(const CComBSTR& name) {
    const CComBSTR path = PathOf(quor::com::bstr_view(name));
    if (!FileExists(path)) return;
    const CComPtr<IXMLDOMElement> root = OpenDefinitionFile(path);
    ForEachSelected(root, u"//Component", [this](IXMLDOMNode* component) { LoadComponent(component); });
}

void CKvScpiErrDef::LoadComponent(IXMLDOMNode* element) {
    ErrorComponent component;
    component.Load(element);
    ForEachSelected(element, u"ErrorSources//SourceProgId", [&](IXMLDOMNode* source) {
        CComBSTR prog_id;
        DBC_CHECK_HRESULT(ReadText(source, prog_id));
        // Each source keeps its own copy of the component. A component without sources is still
        // parsed, so it can fail activation, but no lookup reaches it.
        m_components.try_emplace(UpperCased(quor::com::bstr_view(prog_id)), component);
    });
}

bool CKvScpiErrDef::FileExists(const CComBSTR& path) {
    // The test is an open for reading, so a file that exists but cannot be opened counts as
    // missing too.
    const HANDLE file = CreateFileW(path.m_str ? path.m_str : u"", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

const CComBSTR& CKvScpiErrDef::GetDescription(LONG code) const {
    const auto found = m_descriptions.find(code);
    if (found == m_descriptions.end()) QuorReportError::RaiseError(E_FAIL);
    return found->second;
}

HRESULT CKvScpiErrDef::GetScpiErrInfo(HRESULT hRes, BSTR sProgId, LONG* lScpiErrCode, BSTR* sScpiErrMsg,
                                      LONG* lProgIdFound, BSTR* sComponentShortName) {
    try {
        // Checked before the first write, so a call refused with E_POINTER leaves the caller's
        // variables as they were.
        if (!lScpiErrCode || !sScpiErrMsg || !lProgIdFound || !sComponentShortName)
            QuorReportError::RaiseError(E_POINTER);
        *lProgIdFound = 1;
        *lScpiErrCode = kScpiDeviceSpecificError;
        const std::u16string source = UpperCased(quor::com::bstr_view(sProgId));
        CComBSTR short_name;
        if (const auto found = m_components.find(source); found != m_components.end()) {
            short_name = CopyOf(found->second.Name());
            *lScpiErrCode = found->second.GetScpiErrorCode(hRes);
        } else {
            *lProgIdFound = 0;
            // An unknown source is named in its upper-cased form: "abc.x" gives "compo:ABC.X", and
            // a null source gives "compo:" alone.
            short_name = CComBSTR(std::u16string(kUnknownComponentPrefix) + source);
            if (!short_name) _com_issue_error(E_OUTOFMEMORY);
        }
        // The last step that can fail. Both strings are still owned here, so a number without text
        // frees them and leaves the two string outputs unwritten, while the code and the found
        // flag are already set.
        CComBSTR text = CopyOf(GetDescription(*lScpiErrCode));
        *sScpiErrMsg = text.Detach();
        *sComponentShortName = short_name.Detach();
        return S_OK;
    } catch (const _com_error& e) {
        return ComErrorToErrorInfo(clsid, IKvScpiErrDef::iid, e);
    } catch (...) {
        return ReportError(IKvScpiErrDef::iid, E_UNEXPECTED);
    }
}

}  // namespace quor::remote
