/*
 * Builds the dispatch tables for the two controller interfaces and the completion event. Each
 * table is a function-local static, made on the first call and returned by reference, so later
 * callers share it.
 */
#include "instruments/loss_test/ferrick_interfaces.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Ferrick::IFerrick>() {
    // The same property has id 1 here but DISPID_Controller in the dual interface's table, so the
    // ids are not interchangeable.
    static const DispatchTable table{
        prop_get(1, "Controller", &Ferrick::IFerrick::get_Controller).help("Gets the actual controller", "pController")};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Ferrick::IFerrickDispatch>() {
    static const DispatchTable table{
        prop_get(Ferrick::DISPID_Controller, "Controller", &Ferrick::IFerrickDispatch::get_Controller)
            .help("Gets the actual controller", "pController")};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Ferrick::_IFerrickEvents>() {
    // The state parameter has no name.
    static const DispatchTable table{event<LONG, BSTR>(Ferrick::DISPID_InitializationCompleted, "InitializationCompleted")
                                         .help("The Initialisation is completed", ", m_strStateDesc")};
    return table;
}
