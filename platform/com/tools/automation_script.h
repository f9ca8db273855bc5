#pragma once
// The statements of quor-automation: calls by name on objects reached through
// IDispatch, one statement a line, as a scripting host makes them.
//
//     counter = progid:Quor.SampleCounter        create by ProgID (in process or served)
//     shared = moniker:Quor.SampleMoniker:one    bind a display name (running objects too)
//     counter.Value = 5                          property put
//     counter.Add(3)                             method call (or parameterised get)
//     total = counter.Add(2)                     keep a result under a name
//     test = pirrow.GetInterfaceInstance("/Pirrow/Test[@id='1']/Statistic").TestState
//     init = pirrow as IInitializeInstrument     the object's interface of that name, for
//                                                an interface without IDispatch of its own
//     wait pirrow.State == 2 within 5            get again until it answers 2 (10 s by default)
//     members counter                            what the object offers, from its type information:
//                                                each interface's name and help, then a line a
//                                                member: "  get Value -> pVal - help",
//                                                "  method Add(amount)"; for an object reached
//                                                `as` an interface, that interface's description
//     library PirrowLib                          a registered library (by name or {LIBID}) printed
//                                                whole, as a browser shows it (typelib_print.h)
//     # a comment; blank lines are skipped
//
// Values: integers (decimal or 0x hexadecimal; 32-bit where they fit),
// decimals (1.5, 2e-3), "texts" with \" \\ \n \t, true, false, nothing, and
// the names of kept results. A member without arguments is got as a property
// or called as a method, whichever it is. Each statement answers one line
// (a members listing, one line for each interface and member): the value
// got or returned, "ok" for a put or a call that returns nothing, or the
// failure with its HRESULT and the error information's text. A
// GetInterfaceInstance that found no object for its key answers "nothing"
// with that reason, and a later call on the result repeats it.
#include <map>
#include <string>
#include <string_view>

#include "platform/com/ccomvariant.h"
#include "platform/com/marshal_table.h"

namespace quor::com::automation {

// A kept result: a value, or an interface pointer called through the table
// of its interface (`interface` non-null, the pointer in `value.punkVal`).
struct Kept {
    Kept() = default;
    Kept(CComVariant kept_value, const MarshalledInterface* kept_as = nullptr)
        : value(std::move(kept_value)), interface(kept_as) {}

    CComVariant value;
    const MarshalledInterface* interface = nullptr;
    std::string missing;  // why the value is nothing, when a call found no object
};

struct Outcome {
    bool ok = true;
    std::string text;  // the value, "ok", or the failure's HRESULT and text
};

class AutomationScript {
public:
    // Runs one line; a blank line or a comment answers ok with no text.
    Outcome Run(std::string_view line);

private:
    std::map<std::string, Kept, std::less<>> names_;
};

}  // namespace quor::com::automation
