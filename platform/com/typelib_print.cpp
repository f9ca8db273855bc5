/*
 * Turns a type library, or one type information, into indented text by calls on ITypeLib and
 * ITypeInfo. The two functions at the end each make a Printer, which appends finished lines to a
 * single string. Its library method writes the header and hands over the entries in turn; an entry
 * is written as one view, or two for a dual, and a view writes its head line, bases, variables and
 * functions in that order. Helpers above the Printer fetch strings and descriptors and give them
 * back. An entry or member that cannot be fetched becomes an error line, and the walk goes on with
 * the next one.
 */
#include "platform/com/typelib_print.h"

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/guid_text.h"
#include "platform/com/variant.h"

namespace quor::com {

namespace {

// The flag tables pair a bit with its printed word; flag_words walks a table from the top, so the
// table's order is the order in the output.
struct FlagWord {
    unsigned bit;
    const char* word;
};

// In the order of their bits.
constexpr FlagWord kTypeFlags[] = {
    {TYPEFLAG_FAPPOBJECT, "appobject"},         {TYPEFLAG_FCANCREATE, "cancreate"},
    {TYPEFLAG_FLICENSED, "licensed"},           {TYPEFLAG_FPREDECLID, "predeclid"},
    {TYPEFLAG_FHIDDEN, "hidden"},               {TYPEFLAG_FCONTROL, "control"},
    {TYPEFLAG_FDUAL, "dual"},                   {TYPEFLAG_FNONEXTENSIBLE, "nonextensible"},
    {TYPEFLAG_FOLEAUTOMATION, "oleautomation"}, {TYPEFLAG_FRESTRICTED, "restricted"},
    {TYPEFLAG_FAGGREGATABLE, "aggregatable"},   {TYPEFLAG_FREPLACEABLE, "replaceable"},
    {TYPEFLAG_FDISPATCHABLE, "dispatchable"},   {TYPEFLAG_FREVERSEBIND, "reversebind"},
    {TYPEFLAG_FPROXY, "proxy"},
};
constexpr FlagWord kLibFlags[] = {
    {LIBFLAG_FRESTRICTED, "restricted"},
    {LIBFLAG_FCONTROL, "control"},
    {LIBFLAG_FHIDDEN, "hidden"},
    {LIBFLAG_FHASDISKIMAGE, "hasdiskimage"},
};
constexpr FlagWord kImplFlags[] = {
    {IMPLTYPEFLAG_FDEFAULT, "default"},
    {IMPLTYPEFLAG_FSOURCE, "source"},
    {IMPLTYPEFLAG_FRESTRICTED, "restricted"},
    {IMPLTYPEFLAG_FDEFAULTVTABLE, "defaultvtable"},
};
constexpr FlagWord kParamFlags[] = {
    {PARAMFLAG_FIN, "in"},         {PARAMFLAG_FOUT, "out"},       {PARAMFLAG_FLCID, "lcid"},
    {PARAMFLAG_FRETVAL, "retval"}, {PARAMFLAG_FOPT, "optional"},
};

// Indexed directly by TYPEKIND, so the words must stay in the order of that enumeration:
// TKIND_ENUM is 0 and TKIND_UNION is 7.
const char* const kKindWords[] = {"enum",          "record",  "module", "interface",
                                  "dispinterface", "coclass", "alias",  "union"};

struct TypeName {
    VARTYPE vt;
    const char* name;
};
// Searched by type_text for whatever is not a pointer, a SAFEARRAY or a user-defined type; a type
// without a row prints by number.
constexpr TypeName kTypeNames[] = {
    {VT_EMPTY, "EMPTY"},       {VT_NULL, "NULL"},
    {VT_I2, "short"},          {VT_I4, "long"},
    {VT_R4, "float"},         {VT_R8, "double"},
    {VT_CY, "CURRENCY"},       {VT_DATE, "DATE"},
    {VT_BSTR, "BSTR"},         {VT_DISPATCH, "IDispatch*"},
    {VT_ERROR, "SCODE"},       {VT_BOOL, "VARIANT_BOOL"},
    {VT_VARIANT, "VARIANT"},   {VT_UNKNOWN, "IUnknown*"},
    {VT_DECIMAL, "DECIMAL"},   {VT_I1, "char"},
    {VT_UI1, "unsigned char"}, {VT_UI2, "unsigned short"},
    {VT_UI4, "unsigned long"}, {VT_I8, "int64"},
    {VT_UI8, "uint64"},        {VT_INT, "int"},
    {VT_UINT, "unsigned int"}, {VT_VOID, "void"},
    {VT_HRESULT, "HRESULT"},   {VT_LPSTR, "LPSTR"},
    {VT_LPWSTR, "LPWSTR"},
};

// The digit count is a minimum, filled with zeros: 0x409 with 4 digits gives 0x0409, and a wider
// value is not cut. The longest result, 0x and eight digits, fits the buffer.
std::string hex_text(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}
std::string hex8(unsigned value) { return hex_text(value, 8); }

// Takes ownership of the BSTR. The copy must be made before the string is freed, because the view
// points into it.
std::string taken(BSTR text) {
    std::string copy = to_utf8(bstr_view(text));
    SysFreeString(text);
    return copy;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // The backslash is escaped as well as the quote, so a quote inside the text cannot be
        // mistaken for the closing one.
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string guid_text(const GUID& guid) { return guid == GUID_NULL ? "{-}" : to_string(guid); }

// Bits that have no row in the table are left out silently, and the separator goes only between
// words. With a comma, PARAMFLAG_FOUT and PARAMFLAG_FRETVAL together give "out,retval".
std::string flag_words(unsigned flags, std::span<const FlagWord> words, const char* separator) {
    std::string out;
    for (const FlagWord& w : words) {
        if (!(flags & w.bit)) continue;
        if (!out.empty()) out += separator;
        out += w.word;
    }
    return out;
}

std::string failure(std::string_view what, HRESULT hr) {
    return "error " + std::string(what) + " " + hex8(static_cast<unsigned>(hr));
}

// A TYPEATTR, FUNCDESC or VARDESC, given back to its type information when done.
template <class T, void (ITypeInfo::*Release)(T*)>
struct Held {
    // Borrowed without a reference, so the type information must outlive this object. A copy of a
    // Held would release the same descriptor twice.
    ITypeInfo* info;
    T* desc = nullptr;
    ~Held() {
        // The descriptor stays null when the Get call did not fill it, and then there is nothing
        // to give back.
        if (desc) (info->*Release)(desc);
    }
    T* operator->() const { return desc; }
};
using HeldAttr = Held<TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using HeldFunc = Held<FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
using HeldVar = Held<VARDESC, &ITypeInfo::ReleaseVarDesc>;

struct Documentation {
    std::string name, help;
};

// A failed call gives two empty strings instead of an error line, so the item is still printed,
// with no name and no help.
Documentation documentation(ITypeInfo* info, MEMBERID id) {
    BSTR name = nullptr, doc = nullptr;
    if (FAILED(info->GetDocumentation(id, &name, &doc, nullptr, nullptr))) return {};
    return {taken(name), taken(doc)};
}

// The names GetNames answers for a member: its own, then its parameters'.
std::vector<std::string> names_of(ITypeInfo* info, MEMBERID id, UINT most) {
    // One slot for each name that may come back; count then tells how many were filled, which can
    // be fewer. On failure the list is empty and function falls back on the documented name.
    std::vector<BSTR> names(most, nullptr);
    UINT count = 0;
    std::vector<std::string> out;
    if (FAILED(info->GetNames(id, names.data(), most, &count))) return out;
    for (UINT i = 0; i < count; ++i) out.push_back(taken(names[i]));
    return out;
}

// A reference handle has meaning only for the type information it came from, so info must be the
// one whose descriptor held it.
std::string referenced_name(ITypeInfo* info, HREFTYPE ref) {
    CComPtr<ITypeInfo> referenced;
    if (FAILED(info->GetRefTypeInfo(ref, &referenced.p)) || !referenced) return "?";
    return documentation(referenced, MEMBERID_NIL).name;
}

// Builds the text from the inside out by recursion: a pointer to a pointer to VT_I4 becomes
// "long", then "long*", then "long**". A VT_PTR with no target type prints as "void*".
std::string type_text(ITypeInfo* info, const TYPEDESC& type) {
    switch (type.vt) {
        case VT_PTR: return (type.lptdesc ? type_text(info, *type.lptdesc) : "void") + "*";
        case VT_SAFEARRAY:
            return type.lptdesc ? "SAFEARRAY(" + type_text(info, *type.lptdesc) + ")" : "SAFEARRAY";
        case VT_USERDEFINED: return referenced_name(info, type.hreftype);
        default: break;
    }
    for (const TypeName& t : kTypeNames)
        if (t.vt == type.vt) return t.name;
    return "vt(" + std::to_string(type.vt) + ")";
}

// Strings are quoted directly, so the text "1" differs from the number 1 in the output; other
// values are converted to a temporary BSTR, which VariantClear frees. A missing or unconvertible
// value prints as "?".
std::string value_text(const VARIANT* value) {
    if (!value) return "?";
    if (value->vt == VT_BSTR) return quoted(to_utf8(bstr_view(value->bstrVal)));
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, value, 0, VT_BSTR))) return "?";
    std::string out = to_utf8(bstr_view(text.bstrVal));
    VariantClear(&text);
    return out;
}

class Printer {
public:
    std::string out;

    void line(int depth, std::string_view text) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += text;
        out += '\n';
    }
    void help(int depth, const std::string& text) {
        if (!text.empty()) line(depth, "help " + quoted(text));
    }

    void library(ITypeLib* library) {
        TLIBATTR* attr = nullptr;
        if (const HRESULT got = library->GetLibAttr(&attr); FAILED(got)) return line(0, failure("GetLibAttr", got));
        BSTR name = nullptr, doc = nullptr, help_file = nullptr;
        // Index -1 asks for the strings of the library itself, not of an entry. Each string is
        // later passed to taken, which frees it.
        library->GetDocumentation(-1, &name, &doc, nullptr, &help_file);
        std::string head = "library " + taken(name) + " " + guid_text(attr->guid) + " " +
                           std::to_string(attr->wMajorVerNum) + "." + std::to_string(attr->wMinorVerNum);
        // The locale only where the library names one: 0 is neutral.
        if (attr->lcid != 0) head += " locale " + hex_text(attr->lcid, 4);
        if (const std::string flags = flag_words(attr->wLibFlags, kLibFlags, " "); !flags.empty()) head += " " + flags;
        // The attributes belong to the library and are read for the last time just above; attr
        // must not be used from here on.
        library->ReleaseTLibAttr(attr);
        line(0, head);
        help(1, taken(doc));
        if (const std::string file = taken(help_file); !file.empty()) line(1, "helpfile " + quoted(file));
        const UINT count = library->GetTypeInfoCount();
        for (UINT i = 0; i < count; ++i) {
            CComPtr<ITypeInfo> info;
            if (const HRESULT got = library->GetTypeInfo(i, &info.p); FAILED(got))
                line(0, failure("GetTypeInfo(" + std::to_string(i) + ")", got));
            else
                entry(info);
        }
    }

    // An entry, and after a dual's dispatch view its interface view.
    void entry(ITypeInfo* info) {
        // Declared ahead of the call so that each return below gives the attributes back.
        HeldAttr attr{info};
        if (const HRESULT got = info->GetTypeAttr(&attr.desc); FAILED(got)) return line(0, failure("GetTypeAttr", got));
        view(info, *attr.desc);
        if (attr->typekind != TKIND_DISPATCH || !(attr->wTypeFlags & TYPEFLAG_FDUAL)) return;
        HREFTYPE ref = 0;
        CComPtr<ITypeInfo> other;
        // For a dual, index -1 leads from the dispatch side to its interface side. The step after
        // it runs only if this one succeeds, and a failure of either is reported under the same
        // label.
        HRESULT got = info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
        if (SUCCEEDED(got)) got = info->GetRefTypeInfo(ref, &other.p);
        if (FAILED(got)) return line(0, failure("GetRefTypeOfImplType(-1)", got));
        // Declared after other, so it is destroyed first, while other still holds the reference
        // that the release call needs.
        HeldAttr other_attr{other};
        if (got = other->GetTypeAttr(&other_attr.desc); FAILED(got)) return line(0, failure("GetTypeAttr", got));
        // Calls view and not entry, so the second half of a dual never starts a search for a
        // partner of its own.
        view(other, *other_attr.desc);
    }

private:
    void view(ITypeInfo* info, const TYPEATTR& attr) {
        const Documentation doc = documentation(info, MEMBERID_NIL);
        // The bound check protects the table lookup from a kind outside the enumeration.
        std::string head = (attr.typekind < TKIND_MAX ? kKindWords[attr.typekind] : "kind?") + std::string(" ") +
                           doc.name + " " + guid_text(attr.guid);
        if (const std::string flags = flag_words(attr.wTypeFlags, kTypeFlags, " "); !flags.empty())
            head += " " + flags;
        if (attr.typekind == TKIND_ALIAS) head += " = " + type_text(info, attr.tdescAlias);
        line(0, head);
        help(1, doc.help);
        impl_types(info, attr);
        for (UINT i = 0; i < attr.cVars; ++i) variable(info, i);
        for (UINT i = 0; i < attr.cFuncs; ++i) function(info, i);
    }

    void impl_types(ITypeInfo* info, const TYPEATTR& attr) {
        const bool coclass = attr.typekind == TKIND_COCLASS;
        // A base that cannot be resolved costs only its own line. For a coclass the entries are
        // the interfaces it implements; for other kinds they are bases.
        for (UINT i = 0; i < attr.cImplTypes; ++i) {
            HREFTYPE ref = 0;
            INT flags = 0;
            if (const HRESULT got = info->GetRefTypeOfImplType(i, &ref); FAILED(got)) {
                line(1, failure("GetRefTypeOfImplType(" + std::to_string(i) + ")", got));
                continue;
            }
            // The result is not checked: flags starts at zero, so a call that sets nothing prints
            // no bracketed words.
            info->GetImplTypeFlags(i, &flags);
            std::string text = (coclass ? "implements " : "inherits ") + referenced_name(info, ref);
            if (const std::string words = flag_words(static_cast<unsigned>(flags), kImplFlags, ","); !words.empty())
                text += " [" + words + "]";
            line(1, text);
        }
    }

    void variable(ITypeInfo* info, UINT index) {
        HeldVar var{info};
        if (const HRESULT got = info->GetVarDesc(index, &var.desc); FAILED(got))
            return line(1, failure("GetVarDesc(" + std::to_string(index) + ")", got));
        const Documentation doc = documentation(info, var->memid);
        // The kind decides which union member may be read: lpvarValue holds a pointer only for
        // VAR_CONST.
        if (var->varkind == VAR_CONST)
            line(1, "const " + doc.name + " = " + value_text(var->lpvarValue));
        else
            line(1, "field " + hex8(static_cast<unsigned>(var->memid)) + " " +
                        type_text(info, var->elemdescVar.tdesc) + " " + doc.name);
        help(2, doc.help);
    }

    void function(ITypeInfo* info, UINT index) {
        HeldFunc func{info};
        if (const HRESULT got = info->GetFuncDesc(index, &func.desc); FAILED(got))
            return line(1, failure("GetFuncDesc(" + std::to_string(index) + ")", got));
        const FUNCDESC& f = *func.desc;
        // One more than the parameter count, because the first name is the member's own.
        const std::vector<std::string> names = names_of(info, f.memid, static_cast<UINT>(f.cParams) + 1);
        const Documentation doc = documentation(info, f.memid);
        std::string text = member_word(f.invkind) + " " + hex8(static_cast<unsigned>(f.memid)) + " " +
                           (names.empty() ? doc.name : names.front()) + "(";
        for (SHORT i = 0; i < f.cParams; ++i) {
            if (i > 0) text += ", ";
            // Parameter i has its name at i + 1. The list may be shorter than the parameter count,
            // and a parameter past its end prints with its type alone.
            const std::size_t named = static_cast<std::size_t>(i) + 1;
            text += parameter(info, f.lprgelemdescParam[i], named < names.size() ? names[named] : std::string());
        }
        line(1, text + ") : " + type_text(info, f.elemdescFunc.tdesc));
        help(2, doc.help);
    }

    static std::string member_word(INVOKEKIND kind) {
        switch (kind) {
            case INVOKE_PROPERTYGET: return "get";
            case INVOKE_PROPERTYPUT: return "put";
            case INVOKE_PROPERTYPUTREF: return "putref";
            default: return "method";
        }
    }

    // Gives, for example, "[out,retval] long* count"; the brackets and the name disappear when
    // there is nothing to put there.
    static std::string parameter(ITypeInfo* info, const ELEMDESC& element, const std::string& name) {
        std::string text;
        if (const std::string flags = flag_words(element.paramdesc.wParamFlags, kParamFlags, ","); !flags.empty())
            text = "[" + flags + "] ";
        text += type_text(info, element.tdesc);
        if (!name.empty()) text += " " + name;
        return text;
    }
};

}  // namespace

// The library is only borrowed. A null pointer gives an error line with E_POINTER as the text, so
// the caller needs no separate failure path.
std::string print_type_library(ITypeLib* library) {
    if (!library) return failure("library", E_POINTER) + "\n";
    Printer printer;
    printer.library(library);
    return printer.out;
}

std::string print_type_info(ITypeInfo* info) {
    if (!info) return failure("type information", E_POINTER) + "\n";
    Printer printer;
    printer.entry(info);
    return printer.out;
}

}  // namespace quor::com
