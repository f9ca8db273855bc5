/*
 * Describes the module's type library and its four classes, and writes or removes their registry
 * entries. Registering puts the library in first, then takes the classes one by one, adding the
 * extra control keys to those that have a palette bitmap. Removal follows the same order. Both
 * stop at the first failure, leave the steps already done in place, and return a code that tells
 * whether the library or a class failed.
 */
#include "controls/registration.h"

#include <string>

#include "controls/rimbolt_interfaces.h"
#include "platform/com/guid_text.h"
#include "platform/com/registrar.h"
#include "platform/com/typelib.h"
#include "platform/win/reg_key.h"
#include "platform/win/text.h"

namespace quor::controls::rimbolt {

namespace {

// The palette bitmap number also decides what a class is: non-zero makes it a control, with a link
// to the type library and the extra keys, and zero makes it a property page with neither.
struct ControlClass {
    const CLSID* clsid;
    const char* type_name;
    const char* prog_id;
    int palette_bitmap;  // 0: a property page
    bool insertable;
};

// These strings must live as long as the module and be defined before kClasses, which keeps bare
// pointers into them.
const std::string kButtonName = std::string(kMakerName) + " BrelBttn Control";
const std::string kLabelName = std::string(kMakerName) + " BrelStatic Control";

const ControlClass kClasses[] = {
    {&RIMBOLTLib::CLSID_BrelBttn, kButtonName.c_str(), "RIMBOLT.BrelBttn", 1, true},
    {&RIMBOLTLib::CLSID_BrelBttnPropPage, "BrelBttn Property Page", "RIMBOLT.BrelBttnPropPage", 0, false},
    {&RIMBOLTLib::CLSID_BrelStatic, kLabelName.c_str(), "RIMBOLT.BrelStaticCtrl.", 2, false},
    {&RIMBOLTLib::CLSID_BrelStaticPropPage, "BrelStatic Property Page", "RIMBOLT.BrelStaticPropPage", 0, false},
};

// A control's dispatch interface (hidden) or event interface.
template <class I>
com::InterfaceDescription Dispinterface(std::string name, WORD flags, std::string help) {
    // The pointer to the table stays valid because dispatch_table keeps it in a function static.
    // That static is made on first call, so it is ready even while this file's globals are still
    // being set up.
    return {.iid = I::iid,
            .name = std::move(name),
            .kind = TKIND_DISPATCH,
            .flags = flags,
            .dispatch = &com::dispatch_table<I>(),
            .help_string = std::move(help)};
}

com::CoclassDescription Control(const CLSID& clsid, std::string name, const IID& dispatch, const IID& events,
                                std::string help) {
    // Both interfaces are defaults, one for each direction: the first is what a container calls,
    // the second, marked as source, is what the control calls back on.
    return {.clsid = clsid,
            .name = std::move(name),
            .flags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL,
            .interfaces = {{dispatch, IMPLTYPEFLAG_FDEFAULT}, {events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}},
            .help_string = std::move(help)};
}

// The version 1.2 is spelled out again in the Version key and in the path that LibraryRegistered
// opens; change all three together. The type order mixes interfaces and classes, which the lists
// above it keep apart, so a new type must be added there as well.
const com::TypeLibrary kLibrary{
    .libid = RIMBOLTLib::LIBID_RIMBOLTLib,
    .major = 1,
    .minor = 2,
    .lcid = 0x409,
    .name = "RIMBOLTLib",
    .help_string = "Rimbolt ActiveX Control module",
    .help_file = "Rimbolt.hlp",
    .flags = LIBFLAG_FCONTROL,
    .interfaces = {Dispinterface<RIMBOLTLib::_DBrelBttn>("_DBrelBttn", TYPEFLAG_FHIDDEN | TYPEFLAG_FDISPATCHABLE,
                                                          "Dispatch interface for " + kButtonName),
                   Dispinterface<RIMBOLTLib::_DBrelBttnEvents>("_DBrelBttnEvents", 0, "Event interface for " + kButtonName),
                   Dispinterface<RIMBOLTLib::_DBrelStatic>("_DBrelStatic", TYPEFLAG_FHIDDEN | TYPEFLAG_FDISPATCHABLE,
                                                            "Dispatch interface for " + kLabelName),
                   Dispinterface<RIMBOLTLib::_DBrelStaticEvents>("_DBrelStaticEvents", 0,
                                                                 "Event interface for " + kLabelName)},
    .coclasses = {Control(RIMBOLTLib::CLSID_BrelBttn, "BrelBttn", RIMBOLTLib::_DBrelBttn::iid,
                          RIMBOLTLib::_DBrelBttnEvents::iid, kButtonName),
                  Control(RIMBOLTLib::CLSID_BrelStatic, "BrelStatic", RIMBOLTLib::_DBrelStatic::iid,
                          RIMBOLTLib::_DBrelStaticEvents::iid, kLabelName)},
    .type_order = {"_DBrelBttn", "_DBrelBttnEvents", "BrelBttn", "_DBrelStatic", "_DBrelStaticEvents", "BrelStatic"},
};
// Has to come after kLibrary, since globals in one file are set up in the order they are defined.
const com::TypeLibraryAnnouncement kAnnounced{kLibrary};

com::ClassRegistration Registration(const ControlClass& control) {
    return {.clsid = *control.clsid,
            .description = control.type_name,
            .prog_id = control.prog_id,
            .version_independent_prog_id = {},
            .programmable = false,
            .threading_model = com::ThreadingModel::apartment,
            .type_library = control.palette_bitmap ? std::optional<GUID>(RIMBOLTLib::LIBID_RIMBOLTLib) : std::nullopt};
}

LONG SetKey(CRegKey& parent, const char* name, const std::string& value) {
    CRegKey key;
    const LONG result = key.Create(parent, win::to_utf16(name).c_str());
    if (result != ERROR_SUCCESS) return result;
    // A null name sets the key's default value, which is where these settings are read from.
    return key.SetStringValue(nullptr, win::to_utf16(value).c_str());
}

// The keys a container looks for under a control's class.
bool WriteControlKeys(const ControlClass& control, std::string_view module_path) {
    CRegKey key;
    const std::u16string path = u"CLSID\\" + win::to_utf16(com::to_string(*control.clsid));
    // Opens the class key and does not create it, so the class must have been registered first.
    if (key.Open(HKEY_CLASSES_ROOT, path.c_str()) != ERROR_SUCCESS) return false;
    // Results are gathered with OR: a failed write does not stop the later ones, and the sum stays
    // zero only if all succeed. It is no longer a usable error code, hence the plain true or
    // false.
    LONG result = SetKey(key, "Control", "");
    if (control.insertable) result |= SetKey(key, "Insertable", "");
    // The module path followed by the bitmap number, so ", 1" ends the button's value and ", 2"
    // the label's.
    result |= SetKey(key, "ToolboxBitmap32", std::string(module_path) + ", " + std::to_string(control.palette_bitmap));
    result |= SetKey(key, "MiscStatus", "0");
    CRegKey misc;
    // Works only after the MiscStatus key was made just above. Its subkey 1 holds the flags as
    // decimal text: 0x20191 is written as 131473.
    result |= misc.Open(key, u"MiscStatus");
    result |= SetKey(misc, "1", std::to_string(kMiscStatus));
    result |= SetKey(key, "Version", "1.2");
    return result == ERROR_SUCCESS;
}

// Whether the library's version is registered: removing one that is not
// counts as the type-library step failing.
bool LibraryRegistered() {
    CRegKey key;
    const std::u16string path = u"TypeLib\\" + win::to_utf16(com::to_string(kLibrary.libid)) + u"\\1.2";
    return key.Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_READ) == ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterRimbolt(std::string_view module_path) {
    if (FAILED(com::register_type_library(kLibrary, module_path))) return SELFREG_E_TYPELIB;
    for (const ControlClass& control : kClasses) {
        const com::ClassRegistration registration = Registration(control);
        // Classes go in one at a time so that a control's own keys can follow as soon as its class
        // key exists.
        if (FAILED(com::register_classes({&registration, 1}, module_path))) return SELFREG_E_CLASS;
        if (control.palette_bitmap && !WriteControlKeys(control, module_path)) return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT UnregisterRimbolt() {
    // The check runs first, so removing twice reports a type library failure the second time and
    // leaves the classes untouched.
    if (!LibraryRegistered() || FAILED(com::unregister_type_library(kLibrary))) return SELFREG_E_TYPELIB;
    for (const ControlClass& control : kClasses) {
        const com::ClassRegistration registration = Registration(control);
        if (FAILED(com::unregister_classes({&registration, 1}))) return SELFREG_E_CLASS;
    }
    return S_OK;
}

}  // namespace quor::controls::rimbolt
