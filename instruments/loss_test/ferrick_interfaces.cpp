#include "instruments/loss_test/ferrick_interfaces.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Ferrick::IFerrick>() {
    static const DispatchTable table{prop_get(1, "Controller", &Ferrick::IFerrick::get_Controller)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Ferrick::IFerrickDispatch>() {
    static const DispatchTable table{
        prop_get(Ferrick::DISPID_Controller, "Controller", &Ferrick::IFerrickDispatch::get_Controller)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Ferrick::_IFerrickEvents>() {
    static const DispatchTable table{event<LONG, BSTR>(Ferrick::DISPID_InitializationCompleted, "InitializationCompleted")};
    return table;
}
