// The instrument servers that the adapter wraps, one row each.
#include "instruments/loss_test/ferrick_interfaces.h"
#include "outside/controler_wq31/controller_wq31.h"
#include "outside/exec_adapter/exec_adapter.h"

namespace QuorExecAdapter {

namespace {

// The loss test set's power meter, through its controller.
HRESULT LossTestPower(IUnknown* wrapped, DOUBLE* dbm) {
    // Goes from the wrapped object to its controller and reads the power there. A missing
    // interface on either gives E_NOINTERFACE, and a failure to get the controller is passed on
    // unchanged.
    CComQIPtr<Ferrick::IFerrick> ferrick(wrapped);
    if (!ferrick) return E_NOINTERFACE;
    CComPtr<IUnknown> controller;
    if (const HRESULT hr = ferrick->get_Controller(&controller); FAILED(hr)) return hr;
    CComQIPtr<ControlerWq31::IController> own(controller);
    if (!own) return E_NOINTERFACE;
    return own->get_Power(dbm);
}

// Registrations and factories are built from this table by position. A row that leaves out
// .read_power has a null there, and its Power answers E_NOTIMPL.
const AdapterRow kRows[] = {
    {.registration = {.clsid = "{EA4788A4-1E07-4BD6-9646-FB85F4862964}"_guid,
                      .description = "Quor Executive Adapter for the Optical Loss Test Set",
                      .prog_id = "Quor.ExecAdapter.Ferrick",
                      .programmable = true,
                      .threading_model = quor::com::ThreadingModel::free},
     .source = u"Quor.ExecAdapter.Ferrick",
     .wrapped = u"QUOR.Ferrick.Ferrick",
     .default_options = u"SIMULATE",
     .read_power = LossTestPower},
};

}  // namespace

// The table has static storage, so spans and row references taken from it stay valid while the
// module is loaded.
std::span<const AdapterRow> Rows() { return kRows; }

}  // namespace QuorExecAdapter
