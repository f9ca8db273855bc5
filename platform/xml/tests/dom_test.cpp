/*
 * Tests the XML DOM through its COM interfaces: loading, XPath selection, editing, saving, error
 * reporting, sharing between threads and class creation. The helpers at the top unwrap BSTRs and
 * interface pointers, and several also check the HRESULT, so that a test reads as a row of steps
 * and the markup expected after them. DomTest gives each test its own document_ and, from its
 * base, files that can be reached by a Windows path as well. Steps within a test build on one
 * another: most edits work on the tree that the lines before them left.
 */
#include "platform/xml/dom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/class_factory.h"
#include "platform/com/errorinfo.h"
#include "platform/xml/tests/temp_root.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

namespace {

using ::testing::HasSubstr;

std::string utf8(BSTR text) { return quor::com::to_utf8(quor::com::bstr_view(text)); }

// The helpers that return a value use EXPECT, because GoogleTest's ASSERT macros return void and
// do not compile there. A failure is recorded and the test runs on with what was returned.
CComPtr<IXMLDOMDocument2> new_document() {
    CComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(quor::xml::CreateDOMDocument(IXMLDOMDocument2::iid, reinterpret_cast<void**>(&document)), S_OK);
    return document;
}

std::string text_of(IXMLDOMNode* node) {
    CComBSTR text;
    EXPECT_EQ(node->get_text(&text), S_OK);
    return utf8(text);
}

std::string xml_of(IXMLDOMNode* node) {
    CComBSTR xml;
    EXPECT_EQ(node->get_xml(&xml), S_OK);
    return utf8(xml);
}

std::string name_of(IXMLDOMNode* node) {
    CComBSTR name;
    EXPECT_EQ(node->get_nodeName(&name), S_OK);
    return utf8(name);
}

// Demands a match: a query that finds nothing gives S_FALSE and fails the test here, so tests of a
// missing node call selectSingleNode themselves.
CComPtr<IXMLDOMNode> select_one(IXMLDOMNode* context, const char* xpath) {
    CComPtr<IXMLDOMNode> found;
    EXPECT_EQ(context->selectSingleNode(CComBSTR(xpath), &found), S_OK) << xpath;
    return found;
}

LONG length_of(IXMLDOMNodeList* list) {
    // Starts at -1 so that a call that sets nothing is not taken for an empty list.
    LONG length = -1;
    EXPECT_EQ(list->get_length(&length), S_OK);
    return length;
}

// The result is not checked; for a document without a top element the pointer stays null.
CComPtr<IXMLDOMElement> root_of(IXMLDOMDocument* document) {
    CComPtr<IXMLDOMElement> root;
    document->get_documentElement(&root);
    return root;
}

// Leaves the HRESULT to the caller, since tests expect S_OK from some loads and S_FALSE from
// others.
HRESULT load(IXMLDOMDocument* document, const std::string& path, VARIANT_BOOL* loaded) {
    return document->load(CComVariant(path.c_str()), loaded);
}

// For well-formed text only: loadXML answers ill-formed text with S_FALSE, which is recorded as a
// failure here besides the false returned.
bool load_xml(IXMLDOMDocument* document, const char* xml) {
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(CComBSTR(xml), &loaded), S_OK) << xml;
    return loaded == VARIANT_TRUE;
}

// The description that the last failing call left, taken from the thread.
std::string error_description() {
    // GetErrorInfo also clears the thread's error object, so a second call after the same failure
    // would give an empty text.
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK) return "";
    CComBSTR description;
    info->GetDescription(&description);
    return utf8(description);
}

// GoogleTest builds a new fixture for each test, so no content of document_ carries over from one
// test to the next.
class DomTest : public quor::xml::testing::TempRootTest {
protected:
    CComPtr<IXMLDOMDocument2> document_ = new_document();
};

// Takes one settings file through a whole round: load, query, edit, save over the original, and
// load again. The file is written by its native path and loaded by its Windows path, so both must
// lead to the same place.
TEST_F(DomTest, LoadSelectModifySaveAndReload) {
    const std::string file = path("cfg/settings.xml");
    write(file,
          "<Document>\n"
          "  <Monitoring><Log>1</Log><Debug level=\"low\">0</Debug></Monitoring>\n"
          "  <Comm>\n    <Type>GPIB</Type>\n  </Comm>\n"
          "</Document>\n");
    // Asks for a synchronous load, so that the content is there when load returns.
    document_->put_async(VARIANT_FALSE);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ASSERT_EQ(load(document_, "C:\\cfg\\settings.xml", &loaded), S_OK);
    ASSERT_EQ(loaded, VARIANT_TRUE);

    CComPtr<IXMLDOMElement> root = root_of(document_);
    ASSERT_TRUE(root);
    EXPECT_EQ(name_of(root), "Document");
    CComPtr<IXMLDOMNodeList> groups;
    ASSERT_EQ(root->get_childNodes(&groups), S_OK);
    EXPECT_EQ(length_of(groups), 2);  // the indentation is gone

    EXPECT_EQ(text_of(select_one(root, "Monitoring/Log")), "1");
    // The line breaks around Type in the file are not part of the text of Comm.
    EXPECT_EQ(text_of(select_one(document_, "//Comm")), "GPIB");
    CComPtr<IXMLDOMNodeList> levelled;
    ASSERT_EQ(document_->selectNodes(CComBSTR("//*[@level]"), &levelled), S_OK);
    ASSERT_EQ(length_of(levelled), 1);
    CComPtr<IXMLDOMNode> debug;
    ASSERT_EQ(levelled->nextNode(&debug), S_OK);
    EXPECT_EQ(name_of(debug), "Debug");
    CComPtr<IXMLDOMNode> none;
    // Past its last node the list gives S_FALSE and a null pointer, not an error.
    EXPECT_EQ(levelled->nextNode(&none), S_FALSE);
    EXPECT_FALSE(none);

    // Change a value, an attribute, add a group with a value and drop one.
    ASSERT_EQ(select_one(root, "Monitoring/Log")->put_text(CComBSTR("5")), S_OK);
    CComQIPtr<IXMLDOMElement> debug_element(debug);
    // A number is stored as its decimal text; the saved file below shows level="3".
    ASSERT_EQ(debug_element->setAttribute(CComBSTR("level"), CComVariant(LONG{3})), S_OK);
    CComPtr<IXMLDOMElement> gpib, pad;
    CComPtr<IXMLDOMText> pad_text;
    ASSERT_EQ(document_->createElement(CComBSTR("Gpib"), &gpib), S_OK);
    ASSERT_EQ(root->appendChild(gpib, nullptr), S_OK);  // appended before it has content
    ASSERT_EQ(document_->createElement(CComBSTR("Pad"), &pad), S_OK);
    ASSERT_EQ(gpib->appendChild(pad, nullptr), S_OK);
    ASSERT_EQ(document_->createTextNode(CComBSTR(""), &pad_text), S_OK);
    ASSERT_EQ(pad->appendChild(pad_text, nullptr), S_OK);
    // The text node is already in the tree, so the new value shows up in the saved file as -1.
    ASSERT_EQ(pad_text->put_nodeValue(CComVariant(SHORT{-1})), S_OK);
    CComPtr<IXMLDOMNode> removed;
    ASSERT_EQ(root->removeChild(select_one(root, "Comm"), &removed), S_OK);
    EXPECT_EQ(name_of(removed), "Comm");

    ASSERT_EQ(document_->save(CComVariant("C:\\cfg\\settings.xml")), S_OK);
    // No indentation comes back on saving, the new group stands last, and Comm is gone.
    const std::string expected =
        "<Document><Monitoring><Log>5</Log><Debug level=\"3\">0</Debug></Monitoring>"
        "<Gpib><Pad>-1</Pad></Gpib></Document>";
    EXPECT_EQ(read(file), expected);

    CComPtr<IXMLDOMDocument2> again = new_document();
    // This time by the native path, into a second document, to show that the file itself holds the
    // changes.
    ASSERT_EQ(load(again, file, &loaded), S_OK);
    EXPECT_EQ(xml_of(again), expected);
    // The save left no temporary file beside the target.
    EXPECT_EQ(count_files(root_ / "C/cfg"), 1);
}

TEST_F(DomTest, IllFormedOrMissingFilesLoadUnsuccessfullyAndStayUntouched) {
    struct Case {
        const char* what;
        const char* content;  // null: no file
        LONG line;
    } cases[] = {
        {"missing", nullptr, 0},
        {"mismatched tags", "<a>\n<b>\n</a>\n", 3},
        {"two top elements", "<a/>\n<b/>", 2},
        {"text beside the top element", "<a/>\ntrailing", 2},
        {"empty", "", 1},
        {"bad UTF-8", "<a>\n\xC3\x28</a>", 2},
        {"unclosed", "<a><b>", 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(load_xml(document_, "<previous/>"));  // a failed load drops the old content
        const std::string file = path(std::string("bad/") + c.what + ".xml");
        if (c.content) write(file, c.content);

        // Set to the opposite of what is expected, so that the check proves that load wrote it.
        VARIANT_BOOL loaded = VARIANT_TRUE;
        EXPECT_EQ(load(document_, file, &loaded), S_FALSE) << c.what;
        EXPECT_EQ(loaded, VARIANT_FALSE) << c.what;
        CComPtr<IXMLDOMElement> root;
        // S_FALSE with a null root shows that <previous/> is gone and that nothing of the broken
        // text took its place.
        EXPECT_EQ(document_->get_documentElement(&root), S_FALSE) << c.what;
        EXPECT_FALSE(root) << c.what;

        CComPtr<IXMLDOMParseError> error;
        ASSERT_EQ(document_->get_parseError(&error), S_OK);
        LONG code = 0, line = -1;
        CComBSTR reason;
        error->get_errorCode(&code);
        error->get_reason(&reason);
        error->get_line(&line);
        EXPECT_NE(code, 0) << c.what;
        EXPECT_FALSE(utf8(reason).empty()) << c.what;
        EXPECT_EQ(line, c.line) << c.what << ": " << utf8(reason);
        if (c.content) {
            EXPECT_EQ(read(file), c.content) << c.what;
        }
    }
    VARIANT_BOOL loaded = VARIANT_TRUE;
    // loadXML fails in the same way as load does for a broken file.
    EXPECT_EQ(document_->loadXML(CComBSTR("<a><b></a>"), &loaded), S_FALSE);
    EXPECT_EQ(loaded, VARIANT_FALSE);
    // A number names no source, so this is a wrong argument and not a failed load.
    EXPECT_EQ(document_->load(CComVariant(LONG{1}), &loaded), E_INVALIDARG);
}

TEST_F(DomTest, AFailedSaveReturnsAnErrorAndKeepsTheOldFile) {
    const std::string file = path("keep/settings.xml");
    ASSERT_TRUE(load_xml(document_, "<Document><Log>1</Log></Document>"));
    ASSERT_EQ(document_->save(CComVariant(file.c_str())), S_OK);
    const std::string before = read(file);

    // 64 KiB of text cannot fit under the limit of 4096 bytes set below, so the save must fail
    // while it is writing.
    ASSERT_EQ(root_of(document_)->put_text(CComBSTR(std::string(64 * 1024, 'x'))), S_OK);
    {
        // Held in a block of its own, so that the limit object is gone before the later checks and
        // saves.
        quor::xml::testing::FileSizeLimit limit(4096);
        const HRESULT saved = document_->save(CComVariant(file.c_str()));
        EXPECT_TRUE(FAILED(saved));
        EXPECT_THAT(error_description(), HasSubstr("cannot write"));
    }
    // The old bytes are all there, and the failed attempt left no second file in the folder.
    EXPECT_EQ(read(file), before);
    EXPECT_EQ(count_files(root_ / "C/keep"), 1);

    EXPECT_TRUE(FAILED(document_->save(CComVariant("C:\\no\\such\\folder\\settings.xml"))));
    EXPECT_EQ(document_->save(CComVariant(LONG{1})), E_INVALIDARG);
}

// A query that cannot be compiled and one that gives no nodes both fail with E_FAIL: count(//b) is
// valid XPath, but its result is a number. The description is taken after the first call, before
// the second one can set its own.
TEST_F(DomTest, BadXPathGivesEFailWithErrorInformation) {
    ASSERT_TRUE(load_xml(document_, "<a><b/></a>"));
    for (const char* query : {"//[", "", "count(//b)", "b[", "1 +", "@@"}) {
        CComPtr<IXMLDOMNodeList> list;
        EXPECT_EQ(document_->selectNodes(CComBSTR(query), &list), E_FAIL) << query;
        EXPECT_FALSE(list);
        EXPECT_THAT(error_description(), HasSubstr("XPath")) << query;
        CComPtr<IXMLDOMNode> node;
        EXPECT_EQ(document_->selectSingleNode(CComBSTR(query), &node), E_FAIL) << query;
        EXPECT_FALSE(node);
    }
    CComPtr<IXMLDOMNode> missing;
    // A valid query without a match is no error, only S_FALSE.
    EXPECT_EQ(document_->selectSingleNode(CComBSTR("//c"), &missing), S_FALSE);
    EXPECT_FALSE(missing);
}

TEST_F(DomTest, WhitespaceBetweenElementsIsDroppedButTextMadeInMemoryStays) {
    const char* xml = "<a>\n  <b> </b>\n  <c>x y</c>\n</a>";
    ASSERT_TRUE(load_xml(document_, xml));
    // The single space in <b> goes as well, which leaves it empty, while the space inside "x y"
    // stays.
    EXPECT_EQ(xml_of(document_), "<a><b/><c>x y</c></a>");

    ASSERT_EQ(document_->put_preserveWhiteSpace(VARIANT_TRUE), S_OK);
    // The text is loaded again because the setting is applied as a text is read.
    ASSERT_TRUE(load_xml(document_, xml));
    CComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(root_of(document_)->get_childNodes(&children), S_OK);
    // Two elements and three runs of whitespace: before b, between b and c, and after c.
    EXPECT_EQ(length_of(children), 5);

    CComPtr<IXMLDOMElement> empty;
    CComPtr<IXMLDOMText> nothing;
    ASSERT_EQ(document_->createElement(CComBSTR("e"), &empty), S_OK);
    ASSERT_EQ(document_->createTextNode(CComBSTR(""), &nothing), S_OK);
    ASSERT_EQ(empty->appendChild(nothing, nullptr), S_OK);
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(empty->hasChildNodes(&has), S_OK);
    // Even an empty text node counts as a child when it was made in memory.
    EXPECT_EQ(has, VARIANT_TRUE);
    CComPtr<IXMLDOMNode> first;
    ASSERT_EQ(empty->get_firstChild(&first), S_OK);
    DOMNodeType type = NODE_INVALID;
    first->get_nodeType(&type);
    EXPECT_EQ(type, NODE_TEXT);
}

// Checks the type, name, type string and value of each kind of node against the table. Elements
// and the document have no value of their own and must give VT_NULL, not an empty string.
TEST_F(DomTest, NodesDescribeThemselves) {
    // The text "t" and the CDATA section stand side by side, so that text()[1] and text()[2] can
    // tell them apart; XPath counts both as text.
    ASSERT_TRUE(load_xml(document_, "<?xml version=\"1.0\"?><r a=\"v\"><!--c-->t<![CDATA[d]]><?pi x?><e/></r>"));
    struct Case {
        const char* xpath;
        DOMNodeType type;
        const char* name;
        const char* type_string;
        const char* value;  // null: VT_NULL
    } cases[] = {
        {"/r", NODE_ELEMENT, "r", "element", nullptr},
        {"/r/@a", NODE_ATTRIBUTE, "a", "attribute", "v"},
        {"/r/comment()", NODE_COMMENT, "#comment", "comment", "c"},
        {"/r/text()[1]", NODE_TEXT, "#text", "text", "t"},
        {"/r/text()[2]", NODE_CDATA_SECTION, "#cdata-section", "cdatasection", "d"},
        {"/r/processing-instruction()", NODE_PROCESSING_INSTRUCTION, "pi", "processinginstruction", "x"},
        {"/", NODE_DOCUMENT, "#document", "document", nullptr},
    };
    for (const auto& c : cases) {
        CComPtr<IXMLDOMNode> node = select_one(document_, c.xpath);
        ASSERT_TRUE(node) << c.xpath;
        DOMNodeType type = NODE_INVALID;
        CComBSTR type_string;
        CComVariant value;
        node->get_nodeType(&type);
        node->get_nodeTypeString(&type_string);
        node->get_nodeValue(&value);
        EXPECT_EQ(type, c.type) << c.xpath;
        EXPECT_EQ(name_of(node), c.name) << c.xpath;
        EXPECT_EQ(utf8(type_string), c.type_string) << c.xpath;
        if (c.value) {
            ASSERT_EQ(value.vt, VT_BSTR) << c.xpath;
            EXPECT_EQ(utf8(value.bstrVal), c.value) << c.xpath;
        } else {
            EXPECT_EQ(value.vt, VT_NULL) << c.xpath;
        }
    }
    // The XML declaration is a node of the tree too, and the document's first child.
    CComPtr<IXMLDOMNode> declaration;
    ASSERT_EQ(document_->get_firstChild(&declaration), S_OK);
    EXPECT_EQ(name_of(declaration), "xml");
    // The element's text joins "t" and "d" and leaves out the comment and the processing
    // instruction.
    EXPECT_EQ(text_of(root_of(document_)), "td");
}

TEST_F(DomTest, AttributesAreReadWrittenAndMovedAsNodes) {
    ASSERT_TRUE(load_xml(document_, "<r a=\"1\" b=\"2\"/>"));
    CComPtr<IXMLDOMElement> root = root_of(document_);
    CComVariant value;
    EXPECT_EQ(root->getAttribute(CComBSTR("a"), &value), S_OK);
    EXPECT_EQ(utf8(value.bstrVal), "1");
    CComVariant missing;
    EXPECT_EQ(root->getAttribute(CComBSTR("z"), &missing), S_FALSE);
    // A missing attribute gives S_FALSE and VT_NULL, which keeps it apart from one that is present
    // but empty.
    EXPECT_EQ(missing.vt, VT_NULL);
    EXPECT_EQ(root->setAttribute(CComBSTR("not a name"), CComVariant("x")), E_FAIL);

    CComPtr<IXMLDOMNamedNodeMap> attributes;
    ASSERT_EQ(root->get_attributes(&attributes), S_OK);
    LONG count = 0;
    attributes->get_length(&count);
    EXPECT_EQ(count, 2);
    CComPtr<IXMLDOMNode> second, beyond;
    ASSERT_EQ(attributes->get_item(1, &second), S_OK);
    EXPECT_EQ(name_of(second), "b");
    EXPECT_EQ(attributes->get_item(2, &beyond), S_FALSE);

    CComPtr<IXMLDOMAttribute> made;
    ASSERT_EQ(document_->createAttribute(CComBSTR("c"), &made), S_OK);
    ASSERT_EQ(made->put_value(CComVariant("3")), S_OK);
    ASSERT_EQ(attributes->setNamedItem(made, nullptr), S_OK);
    ASSERT_EQ(made->put_value(CComVariant("4")), S_OK);  // still the attribute in the tree
    ASSERT_EQ(root->removeAttribute(CComBSTR("a")), S_OK);
    // The map works on the element itself: c, added through it, stands after b once a is removed.
    EXPECT_EQ(xml_of(root), "<r b=\"2\" c=\"4\"/>");

    CComPtr<IXMLDOMNode> removed;
    ASSERT_EQ(attributes->removeNamedItem(CComBSTR("b"), &removed), S_OK);
    EXPECT_EQ(xml_of(removed), "b=\"2\"");
    EXPECT_EQ(xml_of(root), "<r c=\"4\"/>");
    // Taken out, it can go back; while attached, it cannot go elsewhere.
    ASSERT_EQ(attributes->setNamedItem(removed, nullptr), S_OK);
    CComPtr<IXMLDOMElement> other;
    ASSERT_EQ(document_->createElement(CComBSTR("o"), &other), S_OK);
    CComQIPtr<IXMLDOMAttribute> attached(removed);
    // removed went back onto root just above, so it has an owner and a second element must refuse
    // it.
    EXPECT_EQ(other->setAttributeNode(attached, nullptr), E_FAIL);
    // The attribute put back goes to the end, so b now follows c.
    EXPECT_EQ(xml_of(root), "<r c=\"4\" b=\"2\"/>");
}

// Keeps pointers to nodes while they are created, detached, moved and cloned, and while the
// document is given new content, and checks that each still reads correctly.
TEST_F(DomTest, CreatedAndRemovedNodesStayUsable) {
    ASSERT_TRUE(load_xml(document_, "<r><a><x/></a><b/></r>"));
    CComPtr<IXMLDOMElement> root = root_of(document_);

    CComPtr<IXMLDOMElement> made;
    ASSERT_EQ(document_->createElement(CComBSTR("m"), &made), S_OK);
    CComPtr<IXMLDOMNode> parent;
    // A new element belongs to the document but has no parent until it is inserted.
    EXPECT_EQ(made->get_parentNode(&parent), S_FALSE);
    EXPECT_FALSE(parent);
    ASSERT_EQ(made->setAttribute(CComBSTR("k"), CComVariant("v")), S_OK);

    CComPtr<IXMLDOMNode> a = select_one(root, "a"), x = select_one(root, "a/x");
    ASSERT_EQ(root->removeChild(a, nullptr), S_OK);
    EXPECT_EQ(xml_of(root), "<r><b/></r>");
    EXPECT_EQ(xml_of(a), "<a><x/></a>");  // the removed subtree and a node within it
    // x lies in the subtree just removed, which can still be edited; made comes back into the tree
    // along with it below.
    ASSERT_EQ(x->appendChild(made, nullptr), S_OK);
    // insertBefore takes the reference node as a variant. The pointer from select_one is released
    // at the end of this statement, and the variant holds its own reference.
    CComVariant before(static_cast<IUnknown*>(select_one(root, "b").get()));
    ASSERT_EQ(root->insertBefore(a, before, nullptr), S_OK);
    EXPECT_EQ(xml_of(root), "<r><a><x><m k=\"v\"/></x></a><b/></r>");
    ASSERT_EQ(x->get_parentNode(&parent), S_OK);
    EXPECT_EQ(name_of(parent), "a");

    CComPtr<IXMLDOMNode> clone, replaced;
    ASSERT_EQ(a->cloneNode(VARIANT_TRUE, &clone), S_OK);
    ASSERT_EQ(root->replaceChild(clone, select_one(root, "b"), &replaced), S_OK);
    EXPECT_EQ(name_of(replaced), "b");
    // The clone is deep, with the attribute included, and takes the place that b had.
    EXPECT_EQ(xml_of(root), "<r><a><x><m k=\"v\"/></x></a><a><x><m k=\"v\"/></x></a></r>");

    // A new content leaves the nodes of the old one readable.
    ASSERT_TRUE(load_xml(document_, "<other/>"));
    EXPECT_EQ(xml_of(a), "<a><x><m k=\"v\"/></x></a>");
    EXPECT_EQ(xml_of(made), "<m k=\"v\"/>");

    // A node keeps its document alive.
    CComPtr<IXMLDOMElement> survivor = root_of(document_);
    document_.Release();
    root.Release();
    CComPtr<IXMLDOMDocument> owner;
    ASSERT_EQ(survivor->get_ownerDocument(&owner), S_OK);
    // The document reached through the node still holds its whole content after the test has
    // released its own pointer.
    EXPECT_EQ(xml_of(owner), "<other/>");
}

// Each refused call must leave the tree as it was, which the comparison after them checks once for
// all.
TEST_F(DomTest, TheTreeRefusesWhatXmlCannotHold) {
    ASSERT_TRUE(load_xml(document_, "<r><a><b/></a></r>"));
    CComPtr<IXMLDOMElement> root = root_of(document_);
    CComPtr<IXMLDOMNode> a = select_one(root, "a"), b = select_one(root, "a/b");
    EXPECT_EQ(b->appendChild(a, nullptr), E_FAIL);  // below itself
    CComPtr<IXMLDOMElement> second;
    CComPtr<IXMLDOMText> text;
    ASSERT_EQ(document_->createElement(CComBSTR("second"), &second), S_OK);
    ASSERT_EQ(document_->createTextNode(CComBSTR("t"), &text), S_OK);
    // The document already has its one top element.
    EXPECT_EQ(document_->appendChild(second, nullptr), E_FAIL);
    // Text cannot stand at the top level, and in the next line a text node cannot have children.
    EXPECT_EQ(document_->appendChild(text, nullptr), E_FAIL);
    EXPECT_EQ(text->appendChild(second, nullptr), E_FAIL);
    EXPECT_EQ(root->removeChild(b, nullptr), E_INVALIDARG);  // not its child
    CComPtr<IXMLDOMElement> bad;
    // A name cannot begin with a digit.
    EXPECT_EQ(document_->createElement(CComBSTR("1x"), &bad), E_FAIL);
    EXPECT_EQ(xml_of(document_), "<r><a><b/></a></r>");

    // Replaces the top element, where appending a second one was refused above.
    ASSERT_EQ(document_->putref_documentElement(second), S_OK);
    EXPECT_EQ(xml_of(document_), "<second/>");
}

// The type may come as a LONG, a SHORT or a type name, and the node made must report the matching
// number.
TEST_F(DomTest, CreateNodeTakesTheTypeAsNumberOrName) {
    struct Case {
        CComVariant type;
        const char* name;
        DOMNodeType made;
    } cases[] = {
        {CComVariant(LONG{NODE_ELEMENT}), "e", NODE_ELEMENT},
        {CComVariant(SHORT{NODE_TEXT}), "", NODE_TEXT},
        {CComVariant("attribute"), "at", NODE_ATTRIBUTE},
        {CComVariant("comment"), "", NODE_COMMENT},
        {CComVariant(LONG{NODE_CDATA_SECTION}), "", NODE_CDATA_SECTION},
    };
    for (const auto& c : cases) {
        CComPtr<IXMLDOMNode> node;
        ASSERT_EQ(document_->createNode(c.type, CComBSTR(c.name), CComBSTR(""), &node), S_OK) << c.name;
        DOMNodeType type = NODE_INVALID;
        node->get_nodeType(&type);
        EXPECT_EQ(type, c.made);
    }
    CComPtr<IXMLDOMNode> none;
    // The two failures differ: a type that cannot be made this way is a wrong argument, while a
    // bad name for a valid type gives E_FAIL.
    EXPECT_EQ(document_->createNode(CComVariant(LONG{NODE_DOCUMENT}), CComBSTR("d"), nullptr, &none), E_INVALIDARG);
    EXPECT_EQ(document_->createNode(CComVariant(LONG{NODE_ELEMENT}), CComBSTR("a b"), nullptr, &none), E_FAIL);
}

TEST_F(DomTest, Latin1FilesReadAndSaveInTheirEncoding) {
    const std::string file = path("latin.xml");
    // The micro sign is the single byte B5 in Latin-1 and C2 B5 in UTF-8. The test expects the
    // second form from the DOM and the first again in the saved file, which must match byte for
    // byte.
    const std::string content = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><u>5 \xB5s</u>";
    write(file, content);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ASSERT_EQ(load(document_, file, &loaded), S_OK);
    EXPECT_EQ(text_of(root_of(document_)), "5 \xC2\xB5s");
    ASSERT_EQ(document_->save(CComVariant(file.c_str())), S_OK);
    EXPECT_EQ(read(file), content);
}

// Appending a node of another document leaves that document as it was. inserted is the copy, so
// changing it to 2 must not touch the 1 in the original.
TEST_F(DomTest, NodesOfAnotherDocumentAreInsertedAsCopies) {
    CComPtr<IXMLDOMDocument2> other = new_document();
    ASSERT_TRUE(load_xml(other, "<o><v>1</v></o>"));
    ASSERT_TRUE(load_xml(document_, "<r/>"));
    CComPtr<IXMLDOMNode> v = select_one(other, "//v"), inserted;
    ASSERT_EQ(root_of(document_)->appendChild(v, &inserted), S_OK);
    ASSERT_EQ(inserted->put_text(CComBSTR("2")), S_OK);
    EXPECT_EQ(xml_of(document_), "<r><v>2</v></r>");
    EXPECT_EQ(xml_of(other), "<o><v>1</v></o>");
}

// Four threads edit and query one document with no lock of their own, so the document has to keep
// its tree consistent. Each thread appends 100 elements and removes those of its odd turns, which
// leaves 50 per thread and 200 in all.
TEST_F(DomTest, ThreadsShareADocument) {
    ASSERT_TRUE(load_xml(document_, "<r/>"));
    CComPtr<IXMLDOMElement> root = root_of(document_);
    constexpr int kThreads = 4, kEach = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                CComPtr<IXMLDOMElement> item;
                CComPtr<IXMLDOMNodeList> all;
                // A failed ASSERT here leaves only this thread's lambda; the other threads run on
                // and are still joined.
                ASSERT_EQ(document_->createElement(CComBSTR("i"), &item), S_OK);
                ASSERT_EQ(root->appendChild(item, nullptr), S_OK);
                ASSERT_EQ(document_->selectNodes(CComBSTR("//i"), &all), S_OK);
                if (i % 2) {
                    ASSERT_EQ(root->removeChild(item, nullptr), S_OK);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    CComPtr<IXMLDOMNodeList> all;
    ASSERT_EQ(document_->selectNodes(CComBSTR("//i"), &all), S_OK);
    EXPECT_EQ(length_of(all), kThreads * kEach / 2);
}

// Asks for the class object directly, without registration or activation. Both class ids must give
// a factory whose document offers the newer interface and error information.
TEST_F(DomTest, BothClassesMakeTheDocument) {
    for (const CLSID& clsid : {CLSID_DOMDocument, CLSID_DOMDocumentVersionIndependent}) {
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(quor::xml::GetDOMClassObject(clsid, IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
        CComPtr<IXMLDOMDocument> document;
        ASSERT_EQ(factory->CreateInstance(nullptr, IXMLDOMDocument::iid, reinterpret_cast<void**>(&document)), S_OK);
        ASSERT_TRUE(load_xml(document, "<a/>"));
        CComQIPtr<IXMLDOMDocument2> second(document);
        CComQIPtr<ISupportErrorInfo> errors(document);
        EXPECT_TRUE(second && errors);
        for (const IID& iid : {IXMLDOMDocument2::iid, IXMLDOMDocument::iid, IXMLDOMNode::iid})
            EXPECT_EQ(errors->InterfaceSupportsErrorInfo(iid), S_OK);
    }
    CComPtr<IClassFactory> none;
    // An interface id is passed as a class id, which matches neither class.
    EXPECT_EQ(quor::xml::GetDOMClassObject(IXMLDOMNode::iid, IClassFactory::iid, reinterpret_cast<void**>(&none)),
              CLASS_E_CLASSNOTAVAILABLE);
}

// The same classes again, this time by way of registration and CoCreateInstance. COM is
// initialised first, and once the server is unregistered the creation that worked before must fail
// as not registered.
TEST_F(DomTest, RegisteredClassesAreCreatedThroughActivation) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    for (const CLSID& clsid : {CLSID_DOMDocument, CLSID_DOMDocumentVersionIndependent}) {
        CComPtr<IXMLDOMDocument> document;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IXMLDOMDocument::iid,
                                   reinterpret_cast<void**>(&document)),
                  S_OK);
        EXPECT_TRUE(load_xml(document, "<a/>"));
    }
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    CComPtr<IXMLDOMDocument> none;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IXMLDOMDocument::iid,
                               reinterpret_cast<void**>(&none)),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

}  // namespace
