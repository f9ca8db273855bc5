/*
 * Keeps the trigger and sync settings of the cards and units in an XML file and puts them back on
 * the hardware. The constructor finds the file through the registry, loads it or starts a new one,
 * and applies either the configuration it names or the factory settings. Two tables of settings
 * drive both directions: applying turns element texts into setter calls, and saving turns getter
 * results into element texts. An entry with an empty name holds the working settings that were
 * changed but not stored under a name. The members for the current name, the state and the
 * all-units flag must stay in step with the document, so the order of steps in the operations
 * matters.
 */
#include "hardware_access/model/trig_sync_config_store.h"

#include <optional>
#include <span>
#include <vector>

#include "common/report_error/report_error.h"
#include "hardware_access/model/ha_system.h"
#include "platform/com/bstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/com_error.h"
#include "platform/com/hresult.h"
#include "platform/win/file.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

using namespace CindralLib;

namespace {

// Raised when the registry value is missing or is not text, and also when the path built from it
// is too long.
constexpr HRESULT kNoRegistryKey = hr(0xC0049002);
constexpr char kShellKey[] = "SOFTWARE\\QUOR\\Shell\\1.0\\";
constexpr char kFolderName[] = "Velm";
constexpr char kFileName[] = "TrigSyncConfigurations.xml";
constexpr char kAsideSuffix[] = ".damaged";
// The longest path the original buffers of 260 bytes hold.
constexpr size_t kMaxPath = 259;

constexpr char16_t kRoot[] = u"TSConfigurations";
constexpr char16_t kConfiguration[] = u"Configuration";
constexpr char16_t kInitialName[] = u"InitialConfigurationName";
constexpr char16_t kConfigName[] = u"ConfigName";
constexpr char16_t kApplyToAll[] = u"ApplyToAllUnits";
constexpr char16_t kSync[] = u"SyncConfiguration";
constexpr char16_t kTrig[] = u"TrigConfiguration";
constexpr char16_t kSerial[] = u"UnitSerialNumber";
constexpr char16_t kScratch[] = u"Temp";

// The position of a text is the value it stands for, so FALSE must stay at 0 and TRUE at 1.
// ApplySetting recognises a boolean setting by the address of this very array, so a new boolean
// setting must use it and not a copy.
constexpr const char16_t* kBoolTexts[] = {u"FALSE", u"TRUE"};
// The index is cast straight to the enum when a setting is applied, so the order here must match
// the enum values; the same holds for the next two tables.
constexpr const char16_t* kSourceTexts[] = {u"SyncInternal", u"SyncDE9In", u"SyncBncIn"};
constexpr const char16_t* kPolarityTexts[] = {u"PolarityRisingEdge", u"PolarityFallingEdge"};
constexpr const char16_t* kLineTexts[] = {u"TrigA", u"TrigB"};

// One stored setting of a card or unit: its element, the texts of its
// values (indexed by value), its factory value and its accessors.
template <class Node>
struct Setting {
    const char16_t* element;
    std::span<const char16_t* const> texts;
    // Set directly by ApplySettings in the factory case, without any look at the document.
    LONG factory;
    LONG (*get)(Node&);
    void (*set)(Node&, LONG);
};

// In the order in which they are applied; the factory settings go the same way.
const Setting<CHaCard> kSyncSettings[] = {
    {u"SyncInternal", kBoolTexts, 1, [](CHaCard& c) -> LONG { return c.GetInternalSync(); },
     [](CHaCard& c, LONG v) { c.SetInternalSync(v != 0); }},
    {u"SyncDE9Out", kBoolTexts, 0, [](CHaCard& c) -> LONG { return c.GetDE9OutSync(); },
     [](CHaCard& c, LONG v) { c.SetDE9OutSync(v != 0); }},
    {u"SyncBncOut", kBoolTexts, 0, [](CHaCard& c) -> LONG { return c.GetBncOutSync(); },
     [](CHaCard& c, LONG v) { c.SetBncOutSync(v != 0); }},
    {u"SyncSource", kSourceTexts, SyncInternal, [](CHaCard& c) -> LONG { return c.GetSyncSource(); },
     [](CHaCard& c, LONG v) { c.SelectSyncSource(ESyncSource(v)); }},
};
// The file holds them in this order.
constexpr int kSyncWriteOrder[] = {0, 2, 1, 3};

// Both the order of applying and the order in the file; unlike the sync settings there is no
// separate write order.
const Setting<CHaUnit> kTrigSettings[] = {
    {u"BncTrigIn", kBoolTexts, 0, [](CHaUnit& u) -> LONG { return u.GetBncTrigIn(); },
     [](CHaUnit& u, LONG v) { u.SetBncTrigIn(v != 0); }},
    {u"BncTrigOut", kBoolTexts, 0, [](CHaUnit& u) -> LONG { return u.GetBncTrigOut(); },
     [](CHaUnit& u, LONG v) { u.SetBncTrigOut(v != 0); }},
    {u"BncTrigInPolarity", kPolarityTexts, PolarityRisingEdge,
     [](CHaUnit& u) -> LONG { return u.GetBncTrigInPolarity(); },
     [](CHaUnit& u, LONG v) { u.SelectBncTrigInPolarity(ETrigPolarity(v)); }},
    {u"BncTrigOutPolarity", kPolarityTexts, PolarityRisingEdge,
     [](CHaUnit& u) -> LONG { return u.GetBncTrigOutPolarity(); },
     [](CHaUnit& u, LONG v) { u.SelectBncTrigOutPolarity(ETrigPolarity(v)); }},
    {u"BncTrigInLine", kLineTexts, TrigA, [](CHaUnit& u) -> LONG { return u.GetBncTrigInLine(); },
     [](CHaUnit& u, LONG v) { u.SelectBncTrigInLine(ETrigLine(v)); }},
    {u"BncTrigOutLine", kLineTexts, TrigB, [](CHaUnit& u) -> LONG { return u.GetBncTrigOutLine(); },
     [](CHaUnit& u, LONG v) { u.SelectBncTrigOutLine(ETrigLine(v)); }},
    {u"BncTrigLink", kBoolTexts, 0, [](CHaUnit& u) -> LONG { return u.GetBncTrigLink(); },
     [](CHaUnit& u, LONG v) { u.SetBncTrigLink(v != 0); }},
};

// ---- the DOM ------------------------------------------------------------------------

void CheckDom(HRESULT result, IUnknown* object, REFIID iid) {
    // Success codes such as S_FALSE pass, so callers that need an object still have to test the
    // returned pointer for null.
    if (FAILED(result)) _com_issue_errorex(result, object, iid);
}

CComBSTR Text(std::u16string_view text) {
    CComBSTR result(text);
    if (!result) QuorReportError::RaiseError(E_OUTOFMEMORY);
    return result;
}

std::u16string TextOf(IXMLDOMNode* node) {
    CComBSTR text;
    CheckDom(node->get_text(&text), node, IXMLDOMNode::iid);
    return std::u16string(quor::com::bstr_view(text));
}

void SetTextOf(IXMLDOMNode* node, std::u16string_view text) {
    CheckDom(node->put_text(Text(text)), node, IXMLDOMNode::iid);
}

// White space is preserved on loading, so text nodes can stand between the elements; the type test
// skips them. The comparison of names is case-sensitive.
bool IsElementNamed(IXMLDOMNode* node, std::u16string_view name) {
    DOMNodeType type = NODE_INVALID;
    CheckDom(node->get_nodeType(&type), node, IXMLDOMNode::iid);
    if (type != NODE_ELEMENT) return false;
    CComBSTR node_name;
    CheckDom(node->get_nodeName(&node_name), node, IXMLDOMNode::iid);
    return quor::com::bstr_view(node_name) == name;
}

// The first child element of that name, or null.
CComPtr<IXMLDOMNode> ChildNamed(IXMLDOMNode* parent, std::u16string_view name) {
    // Looks at direct children only, whereas ElementsNamed searches the whole document.
    CComPtr<IXMLDOMNode> child;
    CheckDom(parent->get_firstChild(&child), parent, IXMLDOMNode::iid);
    while (child && !IsElementNamed(child, name)) {
        CComPtr<IXMLDOMNode> next;
        CheckDom(child->get_nextSibling(&next), child, IXMLDOMNode::iid);
        child = next;
    }
    return child;
}

// As ChildNamed, but E_POINTER when there is none.
CComPtr<IXMLDOMNode> RequiredChild(IXMLDOMNode* parent, std::u16string_view name) {
    if (!parent) QuorReportError::RaiseError(E_POINTER);
    CComPtr<IXMLDOMNode> child = ChildNamed(parent, name);
    if (!child) QuorReportError::RaiseError(E_POINTER);
    return child;
}

// Every element of that name in document order.
std::vector<CComPtr<IXMLDOMNode>> ElementsNamed(IXMLDOMDocument* document, std::u16string_view name) {
    CComPtr<IXMLDOMNodeList> list;
    CheckDom(document->getElementsByTagName(Text(name), &list), document, IXMLDOMDocument::iid);
    // The nodes are copied out and referenced here, so the result does not depend on the list once
    // the document is changed.
    std::vector<CComPtr<IXMLDOMNode>> result;
    if (!list) return result;
    LONG length = 0;
    CheckDom(list->get_length(&length), list, IXMLDOMNodeList::iid);
    for (LONG i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> item;
        CheckDom(list->get_item(i, &item), list, IXMLDOMNodeList::iid);
        if (item) result.push_back(item);
    }
    return result;
}

// No value means that the node is not an element or has no such text attribute. That differs from
// an empty text: an entry without ConfigName does not match the empty name.
std::optional<std::u16string> AttributeOf(IXMLDOMNode* node, std::u16string_view name) {
    CComPtr<IXMLDOMElement> element;
    if (FAILED(node->QueryInterface(IXMLDOMElement::iid, reinterpret_cast<void**>(&element)))) return std::nullopt;
    CComVariant value;
    CheckDom(element->getAttribute(Text(name), &value), element, IXMLDOMElement::iid);
    if (value.vt != VT_BSTR) return std::nullopt;
    return std::u16string(quor::com::bstr_view(value.bstrVal));
}

// The new element belongs to no parent yet; it becomes part of the file only after Append and a
// later save.
CComPtr<IXMLDOMElement> NewElement(IXMLDOMDocument* document, std::u16string_view name) {
    CComPtr<IXMLDOMElement> element;
    CheckDom(document->createElement(Text(name), &element), document, IXMLDOMDocument::iid);
    if (!element) QuorReportError::RaiseError(E_POINTER);
    return element;
}

void SetAttribute(IXMLDOMElement* element, std::u16string_view name, std::u16string_view value) {
    CComVariant text(Text(value));
    CheckDom(element->setAttribute(Text(name), text), element, IXMLDOMElement::iid);
}

void Append(IXMLDOMNode* parent, IXMLDOMNode* child) {
    CComPtr<IXMLDOMNode> appended;
    CheckDom(parent->appendChild(child, &appended), parent, IXMLDOMNode::iid);
}

// A node without a parent is already detached, which is not an error. The change is in memory only
// until Save.
void Detach(IXMLDOMNode* node) {
    CComPtr<IXMLDOMNode> parent;
    CheckDom(node->get_parentNode(&parent), node, IXMLDOMNode::iid);
    if (!parent) return;
    CComPtr<IXMLDOMNode> removed;
    CheckDom(parent->removeChild(node, &removed), parent, IXMLDOMNode::iid);
}

void AppendValue(IXMLDOMDocument* document, IXMLDOMNode* parent, std::u16string_view name,
                 std::u16string_view value) {
    CComPtr<IXMLDOMElement> element = NewElement(document, name);
    SetTextOf(element, value);
    Append(parent, element);
}

// ---- values --------------------------------------------------------------------------

std::u16string_view NameOf(BSTR name) { return quor::com::bstr_view(name); }

// Without a zero, find gives npos and substr then returns the whole text.
std::u16string_view UpToZero(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

std::u16string SerialOf(const CHaUnit& unit) {
    CComBSTR serial;
    // Attach takes over the string that the unit returned, so it is freed here. Cutting at the
    // first zero turns a padded "AB12\0\0" into "AB12", the form that can be stored in an
    // attribute and compared on reading.
    serial.Attach(unit.GetSerialNumber());
    return std::u16string(UpToZero(quor::com::bstr_view(serial)));
}

// Whether the text survives being written to the file and read back.
bool FileCanHold(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A carriage return is refused along with the other control characters, because an XML
        // parser turns it into a line feed on reading and the name would no longer match.
        if (c < 0x20 && c != u'\t' && c != u'\n') return false;
        // These two code units are not valid characters in XML.
        if (c == 0xFFFE || c == 0xFFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one right after it: D83D DE00 passes and both are
            // consumed, while D83D at the end or before an ordinary letter is refused.
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The operations that take a name call this first, so a name that cannot be stored is refused
// before the hardware, the members or the file change.
void CheckName(BSTR name) {
    if (!FileCanHold(NameOf(name))) QuorReportError::RaiseError(E_INVALIDARG);
}

template <class Node>
void ApplySetting(const Setting<Node>& setting, Node& node, IXMLDOMNode* parent) {
    // A missing element raises E_POINTER. Settings earlier in the table have been applied by then
    // and are not taken back.
    const std::u16string text = TextOf(RequiredChild(parent, setting.element));
    if (setting.texts.data() == kBoolTexts) {
        // Anything but "TRUE" is false.
        setting.set(node, text == kBoolTexts[1]);
        return;
    }
    // For example "SyncBncIn" is found at index 2, and 2 goes to the setter. A text that is not in
    // the table leaves the setting as it is on the hardware.
    for (size_t value = 0; value < setting.texts.size(); ++value) {
        if (text == setting.texts[value]) {
            setting.set(node, LONG(value));
            return;
        }
    }
}

// The factory values, or those of the element's children.
template <class Node, size_t N>
void ApplySettings(const Setting<Node> (&settings)[N], Node& node, IXMLDOMNode* element, bool factory) {
    // Checked before the loop, so a missing parent element raises before the first setter is
    // called.
    if (!factory && !element) QuorReportError::RaiseError(E_POINTER);
    for (const auto& setting : settings) {
        if (factory) {
            setting.set(node, setting.factory);
        } else {
            ApplySetting(setting, node, element);
        }
    }
}

template <class Node>
void WriteSetting(const Setting<Node>& setting, Node& node, IXMLDOMDocument* document, IXMLDOMNode* parent) {
    // The value comes from the card or unit itself, not from a copy in the store. One outside the
    // table is written as an empty text, which ApplySetting later matches with no entry of an enum
    // table, so that setting is then left alone.
    const LONG value = setting.get(node);
    const bool known = value >= 0 && size_t(value) < setting.texts.size();
    AppendValue(document, parent, setting.element, known ? setting.texts[size_t(value)] : u"");
}

// Copies the handles from the array that the given list method fills, so that callers can loop
// over them without managing the array.
std::vector<ULONG> Handles(const CHaSystem& owner, void (CHaSystem::*list)(SAFEARRAY**) const) {
    SAFEARRAY* array = nullptr;
    (owner.*list)(&array);
    std::vector<ULONG> result;
    // These start values describe an empty range: if the bounds cannot be read, the loop does not
    // run and the result is empty.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        LONG h = 0;
        SafeArrayGetElement(array, &i, &h);
        result.push_back(ULONG(h));
    }
    SafeArrayDestroy(array);
    return result;
}

std::vector<ULONG> CardsOf(const CHaSystem& owner) { return Handles(owner, &CHaSystem::GetCardList); }
std::vector<ULONG> UnitsOf(const CHaSystem& owner) { return Handles(owner, &CHaSystem::GetUnitList); }

// An unknown handle raises E_HANDLE, so callers can use the reference without a test; UnitOf does
// the same for units.
CHaCard& CardOf(const CHaSystem& owner, ULONG h) {
    CHaCard* card = owner.GetCard(h);
    if (!card) QuorReportError::RaiseError(E_HANDLE);
    return *card;
}

CHaUnit& UnitOf(const CHaSystem& owner, ULONG h) {
    CHaUnit* unit = owner.GetUnit(h);
    if (!unit) QuorReportError::RaiseError(E_HANDLE);
    return *unit;
}

// The text value "ConfigPath", or no value when it is missing or not text.
std::optional<std::string> ReadConfigPath() {
    HKEY key = nullptr;
    // This call creates the key if it does not exist. The path is then still missing, because a
    // fresh key has no values.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kShellKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = REG_NONE;
    DWORD size = 0;
    std::optional<std::string> result;
    // The first query gets only the type and the size, the second fills a buffer of that size.
    if (RegQueryValueExA(key, "ConfigPath", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::string text(size, '\0');
        if (RegQueryValueExA(key, "ConfigPath", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS) {
            // The stored size may or may not include a closing zero, so the text is cut to the
            // size returned and then at the first zero.
            text.resize(std::min<size_t>(size, text.size()));
            result = text.substr(0, text.find('\0'));
        }
    }
    RegCloseKey(key);
    return result;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Moves a file that does not load out of the way, under the first free name.
void KeepAside(const std::string& path) {
    // The names tried are the path with ".damaged", then ".damaged2", ".damaged3" and so on up to
    // ".damaged999". The move is made without the replace flag, so a file set aside earlier is not
    // overwritten.
    std::string aside = path + kAsideSuffix;
    for (int n = 2; FileExists(aside) && n < 1000; ++n) aside = path + kAsideSuffix + std::to_string(n);
    MoveFileExA(path.c_str(), aside.c_str(), 0);
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

CTrigSyncConfigStore::CTrigSyncConfigStore(CHaSystem* owner) : owner_(owner) {
    // The path and an empty document must exist before OpenFile, which loads one into the other.
    // OpenFile also applies settings to the cards and units of the owner, so the owner must
    // already be able to list them.
    LocateFile();
    CheckDom(quor::xml::CreateDOMDocument(IXMLDOMDocument::iid, reinterpret_cast<void**>(&document_)), nullptr,
             IXMLDOMDocument::iid);
    if (!document_) QuorReportError::RaiseError(E_POINTER);
    OpenFile();
}

void CTrigSyncConfigStore::LocateFile() {
    const std::optional<std::string> configured = ReadConfigPath();
    if (!configured || configured->size() > kMaxPath) QuorReportError::RaiseError(kNoRegistryKey);
    folder_ = *configured;
    // A configured "C:\Data" and "C:\Data\" both lead to
    // "C:\Data\Velm\TrigSyncConfigurations.xml".
    if (folder_.empty() || folder_.back() != '\\') folder_ += '\\';
    folder_ += kFolderName;
    path_ = folder_ + "\\" + kFileName;
    if (folder_.size() > kMaxPath || path_.size() > kMaxPath) QuorReportError::RaiseError(kNoRegistryKey);
}

void CTrigSyncConfigStore::OpenFile() {
    // With synchronous loading, the result of load is final when the call returns.
    CheckDom(document_->put_async(VARIANT_FALSE), document_, IXMLDOMDocument::iid);
    // Names of spaces only must read back as they were written.
    CheckDom(document_->put_preserveWhiteSpace(VARIANT_TRUE), document_, IXMLDOMDocument::iid);
    CComVariant source(Text(quor::win::to_utf16(path_)));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT hr = document_->load(source, &loaded);
    // A document without a root element counts as not loaded, since entries could not be appended
    // to it.
    if (FAILED(hr) || loaded != VARIANT_TRUE || !Root()) {
        // A file that is present but does not load is set aside first; one that is merely absent
        // is simply created.
        CreateFile(FileExists(path_));
        return;
    }
    const auto initial = ElementsNamed(document_, kInitialName);
    // Without a stored name the empty one is used, which looks for the entry with the working
    // settings.
    current_name_ = initial.empty() ? std::u16string() : TextOf(initial.front());
    state_ = EvaluateConfiguration(current_name_);
    // Only CurrentConfiguration and UserConfiguration are applied from the file at opening. A
    // configuration with settings per unit waits for a LoadConfiguration with force, and the
    // factory settings are used until then.
    const bool factory =
        state_ == DefaultConfiguration || state_ == InvalidUserConfiguration || state_ == ApplicableUserConfiguration;
    // The name read stays the current one, even under the factory settings.
    const std::u16string name = current_name_;
    // The local copy is needed because ApplyConfiguration assigns current_name_ and goes on using
    // its argument; a view into current_name_ itself would dangle after the assignment.
    ApplyConfiguration(name, factory);
}

void CTrigSyncConfigStore::CreateFile(bool existed) {
    // The result is not tested, because the call also fails when the folder already exists; a
    // folder that is really missing shows up when the save fails.
    CreateDirectoryA(folder_.c_str(), nullptr);
    if (existed) KeepAside(path_);
    // A new document replaces the one whose load failed, so nothing of that attempt is carried
    // over.
    CComPtr<IXMLDOMDocument> fresh;
    CheckDom(quor::xml::CreateDOMDocument(IXMLDOMDocument::iid, reinterpret_cast<void**>(&fresh)), nullptr,
             IXMLDOMDocument::iid);
    document_ = fresh;
    Append(document_, NewElement(document_, kRoot));
    current_name_.clear();
    state_ = DefaultConfiguration;
    CComVariant target(Text(quor::win::to_utf16(path_)));
    // Without a file the store goes on in memory only, without a document.
    if (FAILED(document_->save(target))) document_ = nullptr;
    // Puts the factory values on the hardware in either case and touches the document only if
    // there still is one.
    ResetToFactorySettings();
}

// ---- lookups and evaluation -----------------------------------------------------------------

CComPtr<IXMLDOMNode> CTrigSyncConfigStore::Root() const {
    // Needs a document, which callers check beforehand; the result is null when there is no root
    // element.
    CComPtr<IXMLDOMElement> root;
    CheckDom(document_->get_documentElement(&root), document_, IXMLDOMDocument::iid);
    return CComPtr<IXMLDOMNode>(root.p);
}

// Names are compared as values, never put into a query.
CComPtr<IXMLDOMNode> CTrigSyncConfigStore::FindConfiguration(std::u16string_view name) const {
    for (const auto& configuration : ElementsNamed(document_, kConfiguration)) {
        // An entry without the attribute compares unequal to every name, the empty one included.
        // If a name occurs twice, the first in document order wins.
        if (AttributeOf(configuration, kConfigName) == name) return configuration;
    }
    return nullptr;
}

EConfigState CTrigSyncConfigStore::EvaluateConfiguration(std::u16string_view name) const {
    if (!owner_ || !document_) QuorReportError::RaiseError(E_POINTER);
    const CComPtr<IXMLDOMNode> configuration = FindConfiguration(name);
    // A name without an entry is invalid, except while the store is still in the state
    // NotConfigured, where it means that the defaults apply.
    if (!configuration) return state_ != NotConfigured ? InvalidUserConfiguration : DefaultConfiguration;
    // Only the exact text "TRUE" counts as applying to all units. With anything else, or without
    // the attribute, the entry is ApplicableUserConfiguration, even under the empty name; serial
    // numbers are not compared here.
    if (AttributeOf(configuration, kApplyToAll) == kBoolTexts[1]) {
        return name.empty() ? CurrentConfiguration : UserConfiguration;
    }
    return ApplicableUserConfiguration;
}

// ---- applying -------------------------------------------------------------------------------

void CTrigSyncConfigStore::ApplyConfiguration(std::u16string_view name, bool factory) {
    if (factory) {
        // The factory path reads neither the name nor the document, so it also works without a
        // file. It leaves current_name_ and state_ to the caller.
        for (const ULONG card : CardsOf(*owner_)) ApplySyncConfiguration(card, nullptr, true);
        apply_to_all_units_ = false;
        for (const ULONG unit : UnitsOf(*owner_)) ApplyTrigConfiguration(unit, nullptr, true);
        return;
    }
    current_name_ = std::u16string(name);
    if (!document_) QuorReportError::RaiseError(E_POINTER);
    const CComPtr<IXMLDOMNode> configuration = FindConfiguration(name);
    if (!configuration) QuorReportError::RaiseError(E_POINTER);
    // A missing sync element is an error as soon as there is a card to apply it to; with no cards
    // it goes unnoticed.
    const CComPtr<IXMLDOMNode> sync = ChildNamed(configuration, kSync);
    for (const ULONG card : CardsOf(*owner_)) ApplySyncConfiguration(card, sync, false);
    const auto all = AttributeOf(configuration, kApplyToAll);
    if (!all) QuorReportError::RaiseError(E_POINTER);
    apply_to_all_units_ = *all == kBoolTexts[1];
    if (!apply_to_all_units_) {
        ApplyPerUnit(configuration);
        return;
    }
    const CComPtr<IXMLDOMNode> trig = ChildNamed(configuration, kTrig);
    // Here a missing trigger element is not an error: each unit then gets the factory settings.
    for (const ULONG unit : UnitsOf(*owner_)) ApplyTrigConfiguration(unit, trig, !trig);
}

// Each unit takes its own entry; one unit without an entry gets the factory
// settings and an entry of its own, a second one is an error.
void CTrigSyncConfigStore::ApplyPerUnit(IXMLDOMNode* configuration) {
    bool one_missing = false;
    for (const ULONG unit : UnitsOf(*owner_)) {
        const std::u16string serial = SerialOf(UnitOf(*owner_, unit));
        CComPtr<IXMLDOMNode> entry;
        CComPtr<IXMLDOMNode> child;
        CheckDom(configuration->get_firstChild(&child), configuration, IXMLDOMNode::iid);
        while (child && !entry) {
            // The first entry with the right serial number is taken. The loop stops there, because
            // its condition also tests entry.
            if (IsElementNamed(child, kTrig) && AttributeOf(child, kSerial) == serial) entry = child;
            CComPtr<IXMLDOMNode> next;
            CheckDom(child->get_nextSibling(&next), child, IXMLDOMNode::iid);
            child = next;
        }
        if (entry) {
            ApplyTrigConfiguration(unit, entry, false);
            continue;
        }
        // With units A and B and an entry only for A, B gets the factory settings and the
        // configuration is rewritten after the loop. With no entry for either, the second one
        // raises E_UNEXPECTED and nothing is written.
        ApplyTrigConfiguration(unit, nullptr, true);
        if (one_missing) QuorReportError::RaiseError(E_UNEXPECTED);
        one_missing = true;
    }
    if (one_missing) {
        const CComBSTR name = Text(current_name_);
        // Replaces the whole entry with what the present units now hold, so entries for units that
        // are not present are dropped. Under the empty name AddConfiguration returns at once and
        // nothing is written.
        AddConfiguration(name);
    }
}

void CTrigSyncConfigStore::ApplySyncConfiguration(ULONG h, IXMLDOMNode* sync, bool factory) {
    ApplySettings(kSyncSettings, CardOf(*owner_, h), sync, factory);
}

void CTrigSyncConfigStore::ApplyTrigConfiguration(ULONG h, IXMLDOMNode* trig, bool factory) {
    ApplySettings(kTrigSettings, UnitOf(*owner_, h), trig, factory);
}

// ---- writing --------------------------------------------------------------------------------

void CTrigSyncConfigStore::Save() {
    CComVariant target(Text(quor::win::to_utf16(path_)));
    CheckDom(document_->save(target), document_, IXMLDOMDocument::iid);
}

void CTrigSyncConfigStore::WriteInitialName() {
    const CComPtr<IXMLDOMNode> root = Root();
    if (!root) QuorReportError::RaiseError(E_POINTER);
    CComPtr<IXMLDOMNode> initial = ChildNamed(root, kInitialName);
    if (!initial) initial = NewElement(document_, kInitialName);
    SetTextOf(initial, current_name_);
    // Appending moves an existing one to the end.
    Append(root, initial);
}

void CTrigSyncConfigStore::RemoveInitialName() {
    const CComPtr<IXMLDOMNode> root = Root();
    if (!root) return;
    // Changes the document in memory only; the callers reach Save through DeleteConfiguration.
    if (const CComPtr<IXMLDOMNode> initial = ChildNamed(root, kInitialName)) Detach(initial);
}

void CTrigSyncConfigStore::SaveCurrentConfiguration() {
    // Appends a new entry without looking for an old one of the same name, so callers delete that
    // one first. Without a document it does nothing, which lets the store go on in memory.
    if (!document_) return;
    WriteInitialName();
    const CComPtr<IXMLDOMElement> configuration = NewElement(document_, kConfiguration);
    SetAttribute(configuration, kConfigName, current_name_);
    SetAttribute(configuration, kApplyToAll, kBoolTexts[apply_to_all_units_]);
    const std::vector<ULONG> cards = CardsOf(*owner_);
    // One card can stand for all, since applying a configuration gives every card the same sync
    // settings. Without a card the entry has no sync element.
    if (!cards.empty()) WriteSyncConfiguration(cards.front(), configuration);
    const std::vector<ULONG> units = UnitsOf(*owner_);
    if (!apply_to_all_units_) {
        // Settings per unit need the serial number, by which ApplyPerUnit finds them again; for
        // shared settings the first unit is enough.
        for (const ULONG unit : units) WriteTrigConfiguration(unit, configuration, true);
    } else if (!units.empty()) {
        WriteTrigConfiguration(units.front(), configuration, false);
    }
    Append(Root(), configuration);
    Save();
}

void CTrigSyncConfigStore::WriteSyncConfiguration(ULONG h, IXMLDOMNode* configuration) {
    CHaCard& card = CardOf(*owner_, h);
    const CComPtr<IXMLDOMElement> sync = NewElement(document_, kSync);
    // The order 0, 2, 1, 3 puts SyncInternal, SyncBncOut, SyncDE9Out and SyncSource into the file,
    // while the table itself applies SyncDE9Out before SyncBncOut.
    for (const int i : kSyncWriteOrder) WriteSetting(kSyncSettings[i], card, document_, sync);
    Append(configuration, sync);
}

void CTrigSyncConfigStore::WriteTrigConfiguration(ULONG h, IXMLDOMNode* parent, bool with_serial_number) {
    CHaUnit& unit = UnitOf(*owner_, h);
    const CComPtr<IXMLDOMElement> trig = NewElement(document_, kTrig);
    if (with_serial_number) SetAttribute(trig, kSerial, SerialOf(unit));
    for (const auto& setting : kTrigSettings) WriteSetting(setting, unit, document_, trig);
    Append(parent, trig);
}

void CTrigSyncConfigStore::DeleteConfiguration(std::u16string_view name) {
    if (!document_) return;
    if (const CComPtr<IXMLDOMNode> configuration = FindConfiguration(name)) Detach(configuration);
    // Saves even when no entry was found; AcknowledgeInvalidState relies on this to store the
    // removal of the initial name.
    Save();
}

// ---- operations -------------------------------------------------------------------------------

BSTR CTrigSyncConfigStore::GetConfigName() const {
    // The caller receives a string of its own and has to free it.
    BSTR copy = quor::com::bstr_from_utf16(current_name_);
    if (!copy) QuorReportError::RaiseError(E_OUTOFMEMORY);
    return copy;
}

void CTrigSyncConfigStore::SetApplyToAllUnitsBasedOnUnit(bool flag, ULONG unit) {
    // The handle is checked before the flag changes. When the flag is cleared, the unit plays no
    // part.
    if (flag) owner_->ValidateUnitHandle(unit);
    apply_to_all_units_ = flag;
    if (flag) {
        if (!document_) QuorReportError::RaiseError(E_POINTER);
        // The scratch element never enters the document.
        const CComPtr<IXMLDOMElement> scratch = NewElement(document_, kScratch);
        // Copies the settings by way of XML: the given unit is written to the scratch element and
        // read back into every unit, so the table of settings serves here too.
        WriteTrigConfiguration(unit, scratch, false);
        const CComPtr<IXMLDOMNode> trig = RequiredChild(scratch, kTrig);
        for (const ULONG each : UnitsOf(*owner_)) ApplyTrigConfiguration(each, trig, false);
    }
    MarkSettingsChanged();
}

SAFEARRAY* CTrigSyncConfigStore::GetConfigurationList() const {
    if (!document_) QuorReportError::RaiseError(E_POINTER);
    std::vector<std::u16string> names;
    for (const auto& configuration : ElementsNamed(document_, kConfiguration)) {
        // The working settings have an empty name and are left out. With no named entries the
        // caller gets an array of length zero.
        if (auto name = AttributeOf(configuration, kConfigName); name && !name->empty()) names.push_back(*name);
    }
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(names.size()));
    if (!array) QuorReportError::RaiseError(E_OUTOFMEMORY);
    for (LONG i = 0; i < LONG(names.size()); ++i) {
        const CComBSTR name(names[size_t(i)]);
        // SafeArrayPutElement stores a copy of the string, so the local one may be freed.
        // Destroying the array on failure also frees the strings already put in.
        if (!name || FAILED(SafeArrayPutElement(array, &i, name))) {
            SafeArrayDestroy(array);
            QuorReportError::RaiseError(E_OUTOFMEMORY);
        }
    }
    return array;
}

void CTrigSyncConfigStore::AddConfiguration(BSTR name) {
    CheckName(name);
    const std::u16string wanted(NameOf(name));
    if (wanted.empty()) return;
    // The working settings are now stored under a name, so their unnamed entry goes, as does an
    // older entry with the wanted name.
    DeleteConfiguration(u"");
    DeleteConfiguration(wanted);
    // Must come before the save, which takes both the entry's name and the initial name from
    // current_name_.
    current_name_ = wanted;
    SaveCurrentConfiguration();
    state_ = UserConfiguration;
}

void CTrigSyncConfigStore::RemoveConfiguration(BSTR name) {
    CheckName(name);
    const std::u16string wanted(NameOf(name));
    // Removing the current configuration also resets the hardware; removing another one only
    // changes the file.
    if (wanted == current_name_) ResetToFactorySettings();
    DeleteConfiguration(wanted);
}

ELoadConfigResult CTrigSyncConfigStore::LoadConfiguration(BSTR name, bool force) {
    CheckName(name);
    const std::u16string wanted(NameOf(name));
    const EConfigState evaluated = EvaluateConfiguration(wanted);
    if (evaluated == ApplicableUserConfiguration && !force) return ApplicableConfigurationNotLoaded;
    // The working settings evaluate as CurrentConfiguration when they apply to all units, and so
    // cannot be loaded by the empty name.
    if (evaluated != UserConfiguration && evaluated != ApplicableUserConfiguration) {
        return InvalidConfigurationNotLoaded;
    }
    current_name_ = wanted;
    ApplyConfiguration(wanted, false);
    // Comes after applying, so if that raises, this step does not record the new name as the one
    // to open with.
    WriteInitialName();
    Save();
    return ValidConfigurationLoaded;
}

void CTrigSyncConfigStore::AcknowledgeInvalidState() {
    if (state_ != InvalidUserConfiguration && state_ != ApplicableUserConfiguration) return;
    if (document_) RemoveInitialName();
    current_name_.clear();
    // This call also writes the file, including the removal above. No settings are applied here,
    // because OpenFile has already chosen the factory ones for both states.
    DeleteConfiguration(u"");
    state_ = DefaultConfiguration;
}

void CTrigSyncConfigStore::ResetToFactorySettings() {
    state_ = DefaultConfiguration;
    apply_to_all_units_ = false;
    // Cleared here because the factory path of ApplyConfiguration does not touch the name.
    current_name_.clear();
    ApplyConfiguration(u"", true);
    if (!document_) return;
    RemoveInitialName();
    DeleteConfiguration(u"");
    Save();
}

void CTrigSyncConfigStore::MarkSettingsChanged() {
    // Suppose "A" is loaded and a setting changes: the entry "A" stays as stored, while the new
    // values go into a fresh unnamed entry and the initial name becomes empty. Deleting the old
    // unnamed entry first keeps a second one from piling up.
    DeleteConfiguration(u"");
    current_name_.clear();
    SaveCurrentConfiguration();
    state_ = CurrentConfiguration;
}
