// A client of the sample server in a process of its own: it finds the
// server only through the registry of the machine root (QUOR_ROOT), as a
// client of a registered in-process server does. Exit status 0 when every
// step went as expected; otherwise the failed step is named on stderr.
//
//   quor_sample_client activate   create by ProgID, call through the vtable and
//                                 IDispatch, receive an event, enumerate, unload
//   quor_sample_client bind       bind a display name twice, meet one object
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/connection_point.h"
#include "platform/com/enumerator.h"
#include "platform/com/moniker.h"
#include "platform/com/tests/sample_server/sample_interfaces.h"

using namespace quor::com;
using namespace quor::sample;

namespace {

// Thrown by the two helpers below and caught in main. It keeps only the pointer to the step's
// text, so that text must outlive the throw, as a string literal does.
struct Failure {
    const char* step;
    HRESULT result;
};

// Anything but S_OK fails, including success codes such as S_FALSE. A call that may rightly return
// S_FALSE has to go through expect instead.
void check(HRESULT result, const char* step) {
    if (result != S_OK) throw Failure{step, result};
}
void expect(bool condition, const char* step) {
    if (!condition) throw Failure{step, E_FAIL};
}

// Records the values it is told about, in order. Only the change event with exactly one VT_I4
// argument is accepted, so an event of another shape leaves no entry and the comparison in
// activate fails.
class Sink : public ComObject<Sink, _ISampleCounterEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id != kValueChanged || params->cArgs != 1 || params->rgvarg[0].vt != VT_I4) return DISP_E_MEMBERNOTFOUND;
        seen.push_back(params->rgvarg[0].lVal);
        return S_OK;
    }
    std::vector<LONG> seen;
};

// Invoke on `dispatch` with arguments given in call order.
HRESULT invoke(IDispatch* dispatch, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
    // DISPPARAMS holds arguments last to first, so the call-order list is turned round.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A property put must name its new value with DISPID_PROPERTYPUT. The params point at the
    // local variable, which lives until the call has returned.
    if (flags & DISPATCH_PROPERTYPUT) params.rgdispidNamedArgs = &put, params.cNamedArgs = 1;
    EXCEPINFO exception{};
    UINT arg_error = 0;
    return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, &arg_error);
}

// A VT_I4 variant owns nothing, so the results and arguments made this way need no VariantClear.
VARIANT i4(LONG value) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// The steps build on each other: the counter goes 40, 42, 7, 10, 11, and the enumeration at the
// end expects exactly that history. Adding or reordering a call that changes the value changes the
// later expectations too.
void activate() {
    CLSID clsid{};
    check(CLSIDFromProgID(kCounterProgId, &clsid), "CLSIDFromProgID");
    expect(clsid == kCounterClass, "the ProgID names the counter class");
    CComPtr<ISampleCounter> counter;
    check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ISampleCounter::iid,
                           reinterpret_cast<void**>(&counter)),
          "CoCreateInstance");
    expect(loaded_server_count() == 1, "the server library is loaded");

    // Through the vtable.
    LONG value = 0;
    check(counter->put_Value(40), "put_Value");
    check(counter->Add(2, &value), "Add");
    expect(value == 42, "Add answers the new value");

    // Through IDispatch.
    CComQIPtr<IDispatch> dispatch(counter);
    expect(dispatch != nullptr, "the counter answers IDispatch");
    // GetIDsOfNames takes pointers to mutable text, hence the local string. It is lower case on
    // purpose, to show that case is ignored.
    std::u16string name = u"value";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    check(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), "GetIDsOfNames");
    expect(id == kValue, "names compare without case");
    VARIANT result{};
    check(invoke(dispatch, kValue, DISPATCH_PROPERTYGET, {}, &result), "Invoke property get");
    expect(result.vt == VT_I4 && result.lVal == 42, "property get gives the value");
    check(invoke(dispatch, kValue, DISPATCH_PROPERTYPUT, {i4(7)}, nullptr), "Invoke property put");
    // The put above left 7, so adding 3 gives 10.
    check(invoke(dispatch, kAdd, DISPATCH_METHOD, {i4(3)}, &result), "Invoke method");
    expect(result.vt == VT_I4 && result.lVal == 10, "the method's [out, retval] is the result");

    // An event through the connection point.
    CComQIPtr<IConnectionPointContainer> container(counter);
    expect(container != nullptr, "the counter is a connection point container");
    CComPtr<IConnectionPoint> point;
    check(container->FindConnectionPoint(_ISampleCounterEvents::iid, &point), "FindConnectionPoint");
    CComPtr<Sink> sink;
    check(Sink::CreateInstance(&sink), "make the sink");
    DWORD cookie = 0;
    // The connection point keeps a reference to the sink from here until Unadvise is called with
    // this cookie.
    check(point->Advise(sink->GetUnknown(), &cookie), "Advise");
    check(counter->Add(1, &value), "Add with a sink");
    // Adding 1 to 10 gives 11. The earlier changes came before Advise, so the sink has just this
    // one entry.
    expect(sink->seen == std::vector<LONG>{11}, "the sink heard the change");
    check(point->Unadvise(cookie), "Unadvise");

    // The history, through IEnumVARIANT.
    CComPtr<IUnknown> unknown;
    check(counter->get__NewEnum(&unknown), "get__NewEnum");
    CComQIPtr<IEnumVARIANT> values(unknown);
    expect(values != nullptr, "the enumeration is an IEnumVARIANT");
    VARIANT items[8] = {};
    ULONG fetched = 0;
    // Eight are asked for and five remain, so Next fills five and answers S_FALSE.
    expect(values->Next(8, items, &fetched) == S_FALSE, "fewer than asked remain");
    std::vector<LONG> history;
    // An item of another type becomes -1, which is not in the expected list and so fails the
    // comparison.
    for (ULONG i = 0; i < fetched; ++i) history.push_back(items[i].vt == VT_I4 ? items[i].lVal : -1);
    expect(history == std::vector<LONG>{40, 42, 7, 10, 11}, "every value taken, oldest first");

    // Let go of everything; the library can then be unloaded.
    values = nullptr;
    // Any interface pointer still held into the server could keep its library in use, so each is
    // dropped before the unload is tried. The sink may stay, because it is the client's own
    // object.
    unknown = nullptr;
    point = nullptr;
    container = nullptr;
    dispatch = nullptr;
    counter = nullptr;
    CoFreeUnusedLibraries();
    expect(loaded_server_count() == 0, "CoFreeUnusedLibraries unloads the idle library");
}

// Binds one display name twice while the first pointer is still held. The 5 written through the
// first pointer and read through the second shows that both reach one object.
void bind() {
    const std::u16string name = std::u16string(kMonikerProgId) + u":alpha";
    CComPtr<ISampleCounter> first, second;
    check(CoGetObject(name.c_str(), nullptr, ISampleCounter::iid, reinterpret_cast<void**>(&first)), "first bind");
    check(first->put_Value(5), "put_Value on the bound counter");
    check(CoGetObject(name.c_str(), nullptr, ISampleCounter::iid, reinterpret_cast<void**>(&second)), "second bind");
    // Compares object identity, not the raw interface pointers.
    expect(first.IsEqualObject(second), "the second bind finds the running object");
    LONG value = 0;
    check(second->get_Value(&value), "get_Value");
    expect(value == 5, "one object behind both binds");
}

}  // namespace

// Exit status 2 means wrong usage, 3 that COM could not be started, and 1 that a step failed.
int main(int argc, char** argv) {
    // With a missing or extra argument the mode is empty, matches neither name and leads to the
    // usage text.
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode != "activate" && mode != "bind") {
        std::fprintf(stderr, "usage: quor_sample_client activate|bind\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 3;
    int status = 0;
    try {
        // Both functions hold their interfaces in local smart pointers, so these are released on
        // return or while a Failure unwinds, before CoUninitialize runs.
        mode == "activate" ? activate() : bind();
        std::printf("sample client: %s passed\n", argv[1]);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "sample client: %s failed (0x%08X)\n", failure.step, static_cast<unsigned>(failure.result));
        status = 1;
    }
    CoUninitialize();
    return status;
}
