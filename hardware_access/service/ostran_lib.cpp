// The dispatch tables of the interfaces ostran_lib.h declares: made once here, not
// in every file that includes it.
#include "hardware_access/service/ostran_lib.h"

#include <cctype>
#include <mutex>
#include <set>
#include <string>

// Cuts the text at each comma and keeps the last identifier of every piece. For "(LONG unitHandle,
// LONG * pCard)" the pieces are "LONG unitHandle" and " LONG * pCard", and the result is
// "unitHandle, pCard". "()" leaves nothing to cut and gives an empty text. A parameter type that
// itself contains a comma would be split, so rows must not use one.
std::string_view OstranParamNames(std::string_view signature) {
    std::string names;
    if (signature.starts_with('(')) signature.remove_prefix(1);
    if (signature.ends_with(')')) signature.remove_suffix(1);
    while (!signature.empty()) {
        const auto comma = signature.find(',');
        std::string_view declaration = signature.substr(0, comma);
        // Trailing blanks go first, or the backward scan would stop at once and find an empty
        // name. The cast matters because isspace is undefined for a negative char.
        while (!declaration.empty() && std::isspace(static_cast<unsigned char>(declaration.back())))
            declaration.remove_suffix(1);
        // Walks back over letters, digits and underscores; a blank or an asterisk ends the name,
        // so "SAFEARRAY * *Options" yields "Options".
        std::size_t start = declaration.size();
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(declaration[start - 1])) ||
                             declaration[start - 1] == '_'))
            --start;
        names += (names.empty() ? "" : ", ") + std::string(declaration.substr(start));
        // Without a comma this was the last piece, and npos + 1 would wrap to 0 and remove
        // nothing, looping forever.
        if (comma == std::string_view::npos) break;
        signature.remove_prefix(comma + 1);
    }
    // Tables are built on first use, each under its own guard, so two threads may get here
    // together for different tables.
    static std::mutex lock;
    static std::set<std::string, std::less<>> kept;  // nodes stay where they are
    std::lock_guard held(lock);
    // When the same list is already kept, insert returns the existing element, so the view points
    // into the set either way and never into the local string.
    return *kept.insert(std::move(names)).first;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin>() {
    // The row macro ends each entry with a comma, so the list expands straight into the
    // initialiser.
    static const DispatchTable table{QUOR_IKELDRIN_METHODS(QUOR_OSTRAN_ROW_IKeldrin)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin2>() {
    // Holds just the rows IKeldrin2 adds; those it inherits are in the table of IKeldrin.
    static const DispatchTable table{QUOR_IKELDRIN2_METHODS(QUOR_OSTRAN_ROW_IKeldrin2)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin3>() {
    // Blocks in vtable order, as in the declaration of IKeldrin3, so DISPID 0x519 comes before
    // 0x517.
    static const DispatchTable table{
        QUOR_IKELDRIN3_HEAD(QUOR_OSTRAN_ROW_IKeldrin3) QUOR_IKELDRIN3_NAME(QUOR_OSTRAN_ROW_IKeldrin3)
            QUOR_IKELDRIN3_ALL(QUOR_OSTRAN_ROW_IKeldrin3) QUOR_IKELDRIN3_TAIL(QUOR_OSTRAN_ROW_IKeldrin3)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrin4>() {
    static const DispatchTable table{QUOR_IKELDRIN4_METHODS(QUOR_OSTRAN_ROW_IKeldrin4)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IHaTrigger>() {
    static const DispatchTable table{QUOR_IHATRIGGER_METHODS(QUOR_OSTRAN_ROW_IHaTrigger)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKeldrinDispatch>() {
    // A full table of its own, since IKeldrinDispatch inherits none of the other interfaces.
    static const DispatchTable table{QUOR_IKELDRINDISPATCH_METHODS(QUOR_OSTRAN_ROW_IKeldrinDispatch)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IHaWatch>() {
    static const DispatchTable table{
        method(1, "Watch", &IHaWatch::Watch),
        method(2, "Flash", &IHaWatch::Flash),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleReservation>() {
    static const DispatchTable table{
        method(1, "ReserveModule", &IModuleReservation::ReserveModule).help({}, "card, link, unit, slot"),
        method(2, "ReserveModuleFromHandle", &IModuleReservation::ReserveModuleFromHandle).help({}, "handle"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_IKeldrinEvents>() {
    // Event rows have no member function to point to, so the argument types are given as template
    // arguments. AcLineIn states VT_BOOL because VARIANT_BOOL is a short and would otherwise look
    // like a number.
    static const DispatchTable table{
        event<SHORT>(1, "AcLineStatusChanged", {VT_BOOL}).help({}, "AcLineIn"),
        event<LONG>(2, "CurrentCapacityChanged").help({}, "Percent"),
        event<LONG>(3, "EstimatedTimeLeftChanged").help({}, "Seconds"),
        event<>(4, "DeviceChanged"),
        event<>(5, "CriticalTemperature"),
    };
    return table;
}

// The three module events put moduleIdentifier in front of the four supplies and the total, six
// arguments in place of five.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_IKeldrinSpyEvents>() {
    // The powers of the four supplies (vcc3, vcc5, vcc12P, vcc12N), then the total.
    static const DispatchTable table{
        event<SHORT, SHORT, SHORT, SHORT, LONG>(1, "SpyPlatformAvailable").help({}, "vcc3, vcc5, vcc12P, vcc12N, total"),
        event<SHORT, SHORT, SHORT, SHORT, LONG>(2, "SpyPlatformUse").help({}, "vcc3, vcc5, vcc12P, vcc12N, total"),
        event<LONG, SHORT, SHORT, SHORT, SHORT, LONG>(3, "SpyModuleReserve")
            .help({}, "moduleIdentifier, vcc3, vcc5, vcc12P, vcc12N, total"),
        event<LONG, SHORT, SHORT, SHORT, SHORT, LONG>(4, "SpyModuleRelease")
            .help({}, "moduleIdentifier, vcc3, vcc5, vcc12P, vcc12N, total"),
        event<LONG, SHORT, SHORT, SHORT, SHORT, LONG>(5, "SpyModuleFailed")
            .help({}, "moduleIdentifier, vcc3, vcc5, vcc12P, vcc12N, total"),
        event<>(6, "SpyChargerFailed"),
        event<LONG>(7, "SpyCharger").help({}, "mW"),
        event<LONG, LONG>(8, "SpyFanSpeed").help({}, "fanNbr, fanSpeed"),
        event<LONG>(9, "SpyRoomTemperature").help({}, "temperature"),
    };
    return table;
}
