// The settings file: one "Document" element with one element per settings
// group, read by Load from the path that the configuration store names and
// written by Save to the path of the last Load.
#include <filesystem>
#include <string>
#include <vector>

#include "ErrorHandling/Common/central_log.h"
#include "platform/com/errorinfo.h"
#include "platform/win/damaged_files.h"
#include "platform/win/file.h"
#include "platform/win/machine_root.h"
#include "platform/win/file_io.h"
#include "platform/xml/dom.h"
#include "platform/xml/file_io.h"
#include "remote/settings/lindrel_object.h"
#include "remote/settings/method_frame.h"
#include "remote/settings/settings_store.h"

namespace quor::lindrel {

namespace {

// Handed to ReadField, AppendValueElement and ReadStoreText, so that a failure in those shared
// helpers names this source.
constexpr char kSourceFile[] = "Lindrel\\Src\\LindrelObject";
// Every Guarded call in this file passes this pair, so a failure of a single group is reported
// under the same interface as one of Load or Save.
const ErrorSource kSubsystem{u"QUOR.Lindrel.LindrelObject.1", LINDRELLib::IKvSubsystemConfig::iid};

using F = Field<SettingsValues>;
using V = SettingsValues;

// The groups' values in writing order, with their reading and writing types.
const F kMonitoringFields[] = {
    {u"Log", VT_I2, VT_I2, &V::m_bLog, false, "SaveNode( pDOMDoc, pNode, \"Log\", _variant_t((short)m_bLog) )"},
    {u"DebugLog", VT_I2, VT_I2, &V::m_bDebugLog, false,
     "SaveNode( pDOMDoc, pNode, \"DebugLog\", _variant_t((short)m_bDebugLog) )"},
    {u"Monitor", VT_I2, VT_I2, &V::m_bMonitor, false,
     "SaveNode( pDOMDoc, pNode, \"Monitor\", _variant_t((short)m_bMonitor) )"},
    {u"MonitorClsid", VT_BSTR, VT_BSTR, &V::m_bstrMonitorClsid, false,
     "SaveNode( pDOMDoc, pNode, \"MonitorClsid\", _variant_t(m_bstrMonitorClsid) )"},
};
// The two VARTYPEs of a row are the type read and the type written, and they may differ: "Type"
// and "Prior" are read as VT_UI1, which takes 0 to 255, but written as VT_I2. "Prior" and
// "Timeout" each occur in two groups without a clash, because a value is looked up under its own
// group's element.
const F kCommFields[] = {
    {u"AutoStart", VT_I2, VT_I2, &V::m_bAutoStart, false,
     "SaveNode( pDOMDoc, pNode, \"AutoStart\", _variant_t((short)m_bAutoStart) )"},
    {u"Type", VT_UI1, VT_I2, &V::m_eCommType, false,
     "SaveNode( pDOMDoc, pNode, \"Type\", _variant_t((short)m_eCommType) )"},
    {u"Prior", VT_UI1, VT_I2, &V::m_eCommPriority, false,
     "SaveNode( pDOMDoc, pNode, \"Prior\", _variant_t((short)m_eCommPriority) )"},
};
// With nine rows this group uses every entry of kInOrder. A tenth row needs a tenth index there,
// or the span made by InWritingOrder would run past the array.
const F kGpibFields[] = {
    {u"Pad", VT_I4, VT_I4, &V::m_nPad, false, "SaveNode( pDOMDoc, pNode, \"Pad\", _variant_t(m_nPad) )"},
    {u"Sad", VT_I4, VT_I4, &V::m_nSad, false, "SaveNode( pDOMDoc, pNode, \"Sad\", _variant_t(m_nSad) )"},
    {u"SysCtrl", VT_I2, VT_I2, &V::m_bSysCtrl, false,
     "SaveNode( pDOMDoc, pNode, \"SysCtrl\", _variant_t((short)m_bSysCtrl) )"},
    {u"Timeout", VT_I2, VT_I4, &V::m_eBusTimeout, false,
     "SaveNode( pDOMDoc, pNode, \"Timeout\", _variant_t((long)m_eBusTimeout) )"},
    {u"BusTiming", VT_I2, VT_I4, &V::m_eBusTiming, false,
     "SaveNode( pDOMDoc, pNode, \"BusTiming\", _variant_t((long)m_eBusTiming) )"},
    {u"WriteEnd", VT_I2, VT_I2, &V::m_eWriteEnd, false,
     "SaveNode( pDOMDoc, pNode, \"WriteEnd\", _variant_t((short)m_eWriteEnd) )"},
    {u"ReadEnd", VT_I2, VT_I2, &V::m_eReadEnd, false,
     "SaveNode( pDOMDoc, pNode, \"ReadEnd\", _variant_t((short)m_eReadEnd) )"},
    {u"Hs488", VT_I2, VT_I2, &V::m_bHs488, false,
     "SaveNode( pDOMDoc, pNode, \"Hs488\", _variant_t((short)m_bHs488) )"},
    {u"Board", VT_I4, VT_I4, &V::m_nBoardIndex, false,
     "SaveNode( pDOMDoc, pNode, \"Board\", _variant_t(m_nBoardIndex) )"},
};
// kMsgExchangeReading refers to these rows by index. Inserting, removing or moving a row means
// renumbering that array as well, or values are read in the wrong order, twice or not at all.
const F kMsgExchangeFields[] = {
    {u"LongForm", VT_I2, VT_I2, &V::m_bLongForm, false,
     "SaveNode( pDOMDoc, pNode, \"LongForm\", _variant_t((short)m_bLongForm) )"},
    {u"AuxForm", VT_I2, VT_I2, &V::m_bAuxForm, false,
     "SaveNode( pDOMDoc, pNode, \"AuxForm\", _variant_t((short)m_bAuxForm) )"},
    {u"LegacyCmds", VT_I2, VT_I2, &V::m_bLegacyCommands, false,
     "SaveNode( pDOMDoc, pNode, \"LegacyCmds\", _variant_t((short)m_bLegacyCommands) )"},
    {u"InBSizeK", VT_I4, VT_I4, &V::m_nInputBufferMaxSize, false,
     "SaveNode( pDOMDoc, pNode, \"InBSizeK\", _variant_t(m_nInputBufferMaxSize) )"},
    {u"OutQSizeK", VT_I4, VT_I4, &V::m_nOutputQueueMaxSize, false,
     "SaveNode( pDOMDoc, pNode, \"OutQSizeK\", _variant_t(m_nOutputQueueMaxSize) )"},
    {u"ErrQSize", VT_I4, VT_I4, &V::m_nErrorBufferMaxSize, false,
     "SaveNode( pDOMDoc, pNode, \"ErrQSize\", _variant_t(m_nErrorBufferMaxSize) )"},
    {u"PonClearRegs", VT_I2, VT_I2, &V::m_bPonClearRegs, false,
     "SaveNode( pDOMDoc, pNode, \"PonClearRegs\", _variant_t((short)m_bPonClearRegs) )"},
    {u"Timeout", VT_I4, VT_I4, &V::m_nExecTimeout, false,
     "SaveNode( pDOMDoc, pNode, \"Timeout\", _variant_t(m_nExecTimeout) )"},
    {u"Prior", VT_UI1, VT_I2, &V::m_eExchPriority, false,
     "SaveNode( pDOMDoc, pNode, \"Prior\", _variant_t((short)m_eExchPriority) )"},
};
// All seven values are read as VT_UI1, so a negative number or one above 255 in the file does not
// convert and stops the reading of this group at that point.
const F kRs232Fields[] = {
    {u"ComPort", VT_UI1, VT_I2, &V::m_byComPort, false,
     "SaveNode( pDOMDoc, pNode, \"ComPort\", _variant_t((short)m_byComPort) )"},
    {u"FlowCtrl", VT_UI1, VT_I2, &V::m_eFlowControl, false,
     "SaveNode( pDOMDoc, pNode, \"FlowCtrl\", _variant_t((short)m_eFlowControl) )"},
    {u"Data", VT_UI1, VT_I2, &V::m_byDataBits, false,
     "SaveNode( pDOMDoc, pNode, \"Data\", _variant_t((short)m_byDataBits) )"},
    {u"Stop", VT_UI1, VT_I2, &V::m_eStopBits, false,
     "SaveNode( pDOMDoc, pNode, \"Stop\", _variant_t((short)m_eStopBits) )"},
    {u"Baud", VT_UI1, VT_I2, &V::m_eBaudRate, false,
     "SaveNode( pDOMDoc, pNode, \"Baud\", _variant_t((short)m_eBaudRate) )"},
    {u"Parity", VT_UI1, VT_I2, &V::m_eParity, false,
     "SaveNode( pDOMDoc, pNode, \"Parity\", _variant_t((short)m_eParity) )"},
    {u"Eos", VT_UI1, VT_I2, &V::m_eEosSeq, false,
     "SaveNode( pDOMDoc, pNode, \"Eos\", _variant_t((short)m_eEosSeq) )"},
};

// Reading orders: the message-exchange group reads "PonClearRegs" before the
// sizes; the others read in writing order.
constexpr unsigned char kInOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// The order decides what survives a bad value, since LoadGroup stops at the first one. Index 6,
// "PonClearRegs", is read fourth: if "InBSizeK" does not convert, "PonClearRegs" already holds the
// file's value, while "InBSizeK", "OutQSizeK", "ErrQSize", "Timeout" and "Prior" keep their
// defaults.
constexpr unsigned char kMsgExchangeReading[] = {0, 1, 2, 6, 3, 4, 5, 7, 8};

// Gives the first N indices of kInOrder; N = 4 yields 0, 1, 2, 3. N must not exceed the nine
// entries there.
template <std::size_t N>
constexpr std::span<const unsigned char> InWritingOrder() {
    // The span only points into kInOrder, which lives as long as the program, so the groups below
    // can hold it.
    return std::span<const unsigned char>(kInOrder, N);
}

// A group ties together its element name, its rows, its reading order and the method that restores
// its defaults; LoadGroup and SaveGroup work from this alone. Taking N from std::size of the table
// keeps the reading order as long as the table when a row is added.
const SettingsGroup kMonitoring{u"Monitoring", kMonitoringFields, InWritingOrder<std::size(kMonitoringFields)>(),
                                &LindrelObject::RestoreMonitoringDefaults};
const SettingsGroup kComm{u"Comm", kCommFields, InWritingOrder<std::size(kCommFields)>(),
                          &LindrelObject::RestoreCommDefaults};
const SettingsGroup kGpib{u"Gpib", kGpibFields, InWritingOrder<std::size(kGpibFields)>(),
                          &LindrelObject::RestoreGpibDefaults};
// The one group with a reading order of its own. Nothing ties the array's length to the table's,
// so both must be kept at the same nine entries by hand.
const SettingsGroup kMsgExchange{u"MsgExch", kMsgExchangeFields, kMsgExchangeReading,
                                 &LindrelObject::RestoreMsgExchangeDefaults};
const SettingsGroup kRs232{u"Rs232", kRs232Fields, InWritingOrder<std::size(kRs232Fields)>(),
                           &LindrelObject::RestoreRs232Defaults};

// The readers and writers in the file's order, with the checks that Save
// makes of the writers.
constexpr HRESULT (LindrelObject::*kReaders[])(CComPtr<IXMLDOMNode>) = {
    &LindrelObject::LoadMonitoringConfig, &LindrelObject::LoadCommConfig, &LindrelObject::LoadGpibConfig,
    &LindrelObject::LoadMsgExchangeConfig, &LindrelObject::LoadRs232Config,
};
// Pairs a group's save method with the text that names it when SaveFile finds that it failed.
struct Writer {
    HRESULT (LindrelObject::*write)(CComPtr<IXMLDOMDocument>, CComPtr<IXMLDOMNode>);
    const char* check;
};
// The order here is the order of the group elements in the file. The first writer that fails ends
// the save, whereas LoadFile goes on to the next reader after a failure.
constexpr Writer kWriters[] = {
    {&LindrelObject::SaveMonitoringConfig, "SaveMonitoringConfig( pDOMDoc, pDocNode )"},
    {&LindrelObject::SaveCommConfig, "SaveCommConfig( pDOMDoc, pDocNode )"},
    {&LindrelObject::SaveGpibConfig, "SaveGpibConfig( pDOMDoc, pDocNode )"},
    {&LindrelObject::SaveMsgExchangeConfig, "SaveMsgExchangeConfig( pDOMDoc, pDocNode )"},
    {&LindrelObject::SaveRs232Config, "SaveRs232Config( pDOMDoc, pDocNode )"},
};

// Checks both the HRESULT and the pointer, so LoadFile and SaveFile use the result without testing
// it again.
CComPtr<IXMLDOMDocument> NewDocument() {
    CComPtr<IXMLDOMDocument> document;
    // The cast drops the type, so the interface identifier passed here has to stay that of the
    // pointer being filled.
    LINDREL_CHECK_HRESULT(xml::CreateDOMDocument(IXMLDOMDocument::iid, reinterpret_cast<void**>(&document)),
                          "pDOMDoc.CreateInstance( __uuidof(DOMDocument) )");
    // Covers a creation that reports success yet delivers no object.
    LINDREL_CHECK(document != nullptr, E_POINTER, "pDOMDoc != NULL");
    return document;
}

// The document's first element named "Document", or null.
CComPtr<IXMLDOMNode> DocumentElement(IXMLDOMDocument* document) {
    // Walks the top-level nodes rather than taking the first one, because a declaration or
    // comments may stand before the element.
    CComPtr<IXMLDOMNodeList> children;
    ThrowIfFailed(document->get_childNodes(&children));
    LINDREL_CHECK(children != nullptr, E_FAIL, "pChildList != NULL");
    for (;;) {
        // Declared inside the loop so that each pass releases the previous node and hands nextNode
        // an empty pointer to fill.
        CComPtr<IXMLDOMNode> child;
        ThrowIfFailed(children->nextNode(&child));
        // The end of the list shows as a null child, not as a failed HRESULT. LoadFile turns the
        // null result into an error.
        if (!child) return nullptr;
        if (IsElementNamed(child, u"Document")) return child;
    }
}

constexpr char kNotWellFormed[] = "it is not a well-formed XML document";
constexpr char kNoDocument[] = "it has no Document element";
// This text promises what KeepAsideUnusableFile does at the next save, so the two must change
// together.
const std::string kDefaultsStand = "the default settings stand until it is replaced; the next save keeps it aside as "
                                   "<its name>.bad";

// A path whose attributes cannot be read counts as no file, so LoadFile then has nothing to keep
// aside.
bool IsFile(BSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Not the opposite of IsFile: for a path that does not exist both are false, and LoadFile then
// reports nothing.
bool IsDirectory(BSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The length comes from SysStringLen, which is 0 for a null BSTR, so a null path becomes an empty
// text. Where map_path has no answer, the text itself serves as the path.
std::filesystem::path HostPath(BSTR path) {
    const std::string text = com::to_utf8(std::u16string_view(path ? path : u"", SysStringLen(path)));
    return quor::win::map_path(text).value_or(text);
}

// The programs of the installation say which settings file could not be
// used, why, and where it is kept.
void ReportDamagedSettings(BSTR file, const char* fault, BSTR kept, const std::string& consequence) {
    // LoadFile passes the same path twice, since the damaged file still lies in its place then;
    // KeepAsideUnusableFile passes the new name as the second.
    quor::win::report_damaged_file(HostPath(file), fault, HostPath(kept), consequence);
}

// A settings file that is whole but cannot be used as it is: said once on
// the program's standard error and in the event log, since the executive
// then runs on defaults that the operator did not choose.
void ReportUnusableSettings(BSTR file, const std::string& problem) {
    const std::filesystem::path host = HostPath(file);
    // The log entry depends on the result of report_unusable_file, so what that call declines to
    // report does not reach the log either.
    if (quor::win::report_unusable_file(host, problem)) QuorError::CentralLogWrite(1, host.string() + ": " + problem);
}

// What each reading type accepts, for the message about a value it does not.
struct Accepted {
    // Compared with a field's read_as, not with the type it is written in, because the message is
    // about what the reader would have taken.
    VARTYPE type;
    const char* text;
};
// One row for each numeric reading type in the tables above. A field with a new numeric reading
// type needs a row here, or the message would ask for "a text".
constexpr Accepted kAccepted[] = {
    {VT_I2, "a whole number from -32768 to 32767"},
    {VT_I4, "a whole number from -2147483648 to 2147483647"},
    {VT_UI1, "a whole number from 0 to 255"},
};

const char* AcceptedText(VARTYPE type) {
    for (const Accepted& accepted : kAccepted)
        if (accepted.type == type) return accepted.text;
    // Of the reading types in the tables only VT_BSTR, used by "MonitorClsid", gets this far.
    return "a text";
}

// The value's text as the file holds it, shortened, its control characters
// shown as "?" so that the message stays one line.
std::string ShownValue(IXMLDOMNode* group_element, const OLECHAR* name) {
    // Counts UTF-8 bytes, not characters.
    constexpr std::size_t kShown = 40;
    CComVariant value;
    ThrowIfFailed(FirstChild(SelectChild(group_element, name))->get_nodeValue(&value));
    // A value that does not come back as a string is shown as empty rather than converted.
    std::string text = value.vt == VT_BSTR ? com::to_utf8(com::bstr_view(value.bstrVal)) : std::string();
    // Bytes of multi-byte characters are 0x80 or above, so the replacement leaves them whole.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (text.size() <= kShown) return text;
    // Steps back while the first byte to be dropped continues a character. If a three-byte
    // character fills bytes 39 to 41, byte 40 is a continuation, so the cut moves to 39 and the
    // whole character goes.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return text.substr(0, cut) + "...";
}

// Names the value at `position` of the group's reading order, which did not
// convert, and the values that therefore keep their defaults.
void ReportUnreadableValue(BSTR file, const SettingsGroup& group, std::size_t position,
                           IXMLDOMNode* group_element) noexcept {
    // Runs inside LoadGroup's catch block, before the original exception is thrown on. Anything
    // escaping from here would end the program, because the function is noexcept.
    try {
        // Turns a position in the reading order into the element name; the two numberings differ
        // for the message-exchange group.
        const auto name = [&](std::size_t i) { return com::to_utf8(group.fields[group.reading_order[i]].element); };
        const F& field = group.fields[group.reading_order[position]];
        const std::size_t last = group.reading_order.size() - 1;
        // Builds the list of values that were not reached. For "ErrQSize", position 6 of the
        // message-exchange order, it becomes "ErrQSize, Timeout and Prior".
        std::string kept = name(position);
        for (std::size_t i = position + 1; i <= last; ++i) kept += (i == last ? " and " : ", ") + name(i);
        // With "abc" in the "Type" element of "Comm" the text reads: Comm/Type holds "abc", not a
        // whole number from 0 to 255; Type and Prior keep their defaults.
        ReportUnusableSettings(file, com::to_utf8(group.element) + "/" + name(position) + " holds \"" +
                                         ShownValue(group_element, field.element) + "\", not " +
                                         AcceptedText(field.read_as) + "; " + kept +
                                         (position == last ? " keeps its default" : " keep their defaults"));
    } catch (...) {
        // Only the message is lost; the reading fails as it would.
    }
}

// Places each element on a line of its own, indented by its depth, so that
// the file reads and edits well; a value element keeps its text as it is,
// and the reader passes over the white space between elements.
void Indent(IXMLDOMDocument* document, IXMLDOMNode* element, std::size_t depth) {
    CComPtr<IXMLDOMNodeList> children;
    ThrowIfFailed(element->get_childNodes(&children));
    // The child elements are gathered first, because the DOM's child list is live: inserting text
    // nodes while walking it would shift the walk.
    std::vector<CComPtr<IXMLDOMNode>> elements;
    for (CComPtr<IXMLDOMNode> child; SUCCEEDED(children->nextNode(&child)) && child; child.Release()) {
        DOMNodeType type{};
        ThrowIfFailed(child->get_nodeType(&type));
        if (type == NODE_ELEMENT) elements.push_back(child);
    }
    // An element without child elements is a value or an empty group. Adding white space here
    // would become part of the value's text.
    if (elements.empty()) return;
    // Makes a new text node of a line break and two spaces per level. Each place needs its own
    // node, since a DOM node can have only one parent.
    const auto line = [&](std::size_t level) {
        CComPtr<IXMLDOMText> text;
        ThrowIfFailed(document->createTextNode(CComBSTR(("\n" + std::string(2 * level, ' ')).c_str()), &text));
        return CComPtr<IXMLDOMNode>(text);
    };
    for (const CComPtr<IXMLDOMNode>& child : elements) {
        CComPtr<IXMLDOMNode> inserted;
        // insertBefore takes the reference node as a VARIANT, hence the wrapping of the raw
        // pointer.
        ThrowIfFailed(element->insertBefore(line(depth + 1), CComVariant(child.p), &inserted));
        // From the root at depth 0 this reaches groups at depth 1 and values at depth 2, which are
        // thus indented by two and four spaces.
        Indent(document, child, depth + 1);
    }
    // Puts the closing tag on its own line at the element's own depth.
    AppendChild(element, line(depth));
}

// The document's text with a final newline, written through a temporary
// file renamed over the old one, so that a failed save leaves it whole.
void WriteDocument(IXMLDOMDocument* document, BSTR path) {
    CComBSTR xml;
    ThrowIfFailed(document->get_xml(&xml));
    const xml::Status written = xml::write_file(com::to_utf8(com::bstr_view(path)),
                                                com::to_utf8(com::bstr_view(xml)) + "\n");
    // An operating system error is carried over as its Win32 code; a failure without one becomes
    // E_FAIL. The value matters only if the check below fails.
    const HRESULT failure = written.os_error() ? HRESULT_FROM_WIN32(win::io::error_from_errno(written.os_error())) : E_FAIL;
    LINDREL_CHECK(written.ok(), failure, ("pDOMDoc->save( _variant_t(m_bstrFileName) ): " + written.message()).c_str());
}

}  // namespace

// ---- one group ----------------------------------------------------------------

HRESULT LindrelObject::LoadGroup(const SettingsGroup& group, IXMLDOMNode* document_node) {
    // Load already holds m_lock when it comes here through LoadFile, so the lock has to allow the
    // same thread to take it again. The same goes for SaveGroup under Save.
    Lock lock(m_lock);
    return Guarded(kSubsystem, [&] {
        (this->*group.restore)();
        // The group's defaults are back in m_values by now, so a missing element or a bad value
        // leaves defaults behind, not what an earlier Load had read.
        const CComPtr<IXMLDOMNode> element = SelectChild(document_node, group.element);
        LINDREL_CHECK(element != nullptr, E_POINTER, "pParentNode != NULL");
        // Counts positions instead of walking the span, because the report needs the position to
        // list the values that were not reached.
        for (std::size_t i = 0; i < group.reading_order.size(); ++i) {
            try {
                ReadField(group.fields[group.reading_order[i]], m_values, element, kSourceFile);
            } catch (const _com_error&) {
                // Reported while the element is still at hand; the same exception then goes on to
                // Guarded, so LoadFile sees this group as failed.
                ReportUnreadableValue(m_bstrFileName, group, i, element);
                throw;
            }
        }
        return S_OK;
    });
}

HRESULT LindrelObject::SaveGroup(const SettingsGroup& group, IXMLDOMDocument* document, IXMLDOMNode* document_node) {
    Lock lock(m_lock);
    return Guarded(kSubsystem, [&] {
        LINDREL_CHECK(document != nullptr, E_INVALIDARG, "pDOMDoc != NULL");
        LINDREL_CHECK(document_node != nullptr, E_INVALIDARG, "pDocNode != NULL");
        const CComPtr<IXMLDOMNode> element = NewElement(document, group.element);
        LINDREL_CHECK(element != nullptr, E_POINTER, "pNode != NULL");
        // The group's element is attached before it has values; SaveNode then fills it in place.
        AppendChild(document_node, element);
        // Follows the table itself, not reading_order, so the file keeps the writing order even
        // for the message-exchange group.
        for (const F& field : group.fields) {
            const std::string name = com::to_utf8(field.element);
            // SaveNode returns its failure as an HRESULT. Checking it with the field's own text
            // tells which value could not be written.
            LINDREL_CHECK_HRESULT(SaveNode(document, element, name.c_str(), WrittenValue(field, m_values)),
                                  field.write_check);
        }
        return S_OK;
    });
}

HRESULT LindrelObject::SaveNode(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pParentNode, const char* name,
                                const VARIANT& value) {
    return Guarded(kSubsystem, [&] {
        const CComBSTR element(name);
        // The name passed in is not expected to be null, so a null BSTR is treated as a failed
        // allocation.
        if (!element) _com_issue_error(E_OUTOFMEMORY);
        AppendValueElement(pDOMDoc, pParentNode, element, value, kSourceFile);
        return S_OK;
    });
}

// The argument is the "Document" element; LoadGroup finds the group's own element below it.
HRESULT LindrelObject::LoadMonitoringConfig(CComPtr<IXMLDOMNode> pParentNode) {
    return LoadGroup(kMonitoring, pParentNode);
}
HRESULT LindrelObject::LoadCommConfig(CComPtr<IXMLDOMNode> pParentNode) { return LoadGroup(kComm, pParentNode); }
HRESULT LindrelObject::LoadGpibConfig(CComPtr<IXMLDOMNode> pParentNode) { return LoadGroup(kGpib, pParentNode); }
HRESULT LindrelObject::LoadMsgExchangeConfig(CComPtr<IXMLDOMNode> pParentNode) {
    return LoadGroup(kMsgExchange, pParentNode);
}
HRESULT LindrelObject::LoadRs232Config(CComPtr<IXMLDOMNode> pParentNode) { return LoadGroup(kRs232, pParentNode); }

// The document is needed to create nodes, while the "Document" element is where the group is
// appended.
HRESULT LindrelObject::SaveMonitoringConfig(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pDocNode) {
    return SaveGroup(kMonitoring, pDOMDoc, pDocNode);
}
HRESULT LindrelObject::SaveCommConfig(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pDocNode) {
    return SaveGroup(kComm, pDOMDoc, pDocNode);
}
HRESULT LindrelObject::SaveGpibConfig(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pDocNode) {
    return SaveGroup(kGpib, pDOMDoc, pDocNode);
}
HRESULT LindrelObject::SaveMsgExchangeConfig(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pDocNode) {
    return SaveGroup(kMsgExchange, pDOMDoc, pDocNode);
}
HRESULT LindrelObject::SaveRs232Config(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pDocNode) {
    return SaveGroup(kRs232, pDOMDoc, pDocNode);
}

// ---- the file -----------------------------------------------------------------

HRESULT LindrelObject::Load() {
    Lock lock(m_lock);
    // The result may be S_FALSE, which also counts as success: some group fell back to defaults,
    // yet the load as a whole stands.
    const HRESULT result = Guarded(kSubsystem, [&] { return LoadFile(); });
    // A group that could not be read leaves its error information behind;
    // a success code carries none.
    if (SUCCEEDED(result)) SetErrorInfo(0, nullptr);
    return result;
}

// Gives S_OK when all groups were read, and also when the file is missing or not well-formed;
// S_FALSE when a group failed; and an error when the path is empty or the file has no "Document"
// element.
HRESULT LindrelObject::LoadFile() {
    HRESULT result = FAILED(RestoreAllDefaults()) ? S_FALSE : S_OK;
    // Read into a local first: if the store read throws, m_bstrFileName and m_bKeepAside still
    // describe the file of the previous Load.
    CComBSTR path = ReadStoreText(u"ConfigFilePath", kSourceFile);
    m_bstrFileName = std::move(path);
    m_bKeepAside = false;
    // Checked after the member is set, so an empty path stays stored and SaveFile refuses it too.
    LINDREL_CHECK(m_bstrFileName.Length() > 0, E_FAIL, "m_bstrFileName.Length() > 0");
    // What saves killed before their rename left beside the file.
    win::io::remove_stale_temporaries(HostPath(m_bstrFileName));

    const CComPtr<IXMLDOMDocument> document = NewDocument();
    // Makes load return only after parsing has ended; otherwise the flag tested below would not be
    // the final answer.
    ThrowIfFailed(document->put_async(VARIANT_FALSE));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A file that cannot be parsed shows in the flag rather than as a failed HRESULT, so both have
    // to be looked at.
    ThrowIfFailed(document->load(CComVariant(m_bstrFileName), &loaded));
    if (!loaded) {
        // Missing, unreadable or not well-formed: the defaults stand, and a
        // file that is there is kept aside before the next Save replaces it.
        m_bKeepAside = IsFile(m_bstrFileName);
        if (m_bKeepAside)
            ReportDamagedSettings(m_bstrFileName, kNotWellFormed, m_bstrFileName, kDefaultsStand);
        // A directory is reported but not kept aside, since IsFile was false for it. A path where
        // nothing exists passes both tests without a message.
        if (IsDirectory(m_bstrFileName))
            ReportUnusableSettings(m_bstrFileName, "the settings path names a directory, not a file; the default "
                                                   "settings stand");
        return S_OK;
    }
    const CComPtr<IXMLDOMNode> root = DocumentElement(document);
    // Set before the check that ends the load, so the next Save still moves the file away although
    // this Load fails.
    m_bKeepAside = root == nullptr;
    if (m_bKeepAside) ReportDamagedSettings(m_bstrFileName, kNoDocument, m_bstrFileName, kDefaultsStand);
    LINDREL_CHECK(root != nullptr, E_FAIL, "pDocNode != NULL");
    // A failed group does not stop the others. It does not set m_bKeepAside either, so the next
    // Save writes over the file in its place.
    for (auto read : kReaders)
        if (FAILED((this->*read)(root))) result = S_FALSE;
    return result;
}

HRESULT LindrelObject::Save() {
    Lock lock(m_lock);
    return Guarded(kSubsystem, [&] { return SaveFile(); });
}

HRESULT LindrelObject::SaveFile() {
    // The path comes from Load alone in this code, so an object that has not loaded one cannot
    // save.
    LINDREL_CHECK(m_bstrFileName.Length() > 0, E_INVALIDARG, "m_bstrFileName.Length() > 0");
    const CComPtr<IXMLDOMDocument> document = NewDocument();
    const CComPtr<IXMLDOMNode> root = NewElement(document, u"Document");
    LINDREL_CHECK(root != nullptr, E_POINTER, "pDocNode != NULL");
    AppendChild(document, root);
    // The whole document is built in memory first; a writer that fails ends the save before the
    // disk is touched.
    for (const Writer& writer : kWriters) LINDREL_CHECK_HRESULT((this->*writer.write)(document, root), writer.check);
    // Has to follow all the writers, since it places line breaks only around elements that are
    // already there.
    Indent(document, root, 0);
    // Must come before WriteDocument, which replaces whatever lies at the path. If the rename
    // fails, the exception also prevents that write.
    KeepAsideUnusableFile();
    WriteDocument(document, m_bstrFileName);
    return S_OK;
}

// Renames the file that the last Load could not use to "<name>.bad" (or
// "<name>.bad.<n>" when that exists), so that Save never replaces it.
void LindrelObject::KeepAsideUnusableFile() {
    if (!m_bKeepAside) return;
    // Allows "<name>.bad" and then "<name>.bad.1" to "<name>.bad.99".
    constexpr int kNames = 100;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int n = 0; n < kNames; ++n) {
        // Starts from the original path on each pass, so suffixes do not pile up: n = 2 gives
        // "<name>.bad.2".
        CComBSTR kept(m_bstrFileName);
        if (!kept || FAILED(kept.Append(u".bad")) ||
            (n > 0 && FAILED(kept.Append(CComBSTR(("." + std::to_string(n)).c_str())))))
            _com_issue_error(E_OUTOFMEMORY);
        // With no flags MoveFileExW does not replace an existing target, so files kept aside
        // earlier survive and the loop goes on to the next number.
        if (MoveFileExW(m_bstrFileName, kept, 0)) {
            // Cleared once the file has moved, so later saves do not rename the good file written
            // in its place.
            m_bKeepAside = false;
            ReportDamagedSettings(m_bstrFileName, "it could not be read as settings", kept,
                                  "the settings are saved anew in its place");
            return;
        }
        // Fetched right after the failed call, before another call can change it.
        error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            m_bKeepAside = false;  // gone meanwhile: nothing to keep
            return;
        }
        // Only a name already taken is worth another try; a different name would not cure, say, a
        // denied access.
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    // Reached when all names are taken or the rename failed otherwise. m_bKeepAside stays set, so
    // the next Save tries again.
    LINDREL_CHECK(false, HRESULT_FROM_WIN32(error), "MoveFileEx( m_bstrFileName, bstrKept, 0 )");
}

}  // namespace quor::lindrel
