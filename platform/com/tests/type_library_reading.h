#pragma once
// What a type-library browser reads of a library, through ITypeLib and
// ITypeInfo alone: each entry's kind, GUID, flags, name and help string, and
// each member's help string and names (an enumeration's values are its
// members). The servers' tests hold their libraries' texts against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/typelib.h"

namespace quor::com::testing {

struct BrowsedMember {
    MEMBERID id = 0;
    std::string name;
    INVOKEKIND kind = INVOKE_FUNC;
    std::string help;
    std::vector<std::string> names;  // GetNames: the member's, then its parameters'
};

struct BrowsedType {
    std::string name;
    TYPEKIND kind = TKIND_MAX;
    GUID guid{};
    WORD flags = 0;
    std::string help;
    std::vector<BrowsedMember> members;  // its own functions, or an enumeration's values

    // The first member of that name (a property's get comes before its put).
    const BrowsedMember* member(std::string_view wanted) const {
        for (const BrowsedMember& m : members)
            if (m.name == wanted) return &m;
        return nullptr;
    }
};

struct BrowsedLibrary {
    std::string name, help;
    std::vector<BrowsedType> types;

    const BrowsedType* type(std::string_view wanted) const {
        for (const BrowsedType& t : types)
            if (t.name == wanted) return &t;
        return nullptr;
    }
    // The help string of "Type" or of "Type.Member"; "?" when there is no such entry.
    std::string help_of(std::string_view where) const {
        const auto dot = where.find('.');
        const BrowsedType* t = type(where.substr(0, dot));
        if (!t) return "?";
        if (dot == std::string_view::npos) return t->help;
        const BrowsedMember* m = t->member(where.substr(dot + 1));
        return m ? m->help : "?";
    }
};

namespace detail {
inline std::string taken_text(BSTR text) {
    std::string copy = to_utf8(bstr_view(text));
    SysFreeString(text);
    return copy;
}
inline BrowsedMember browsed_member(ITypeInfo* info, MEMBERID id, INVOKEKIND kind) {
    BrowsedMember member;
    member.id = id;
    member.kind = kind;
    BSTR name = nullptr, doc = nullptr;
    EXPECT_EQ(info->GetDocumentation(id, &name, &doc, nullptr, nullptr), S_OK);
    member.name = taken_text(name);
    member.help = taken_text(doc);
    BSTR names[16] = {};
    UINT count = 0;
    EXPECT_EQ(info->GetNames(id, names, 16, &count), S_OK) << member.name;
    for (UINT i = 0; i < count; ++i) member.names.push_back(taken_text(names[i]));
    return member;
}
inline BrowsedType browsed_type(ITypeLib* library, UINT index) {
    BrowsedType type;
    CComPtr<ITypeInfo> info;
    BSTR name = nullptr, doc = nullptr;
    EXPECT_EQ(library->GetTypeInfo(index, &info), S_OK);
    EXPECT_EQ(library->GetDocumentation(static_cast<INT>(index), &name, &doc, nullptr, nullptr), S_OK);
    type.name = taken_text(name);
    type.help = taken_text(doc);
    TYPEATTR* attr = nullptr;
    if (!info || FAILED(info->GetTypeAttr(&attr))) return type;
    type.kind = attr->typekind;
    type.guid = attr->guid;
    type.flags = attr->wTypeFlags;
    const WORD functions = attr->cFuncs, values = attr->cVars;
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function))) continue;
        type.members.push_back(browsed_member(info, function->memid, function->invkind));
        info->ReleaseFuncDesc(function);
    }
    for (UINT i = 0; i < values; ++i) {
        VARDESC* value = nullptr;
        if (FAILED(info->GetVarDesc(i, &value))) continue;
        type.members.push_back(browsed_member(info, value->memid, INVOKE_FUNC));
        info->ReleaseVarDesc(value);
    }
    return type;
}
}  // namespace detail

inline BrowsedLibrary BrowseTypeLibrary(ITypeLib* library) {
    BrowsedLibrary browsed;
    if (!library) return browsed;
    BSTR name = nullptr, doc = nullptr;
    EXPECT_EQ(library->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
    browsed.name = detail::taken_text(name);
    browsed.help = detail::taken_text(doc);
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) browsed.types.push_back(detail::browsed_type(library, i));
    return browsed;
}

inline BrowsedLibrary BrowseTypeLibrary(const TypeLibrary& description) {
    CComPtr<ITypeLib> library;
    EXPECT_EQ(OpenTypeLibrary(description, &library), S_OK);
    return BrowseTypeLibrary(library);
}

// A registered library, loaded as a browser loads it, in the locale it is
// registered for.
inline BrowsedLibrary BrowseRegisteredTypeLibrary(REFGUID libid, WORD major, WORD minor, LCID lcid = 0) {
    CComPtr<ITypeLib> library;
    EXPECT_EQ(LoadRegTypeLib(libid, major, minor, lcid, &library), S_OK);
    return BrowseTypeLibrary(library);
}

// Where a library says what it should: "Type" or "Type.Member" and its help string.
struct ExpectedHelp {
    const char* where;
    const char* text;
};
inline void ExpectHelpStrings(const BrowsedLibrary& library, std::initializer_list<ExpectedHelp> expected) {
    for (const ExpectedHelp& e : expected) EXPECT_EQ(library.help_of(e.where), e.text) << e.where;
}

// What GetNames answers for a member: its name, then its parameters'.
struct ExpectedNames {
    const char* type;
    const char* member;
    std::vector<std::string> names;
};
inline void ExpectParameterNames(const BrowsedLibrary& library, std::initializer_list<ExpectedNames> expected) {
    for (const ExpectedNames& e : expected) {
        SCOPED_TRACE(std::string(e.type) + "." + e.member);
        const BrowsedType* type = library.type(e.type);
        ASSERT_NE(type, nullptr);
        const BrowsedMember* member = type->member(e.member);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->names, e.names);
    }
}

// Each member of these types but the exempt ones has a help string.
inline void ExpectMembersDocumented(const BrowsedLibrary& library, std::initializer_list<const char*> types,
                                    std::initializer_list<std::string_view> exempt = {}) {
    for (const char* name : types) {
        const BrowsedType* type = library.type(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_FALSE(type->members.empty()) << name;
        for (const BrowsedMember& member : type->members) {
            const std::string where = std::string(name) + "." + member.name;
            if (std::find(exempt.begin(), exempt.end(), where) != exempt.end()) continue;
            EXPECT_FALSE(member.help.empty()) << where;
        }
    }
}

// Each of these types, and each of its members but the exempt ones, has a
// help string, and a type's is not the generic "<name> Interface" unless
// `generic_allowed`.
inline void ExpectDocumented(const BrowsedLibrary& library, std::initializer_list<const char*> types,
                             std::initializer_list<std::string_view> exempt = {}, bool generic_allowed = true) {
    for (const char* name : types) {
        const BrowsedType* type = library.type(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_FALSE(type->help.empty()) << name;
        if (!generic_allowed) {
            EXPECT_NE(type->help, std::string(name) + " Interface") << name;
        }
    }
    ExpectMembersDocumented(library, types, exempt);
}

}  // namespace quor::com::testing
