// Recipient and macro records through COM activation, and their
// collections as an owner inside the server makes and fills them, persisted
// under nodes of in-memory documents.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/com/enumerator.h"
#include "platform/win/registry.h"
#include "platform/com/registry_text.h"
#include "remote/settings/record_collections.h"
#include "remote/settings/tests/lindrel_root.h"

using namespace LINDRELLib;
using namespace quor::lindrel::testing;
using MacroCollection = quor::lindrel::KvMacroCollection;
using RecipientCollection = quor::lindrel::KvRecipientConfigCollection;

namespace {

// The BSTR is only read; whoever passed it still owns and frees it.
std::string text_of(BSTR text) { return quor::com::to_utf8(quor::com::bstr_view(text)); }

// A text that does not parse is reported together with the XML, but the document is returned all
// the same, so the calling test runs on.
CComPtr<IXMLDOMDocument> parse(const std::string& xml) {
    CComPtr<IXMLDOMDocument> document;
    EXPECT_EQ(quor::xml::CreateDOMDocument(IXMLDOMDocument::iid, reinterpret_cast<void**>(&document)), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(CComBSTR(xml.c_str()), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE) << xml;
    return document;
}

std::string xml_of(IXMLDOMNode* node) {
    CComBSTR xml;
    EXPECT_EQ(node->get_xml(&xml), S_OK);
    return text_of(xml);
}

CComPtr<IXMLDOMNode> root_of(IXMLDOMDocument* document) {
    CComPtr<IXMLDOMElement> root;
    EXPECT_EQ(document->get_documentElement(&root), S_OK);
    return CComPtr<IXMLDOMNode>(root);
}

// The call's result is not checked: a path without a match comes back as a null pointer, which one
// test compares against and which a load would receive as its element.
CComPtr<IXMLDOMNode> select(IXMLDOMNode* node, const char* path) {
    CComPtr<IXMLDOMNode> found;
    node->selectSingleNode(CComBSTR(path), &found);
    return found;
}

// The caller owns the returned array, either by handing it to a CComVariant or by destroying it.
SAFEARRAY* vector_of(VARTYPE vt, LONG lower, std::initializer_list<LONG> values) {
    SAFEARRAY* array = SafeArrayCreateVector(vt, lower, static_cast<ULONG>(values.size()));
    // Indices start at the lower bound, not at 0: with lower bound 1, the values 7, -8, 9 go to
    // indices 1, 2 and 3.
    LONG index = lower;
    for (LONG value : values) {
        // SafeArrayPutElement copies as many bytes as the array's element size from the pointer it
        // gets, so a 16-bit array needs a 16-bit source variable.
        if (vt == VT_I2) {
            SHORT narrow = static_cast<SHORT>(value);
            SafeArrayPutElement(array, &index, &narrow);
        } else {
            SafeArrayPutElement(array, &index, &value);
        }
        ++index;
    }
    return array;
}

// Reads the list as an outside caller would and checks its form at each use: an array of VT_I4
// with lower bound 0, whatever bounds the array had that was put in. The variant frees the array
// on return.
std::vector<LONG> sub_suffixes(IKvRecipientConfig* record) {
    CComVariant list;
    EXPECT_EQ(record->get_SubSuffixList(&list), S_OK);
    EXPECT_EQ(list.vt, VT_ARRAY | VT_I4);
    LONG lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(list.parray, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(list.parray, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    std::vector<LONG> values;
    // The upper bound is inclusive. Two entries give bounds 0 and 1; an empty list gives 0 and -1,
    // so the loop body does not run.
    for (LONG i = lower; i <= upper; ++i) {
        LONG value = 0;
        SafeArrayGetElement(list.parray, &i, &value);
        values.push_back(value);
    }
    return values;
}

// Every value of a recipient record, as text.
std::string describe(IKvRecipientConfig* record) {
    CComBSTR class_id, name;
    LONG suffix = 0;
    ERecipientType type{};
    VARIANT_BOOL auto_start = 0;
    record->get_ClassId(&class_id);
    record->get_DefinedName(&name);
    record->get_Suffix(&suffix);
    record->get_RecipientType(&type);
    record->get_AutoStart(&auto_start);
    // The order is class text, suffix, type, flag, name, then each sub-suffix with a comma after
    // it. The sample record reads "A|3|1|-1|B|5,6,", where -1 is VARIANT_TRUE. Tests compare the
    // whole text, so one changed value shows together with all those that stayed.
    std::string text = text_of(class_id) + "|" + std::to_string(suffix) + "|" + std::to_string(type) + "|" +
                       std::to_string(auto_start) + "|" + text_of(name) + "|";
    for (LONG sub : sub_suffixes(record)) text += std::to_string(sub) + ",";
    return text;
}

class LindrelRecords : public LindrelRoot {
protected:
    static CComPtr<IKvRecipientConfig> new_recipient() {
        return create<IKvRecipientConfig>(KvRecipientConfig::clsid);
    }
    static CComPtr<IKvMacro> new_macro() { return create<IKvMacro>(KvMacro::clsid); }

    // These values and kSampleRecipient describe the same record and must change together, because
    // saving this one is expected to give exactly that text.
    static CComPtr<IKvRecipientConfig> sample_recipient() {
        CComPtr<IKvRecipientConfig> record = new_recipient();
        record->put_ClassId(CComBSTR(u"A"));
        record->put_Suffix(3);
        record->put_RecipientType(RECIPIENT_MODULE_INSTRUMENT);
        record->put_AutoStart(VARIANT_TRUE);
        record->put_DefinedName(CComBSTR(u"B"));
        CComVariant list;
        list.vt = VT_ARRAY | VT_I4;
        // The variant owns the array and destroys it on return. The record still answers 5 and 6
        // afterwards, so the put has to copy the entries.
        list.parray = vector_of(VT_I4, 0, {5, 6});
        EXPECT_EQ(record->put_SubSuffixList(list), S_OK);
        return record;
    }
    // Persistence is an interface of its own beside the properties, so it is queried from
    // IUnknown; that lets recipients and macros share this helper. The result of Load is returned
    // unjudged, since many tests expect a failure.
    static HRESULT load(IUnknown* record, IXMLDOMNode* element) {
        CComPtr<IKvPersistObject> persist;
        EXPECT_EQ(record->QueryInterface(IKvPersistObject::iid, reinterpret_cast<void**>(&persist)), S_OK);
        return persist->Load(element);
    }
    // The document comes first, then the node below which the new element is appended, after any
    // children it already has.
    static HRESULT save(IUnknown* record, IXMLDOMDocument* document, IXMLDOMNode* parent) {
        CComPtr<IKvPersistObject> persist;
        EXPECT_EQ(record->QueryInterface(IKvPersistObject::iid, reinterpret_cast<void**>(&persist)), S_OK);
        return persist->Save(document, parent);
    }
};

// The element order is the one Save writes. The tag Suffix occurs on two levels: directly under
// Recipient it is the record's own suffix, under SubSuffixes it is one entry of the list.
constexpr char kSampleRecipient[] =
    "<Recipient><ClassId>A</ClassId><Suffix>3</Suffix><Type>1</Type><AutoStart>-1</AutoStart>"
    "<DefinedName>B</DefinedName><SubSuffixes><Suffix>5</Suffix><Suffix>6</Suffix></SubSuffixes></Recipient>";

TEST_F(LindrelRecords, RegistrationAndActivation) {
    namespace reg = quor::com::reg;
    // The versioned name is also what failed calls give as their error source, so renaming it
    // affects the error_source checks of this file as well.
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "Lindrel.KvRecipientConfig\\CurVer"), "Lindrel.KvRecipientConfig.1");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "Lindrel.KvRecipientConfig.1"), "KvRecipientConfig Class");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "QUOR.Lindrel.KvMacro\\CLSID"),
              "{958F7A2F-FBF8-4132-9B35-1FA7FC4ACECB}");
    for (const char16_t* prog_id : {u"Lindrel.KvRecipientConfig", u"Lindrel.KvRecipientConfig.1",
                                    u"QUOR.Lindrel.KvMacro", u"QUOR.Lindrel.KvMacro.1"}) {
        CComPtr<IDispatch> made;
        EXPECT_EQ(made.CoCreateInstance(prog_id), S_OK) << quor::com::to_utf8(prog_id);
    }
    // The collections are registered, and refused.
    for (const char16_t* prog_id : {u"QUOR.Lindrel.KvRecipientConfigCollection", u"QUOR.Lindrel.KvMacroCollection.1"}) {
        const std::string name = quor::com::to_utf8(prog_id);
        // The class ID must be found in the registry first; otherwise the failed creation below
        // could simply mean an unregistered name.
        EXPECT_TRUE(reg::read_text(HKEY_CLASSES_ROOT, name + "\\CLSID").has_value()) << name;
        CComPtr<IUnknown> made;
        // The number is the value of CLASS_E_CLASSNOTAVAILABLE, which the creation by class ID
        // below names: the server is found but offers no class object for a collection.
        EXPECT_EQ(made.CoCreateInstance(prog_id), static_cast<HRESULT>(0x80040111)) << name;
    }
    CComPtr<IUnknown> made;
    EXPECT_EQ(made.CoCreateInstance(LINDRELLib::KvMacroCollection::clsid), CLASS_E_CLASSNOTAVAILABLE);

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(KvRecipientConfig::clsid, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    void* out = nullptr;
    // COM lets an aggregating caller ask only for IUnknown, so the interface requested here is a
    // valid one and the refusal concerns the outer object alone.
    EXPECT_EQ(factory->CreateInstance(new_macro(), IUnknown::iid, &out), CLASS_E_NOAGGREGATION);
}

TEST_F(LindrelRecords, InterfacesAndLateBinding) {
    const CComPtr<IKvRecipientConfig> record = new_recipient();
    CComPtr<IDispatch> dispatch;
    CComPtr<IKvPersistObject> persist;
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(record.QueryInterface(&dispatch), S_OK);
    ASSERT_EQ(record.QueryInterface(&persist), S_OK);
    ASSERT_EQ(record.QueryInterface(&support), S_OK);
    // Both the record interface and IKvPersistObject derive from IDispatch, so the object has two
    // of them. The one QueryInterface hands out must be the record's, because late-bound callers
    // reach the properties through it.
    EXPECT_EQ(static_cast<void*>(dispatch.p), static_cast<void*>(record.p));
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IKvRecipientConfig::iid), S_OK);
    // Only the record interface is reported as supporting error information, although a failed
    // Load does leave an error source behind, as a later test checks.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IKvPersistObject::iid), S_FALSE);

    // DISPID 1 through IKvPersistObject is Load; through IDispatch, ClassId.
    CComVariant argument(static_cast<IUnknown*>(nullptr));
    // One positional argument and no named ones: a null IUnknown standing for the element.
    DISPPARAMS params{&argument, nullptr, 1, 0};
    CComVariant result;
    EXCEPINFO exception{};
    // Invoke does not return the method's own failure: it answers DISP_E_EXCEPTION and puts the
    // HRESULT in scode.
    EXPECT_EQ(persist->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_POINTER) << "Load without an element";
    EXPECT_EQ(text_of(exception.bstrSource), "Lindrel.KvRecipientConfig.1");
    // The strings of an EXCEPINFO belong to the caller; SysFreeString accepts null for those that
    // were not filled.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    DISPPARAMS none{};
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
}

TEST_F(LindrelRecords, ARecipientSavedAndLoadedInOneDocument) {
    const CComPtr<IXMLDOMDocument> document = parse("<Root><Other/></Root>");
    const CComPtr<IXMLDOMNode> root = root_of(document);
    const CComPtr<IKvRecipientConfig> first = sample_recipient();
    ASSERT_EQ(save(first, document, root), S_OK);
    EXPECT_EQ(xml_of(root), std::string("<Root><Other/>") + kSampleRecipient + "</Root>");

    const CComPtr<IKvRecipientConfig> second = new_recipient();
    // A record is given its own element, whereas the collections are given the parent of theirs.
    ASSERT_EQ(load(second, select(root, "Recipient")), S_OK);
    EXPECT_EQ(describe(second), describe(first));
    EXPECT_EQ(describe(second), "A|3|1|-1|B|5,6,");

    // Load replaces the single values but appends to the list: 5,6 from the first load stay and
    // 5,6 are added. For exactly the element's entries, load into a new record.
    ASSERT_EQ(load(second, select(root, "Recipient")), S_OK);
    EXPECT_EQ(describe(second), "A|3|1|-1|B|5,6,5,6,") << "a second load doubles the sub-suffixes";
}

TEST_F(LindrelRecords, AnEmptyTextDoesNotSurviveWritingOut) {
    const CComPtr<IXMLDOMDocument> document = parse("<Root/>");
    const CComPtr<IKvRecipientConfig> empty = new_recipient();
    ASSERT_EQ(save(empty, document, root_of(document)), S_OK);
    const CComPtr<IKvRecipientConfig> same_document = new_recipient();
    EXPECT_EQ(load(same_document, select(root_of(document), "Recipient")), S_OK) << "the empty text node is there";

    // Writing out turns the empty text node into an element with no content, and parsing that
    // again creates no child node. Load needs the child, so a record that loads from the document
    // it was saved into fails after a trip through text.
    const CComPtr<IXMLDOMDocument> reparsed = parse(xml_of(document));
    EXPECT_EQ(select(root_of(reparsed), "Recipient/ClassId/node()"), nullptr);
    // A filled record is used so that the values Load did not reach stay visible. ClassId is read
    // first and the failure ends the load there, leaving suffix 3 and everything after it.
    const CComPtr<IKvRecipientConfig> record = sample_recipient();
    EXPECT_EQ(load(record, select(root_of(reparsed), "Recipient")), E_POINTER) << "pChNode != NULL at ClassId";
    EXPECT_EQ(error_source(), "Lindrel.KvRecipientConfig.1");
    EXPECT_EQ(describe(record), "|3|1|-1|B|5,6,") << "only the class text, unset before its reading";
}

TEST_F(LindrelRecords, SubSuffixList) {
    const CComPtr<IKvRecipientConfig> record = new_recipient();
    CComVariant list;
    ASSERT_EQ(record->get_SubSuffixList(&list), S_OK);
    // VT_ARRAY is 0x2000 and VT_I4 is 3.
    EXPECT_EQ(list.vt, 0x2003);
    EXPECT_EQ(SafeArrayGetDim(list.parray), 1u);
    EXPECT_TRUE(sub_suffixes(record).empty());
    // What the getter returns for a new record is not accepted by the setter, so copying the list
    // from one record to another fails when it is empty.
    EXPECT_EQ(record->put_SubSuffixList(list), E_INVALIDARG) << "an empty array";
    EXPECT_EQ(error_source(), "Lindrel.KvRecipientConfig.1");

    VARIANT null_array;
    null_array.vt = VT_ARRAY | VT_I4;
    null_array.parray = nullptr;
    EXPECT_EQ(record->put_SubSuffixList(null_array), E_INVALIDARG);

    CComVariant three;
    three.vt = VT_ARRAY | VT_I4;
    // The array starts at index 1, so its entries at 1 to 3 must come back at 0 to 2.
    three.parray = vector_of(VT_I4, 1, {7, -8, 9});
    ASSERT_EQ(record->put_SubSuffixList(three), S_OK);
    EXPECT_EQ(sub_suffixes(record), (std::vector<LONG>{7, -8, 9})) << "lower bound 0 again";
    LONG lower = -1;
    SafeArrayGetLBound(three.parray, 1, &lower);
    EXPECT_EQ(lower, 1) << "the caller's array is only read";
    // SafeArrayDestroy fails on an array that is still locked, so S_OK shows that the setter
    // released whatever access it took.
    EXPECT_EQ(SafeArrayDestroy(three.parray), S_OK) << "and not left locked";
    // The array is already gone; without this the variant's destructor would destroy it a second
    // time.
    three.vt = VT_EMPTY;

    struct Refused {
        const char* what;
        VARTYPE vt;
        SAFEARRAY* array;
        HRESULT result;
    };
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    SAFEARRAY* shorts = vector_of(VT_I2, 0, {1, 2});
    SAFEARRAY* longs = vector_of(VT_I4, 0, {1});
    // The two failure codes tell two cases apart. A variant type other than an array of VT_I4 is
    // E_INVALIDARG; a variant that names VT_I4 but holds an array with 2-byte elements passes that
    // test and fails as E_UNEXPECTED.
    const Refused refused[] = {
        {"an array of VARIANTs", VT_ARRAY | VT_VARIANT, variants, E_INVALIDARG},
        {"a 16-bit array named VT_I4", VT_ARRAY | VT_I4, shorts, E_UNEXPECTED},
        {"a number", VT_I4, nullptr, E_INVALIDARG},
    };
    for (const Refused& r : refused) {
        // A plain VARIANT has no destructor, so the arrays outlive the loop and are destroyed
        // once, at the end of the test.
        VARIANT v;
        v.vt = r.vt;
        v.parray = r.array;
        EXPECT_EQ(record->put_SubSuffixList(v), r.result) << r.what;
    }
    VARIANT by_reference;
    by_reference.vt = VT_ARRAY | VT_I4 | VT_BYREF;
    // The array behind the reference is a valid one with a single entry, which leaves VT_BYREF as
    // the reason for the refusal.
    by_reference.pparray = &longs;
    EXPECT_EQ(record->put_SubSuffixList(by_reference), E_INVALIDARG);
    EXPECT_EQ(sub_suffixes(record), (std::vector<LONG>{7, -8, 9})) << "a refused put changes nothing";
    SafeArrayDestroy(variants);
    SafeArrayDestroy(shorts);
    SafeArrayDestroy(longs);
    EXPECT_EQ(record->get_SubSuffixList(nullptr), E_POINTER);
}

TEST_F(LindrelRecords, RecipientValuesAreStoredUnchecked) {
    const CComPtr<IXMLDOMDocument> document = parse("<Root/>");
    const CComPtr<IKvRecipientConfig> record = sample_recipient();
    record->put_RecipientType(static_cast<ERecipientType>(300));
    // The flag is kept as the number given: 1 is saved as 1 and not turned into VARIANT_TRUE,
    // which would be written as -1.
    record->put_AutoStart(1);
    // The refused null leaves the class text "A" in place, and that is the text the load below
    // reads back.
    EXPECT_EQ(record->put_ClassId(nullptr), E_POINTER);
    ASSERT_EQ(save(record, document, root_of(document)), S_OK);
    EXPECT_NE(xml_of(document).find("<Type>300</Type><AutoStart>1</AutoStart>"), std::string::npos);

    const CComPtr<IKvRecipientConfig> loaded = new_recipient();
    // The old name marks how far Load gets. ClassId, Suffix and AutoStart are taken before Type
    // fails; DefinedName comes after it, so "old" remains and the type keeps its initial 0.
    loaded->put_DefinedName(CComBSTR(u"old"));
    EXPECT_EQ(load(loaded, select(root_of(document), "Recipient")), E_UNEXPECTED) << "300 is no 8-bit value";
    // A value that cannot be converted leaves no error information, unlike a missing node, which
    // names the record class as its source.
    EXPECT_EQ(error_source(), "<none>");
    EXPECT_EQ(describe(loaded), "A|3|0|1|old|") << "class text, suffix and flag were replaced";

    // 65536 is 0x10000, whose low 16 bits are all zero, while 300 fits in 16 bits and was written
    // unchanged.
    record->put_RecipientType(static_cast<ERecipientType>(65536));
    const CComPtr<IXMLDOMDocument> again = parse("<Root/>");
    ASSERT_EQ(save(record, again, root_of(again)), S_OK);
    EXPECT_NE(xml_of(again).find("<Type>0</Type>"), std::string::npos) << "its low 16 bits";
}

TEST_F(LindrelRecords, SubSuffixesPassOverOtherNodes) {
    // The single values are looked up by name, so their order in the element does not matter. In
    // the list, the text, the comment, the lower-case suffix, the Item and the empty Suffix are
    // passed over; 1 and 2 are added, x ends the load, and 3 is not reached.
    const CComPtr<IXMLDOMDocument> document = parse(
        "<Recipient><DefinedName>N</DefinedName><Type>4</Type><AutoStart>0</AutoStart><Suffix>-1</Suffix>"
        "<ClassId>{X}</ClassId><SubSuffixes>text<!-- c --><suffix>9</suffix><Item>9</Item><Suffix/>"
        "<Suffix>1</Suffix><Suffix>2</Suffix><Suffix>x</Suffix><Suffix>3</Suffix></SubSuffixes></Recipient>");
    const CComPtr<IKvRecipientConfig> record = new_recipient();
    EXPECT_EQ(load(record, root_of(document)), E_UNEXPECTED);
    EXPECT_EQ(describe(record), "{X}|-1|4|0|N|1,2,") << "entries before the failure stay";

    const CComPtr<IXMLDOMDocument> parent = parse(std::string("<Recipients>") + kSampleRecipient + "</Recipients>");
    // Only direct children count: the ClassId one level further down is not found.
    EXPECT_EQ(load(new_recipient(), root_of(parent)), E_POINTER) << "given the parent, no ClassId child";
    // All five single values are present, so the missing list element alone causes the failure. An
    // empty SubSuffixes element is enough, as the recipient collection test shows.
    const CComPtr<IXMLDOMDocument> partial = parse("<Recipient><ClassId>A</ClassId><Suffix>1</Suffix>"
                                                   "<AutoStart>0</AutoStart><Type>1</Type><DefinedName>B</DefinedName>"
                                                   "</Recipient>");
    EXPECT_EQ(load(new_recipient(), root_of(partial)), E_POINTER) << "no SubSuffixes";
}

TEST_F(LindrelRecords, Macros) {
    const CComPtr<IKvMacro> macro = new_macro();
    CComBSTR label;
    EXPECT_EQ(macro->get_Label(&label), S_OK);
    EXPECT_EQ(label.Length(), 0u);
    // A null BSTR also has length 0, so the pointer is checked separately: a new macro hands out
    // an allocated empty string.
    EXPECT_NE(label.m_str, nullptr);
    // Macros answer a null argument with E_INVALIDARG, where recipient records answer E_POINTER.
    EXPECT_EQ(macro->get_Label(nullptr), E_INVALIDARG);
    EXPECT_EQ(error_source(), "QUOR.Lindrel.KvMacro.1");
    EXPECT_EQ(macro->put_Command(nullptr), E_INVALIDARG);
    EXPECT_EQ(macro->get_ArgumentCount(nullptr), E_INVALIDARG);

    macro->put_Label(CComBSTR(u"M1"));
    macro->put_Command(CComBSTR(u"*RST;*CLS"));
    macro->put_ArgumentCount(-2);
    const CComPtr<IXMLDOMDocument> document = parse("<Root/>");
    ASSERT_EQ(save(macro, document, root_of(document)), S_OK);
    // A second save appends another Macro element and does not replace the first. The command is
    // stored under the tag Message and the argument count under ArgCount.
    ASSERT_EQ(save(macro, document, root_of(document)), S_OK);
    EXPECT_EQ(xml_of(document), "<Root><Macro><Label>M1</Label><Message>*RST;*CLS</Message><ArgCount>-2</ArgCount>"
                                "</Macro><Macro><Label>M1</Label><Message>*RST;*CLS</Message><ArgCount>-2</ArgCount>"
                                "</Macro></Root>");

    const CComPtr<IKvMacro> loaded = new_macro();
    const CComPtr<IXMLDOMDocument> reordered =
        parse("<Macro><ArgCount>4</ArgCount><Message>CMD</Message><Label>L</Label></Macro>");
    ASSERT_EQ(load(loaded, root_of(reordered)), S_OK);
    CComBSTR command;
    LONG count = 0;
    loaded->get_Command(&command);
    loaded->get_ArgumentCount(&count);
    EXPECT_EQ(text_of(command), "CMD");
    EXPECT_EQ(count, 4);

    const CComPtr<IXMLDOMDocument> letters = parse("<Macro><Label>X</Label><Message>Y</Message><ArgCount>abc</ArgCount></Macro>");
    // The count is read last, so its failure comes after label and command have been replaced. The
    // macro is then a mixture of the new texts and whatever count it had.
    EXPECT_EQ(load(loaded, root_of(letters)), E_UNEXPECTED);
    CComBSTR replaced;
    loaded->get_Label(&replaced);
    EXPECT_EQ(text_of(replaced), "X") << "label and command were replaced before";
}

// Three macros, the second or the last without "ArgCount".
TEST_F(LindrelRecords, AMacroCollectionDropsTheMacrosThatFail) {
    const std::string good1 = "<Macro><Label>A</Label><Message>a</Message><ArgCount>1</ArgCount></Macro>";
    const std::string bad = "<Macro><Label>B</Label><Message>b</Message></Macro>";
    const std::string good3 = "<Macro><Label>C</Label><Message>c</Message><ArgCount>3</ArgCount></Macro>";
    struct Case {
        std::string macros;
        HRESULT result;
        std::vector<std::string> labels;
    };
    // Load goes on after a macro that fails and returns the result of the last one it tried. With
    // the bad macro in the middle, the success of the third gives S_OK; with it at the end,
    // E_POINTER comes out. Both leave A and C, so S_OK does not mean that every macro was kept. In
    // the third case the tag in lower case does not match, and nothing is loaded.
    const Case cases[] = {
        {good1 + bad + good3, S_OK, {"A", "C"}},
        {good1 + good3 + bad, E_POINTER, {"A", "C"}},
        {"<!-- none -->text<macro><Label>D</Label><Message>d</Message><ArgCount>0</ArgCount></macro>", S_OK, {}},
    };
    for (const Case& c : cases) {
        CComPtr<MacroCollection> collection;
        ASSERT_EQ(MacroCollection::Create(&collection), S_OK);
        const CComPtr<IXMLDOMDocument> document = parse("<Root><Macros>" + c.macros + "</Macros></Root>");
        EXPECT_EQ(collection->Load(root_of(document)), c.result) << c.macros;
        LONG count = -1;
        EXPECT_EQ(collection->get_Count(&count), S_OK);
        // A wrong count has to end the test here, because the loop below indexes the expected
        // labels by it.
        ASSERT_EQ(count, static_cast<LONG>(c.labels.size()));
        // Items are numbered from 1 and the vector from 0, so item 1 is compared with labels[0].
        for (LONG i = 1; i <= count; ++i) {
            CComPtr<IKvMacro> macro;
            ASSERT_EQ(collection->get_Item(i, &macro), S_OK);
            CComBSTR label;
            macro->get_Label(&label);
            EXPECT_EQ(text_of(label), c.labels[static_cast<std::size_t>(i) - 1]);
        }
    }
}

TEST_F(LindrelRecords, AnEmptyLabelDropsTheMacroOnceWrittenOut) {
    CComPtr<MacroCollection> collection;
    ASSERT_EQ(MacroCollection::Create(&collection), S_OK);
    EXPECT_EQ(collection->Add(new_macro()), S_OK);
    const CComPtr<IXMLDOMDocument> document = parse("<Root/>");
    ASSERT_EQ(collection->Save(document, root_of(document)), S_OK);
    EXPECT_EQ(xml_of(document), "<Root><Macros><Macro><Label></Label><Message></Message><ArgCount>0</ArgCount>"
                                "</Macro></Macros></Root>");
    CComPtr<MacroCollection> reloaded;
    ASSERT_EQ(MacroCollection::Create(&reloaded), S_OK);
    // The reparsed Label has no child node, so the macro fails to load and is dropped. As it is
    // the only one, its failure is also the result of the whole load.
    EXPECT_EQ(reloaded->Load(root_of(parse(xml_of(document)))), E_POINTER);
    LONG count = -1;
    reloaded->get_Count(&count);
    EXPECT_EQ(count, 0);
}

// A macro that offers no persistence.
class BareMacro : public quor::com::ComObject<BareMacro, IKvMacro> {
public:
    // None of these methods has to work: saving asks the object for IKvPersistObject, and that
    // query already fails because only IKvMacro is listed as a base.
    HRESULT get_Label(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Label(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Command(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Command(BSTR) override { return E_NOTIMPL; }
    HRESULT get_ArgumentCount(LONG*) override { return E_NOTIMPL; }
    HRESULT put_ArgumentCount(LONG) override { return E_NOTIMPL; }
};

TEST_F(LindrelRecords, MacroCollectionEntries) {
    CComPtr<MacroCollection> collection;
    ASSERT_EQ(MacroCollection::Create(&collection), S_OK);
    EXPECT_EQ(collection->Add(nullptr), E_INVALIDARG);
    EXPECT_EQ(error_source(), "QUOR.Lindrel.KvMacroCollection.1");
    const CComPtr<IKvMacro> macro = new_macro();
    EXPECT_EQ(collection->Add(macro), S_OK);
    // The collection keeps references, not copies, and does not look for duplicates. The label
    // changed after both calls therefore appears in both saved elements.
    EXPECT_EQ(collection->Add(macro), S_OK) << "the same macro twice";
    macro->put_Label(CComBSTR(u"changed"));

    CComPtr<IXMLDOMDocument> document = parse("<Root/>");
    ASSERT_EQ(collection->Save(document, root_of(document)), S_OK);
    ASSERT_EQ(collection->Save(document, root_of(document)), S_OK);
    const std::string one = "<Macro><Label>changed</Label><Message></Message><ArgCount>0</ArgCount></Macro>";
    EXPECT_EQ(xml_of(document), "<Root><Macros>" + one + one + "</Macros><Macros>" + one + one + "</Macros></Root>");
    // The empty Message loads here because this is still the document it was saved into, where the
    // empty text node exists. The two macros held before and the two in the first Macros element
    // make four.
    EXPECT_EQ(collection->Load(root_of(document)), S_OK);
    LONG count = 0;
    collection->get_Count(&count);
    EXPECT_EQ(count, 4) << "Load appends, from the first Macros only";

    CComPtr<IKvMacro> item;
    // With four entries the valid numbers are 1 to 4; 0 and 5 lie just outside at either end.
    EXPECT_EQ(collection->get_Item(0, &item), E_INVALIDARG);
    EXPECT_EQ(collection->get_Item(5, &item), E_INVALIDARG);
    CComPtr<IUnknown> enumerator_unknown;
    ASSERT_EQ(collection->get__NewEnum(&enumerator_unknown), S_OK);
    CComPtr<IEnumVARIANT> enumerator;
    ASSERT_EQ(enumerator_unknown.QueryInterface(&enumerator), S_OK);
    VARIANT items[5];
    ULONG fetched = 0;
    // Asking for five of four entries gives S_FALSE and a fetched count of 4. The fifth VARIANT
    // was never initialised, so the loop below clears only those that were fetched.
    EXPECT_EQ(enumerator->Next(5, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 4u);
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(items[i].vt, VT_DISPATCH);
        VariantClear(&items[i]);
    }
    EXPECT_EQ(collection->RemoveAll(), S_OK);
    collection->get_Count(&count);
    EXPECT_EQ(count, 0);

    CComPtr<BareMacro> bare;
    ASSERT_EQ(BareMacro::CreateInstance(&bare), S_OK);
    // The order matters: the macro that can be saved comes first, so the document shows that a
    // failing save does not take back what it has already written.
    collection->Add(macro);
    collection->Add(bare);
    document = parse("<Root/>");
    EXPECT_EQ(collection->Save(document, root_of(document)), E_NOINTERFACE);
    EXPECT_EQ(xml_of(document), "<Root><Macros>" + one + "</Macros></Root>") << "what came before stays";
    EXPECT_EQ(collection->Save(nullptr, root_of(document)), E_INVALIDARG);
    EXPECT_EQ(collection->Load(nullptr), E_INVALIDARG);
    // The Macros element is required, even though it may be empty; a Macro directly under the root
    // is not looked at.
    EXPECT_EQ(collection->Load(root_of(parse("<Root><Macro/></Root>"))), E_POINTER) << "no Macros element";
}

TEST_F(LindrelRecords, RecipientCollection) {
    CComPtr<RecipientCollection> collection;
    ASSERT_EQ(RecipientCollection::Create(&collection), S_OK);
    // The pointer starts out set, so the null below shows that a search without a match clears the
    // caller's result.
    CComPtr<IKvRecipientConfig> found = sample_recipient();
    // S_FALSE is a success code, so a caller that tests only with SUCCEEDED cannot tell a match
    // from none and has to compare with S_OK or look at the pointer.
    EXPECT_EQ(collection->FindBySuffix(3, &found), S_FALSE) << "an empty collection";
    EXPECT_EQ(found, nullptr);

    const CComPtr<IXMLDOMDocument> empty = parse("<Root/>");
    ASSERT_EQ(collection->Save(empty, root_of(empty)), S_OK);
    // An empty collection still writes its element. Without it the document could not be loaded
    // again, since a missing Recipients is E_POINTER, as the last check of this test shows.
    EXPECT_EQ(xml_of(empty), "<Root><Recipients/></Root>");

    // The element in lower case is passed over, leaving two recipients that share suffix 3. The
    // second also shows that an empty SubSuffixes element is accepted.
    const CComPtr<IXMLDOMDocument> document =
        parse(std::string("<Root><Recipients><recipient/>") + kSampleRecipient +
              "<Recipient><ClassId>C</ClassId><Suffix>3</Suffix><Type>2</Type><AutoStart>0</AutoStart>"
              "<DefinedName>second</DefinedName><SubSuffixes/></Recipient></Recipients></Root>");
    EXPECT_EQ(collection->Load(root_of(document)), S_OK);
    LONG count = 0;
    collection->get_Count(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(collection->FindBySuffix(3, &found), S_OK);
    EXPECT_EQ(describe(found), "A|3|1|-1|B|5,6,") << "the first with the suffix";
    EXPECT_EQ(collection->FindBySuffix(4, &found), S_FALSE);
    EXPECT_EQ(collection->FindBySuffix(3, nullptr), E_POINTER);
    EXPECT_EQ(error_source(), "QUOR.Lindrel.KvRecipientConfigCollection.1");
    EXPECT_EQ(collection->Add(nullptr), E_INVALIDARG);

    const CComPtr<IXMLDOMDocument> saved = parse("<Root/>");
    ASSERT_EQ(collection->Save(saved, root_of(saved)), S_OK);
    // Only the beginning is compared: the first recipient must come out exactly as it was read,
    // directly after the opening tags.
    EXPECT_EQ(xml_of(saved).substr(0, std::string("<Root><Recipients>").size() + std::strlen(kSampleRecipient)),
              std::string("<Root><Recipients>") + kSampleRecipient);
    EXPECT_EQ(collection->Load(root_of(parse("<Root/>"))), E_POINTER);
}

TEST_F(LindrelRecords, ManyThreadsOnOneRecordAndCollection) {
    const CComPtr<IKvRecipientConfig> record = sample_recipient();
    CComPtr<RecipientCollection> collection;
    ASSERT_EQ(RecipientCollection::Create(&collection), S_OK);
    // The threads only count their failed calls; the total is judged once all of them have been
    // joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            const CComPtr<IXMLDOMDocument> document = parse("<Root/>");
            for (int i = 0; i < 10; ++i) {
                CComVariant list;
                list.vt = VT_ARRAY | VT_I4;
                // Every thread puts exactly two entries. Whichever list is current when it is read
                // back, its size must be 2; another size would mean a half-replaced list. The
                // entries are not compared, because another thread may have put its own in
                // between.
                list.parray = vector_of(VT_I4, 0, {t, i});
                if (record->put_SubSuffixList(list) != S_OK) ++failures;
                if (record->put_DefinedName(CComBSTR(u"name")) != S_OK) ++failures;
                if (sub_suffixes(record).size() != 2) ++failures;
                if (collection->Add(record) != S_OK) ++failures;
                // Each thread saves into its own document, so only the record and the collection
                // are shared.
                if (collection->Save(document, root_of(document)) != S_OK) ++failures;
                CComPtr<IKvRecipientConfig> found;
                // This thread has just added the record with suffix 3 and nothing is removed
                // meanwhile, so the search must succeed.
                if (collection->FindBySuffix(3, &found) != S_OK) ++failures;
            }
            CoUninitialize();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    LONG count = 0;
    collection->get_Count(&count);
    // Four threads add ten times each, and the same record counts every time; a lost addition
    // would give fewer than 40.
    EXPECT_EQ(count, 40);
}

}  // namespace
