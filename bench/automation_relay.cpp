// Exchanges through the automation relay: a client (this program) sends a
// text command through Uvarin to a responder process that reports from
// inside CommandReceive, polls the status and reads the answer; p50 and p99
// of one exchange for commands of 5 bytes and 64 KiB, beside the same five
// calls (send, CommandReceive, report, poll, read) on a relay object and a
// responder in this process doing the same work (reading the command; aim:
// within 1.3 times; reported), and beside one bare call across processes
// that carries the command and an answer (the test local server's probe
// echoing the command back; reported). A client reaches the relay only
// across processes, so the first ratio is the price of the crossings; the
// second is what the relay costs over the least a client's call to another
// process costs. The design has three crossings more, which carry no
// command (the report from the responder, a poll, the read): "design_ratio"
// sets the exchange beside the echo plus three bare gets of the probe (aim
// within 1.5). Every row runs in turn with the others, one exchange each.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/fresh_root.h"
#include "outside/relay_partners/command_text.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/tests/local_server/probe_interfaces.h"
#include "platform/win/registry.h"
#include "tools/automation_relay/uvarin_object.h"

namespace {

using namespace UVARINLib;
using quor::probe::kProbeClass;
using Clock = std::chrono::steady_clock;
constexpr int kExchanges = 200;

// Reads the command and reports from inside CommandReceive, as the
// responder process does with no listed query: the same work in this process.
class InsideResponder : public quor::com::ComObject<InsideResponder, _IUvarinObjectEvents> {
public:
    explicit InsideResponder(IUvarinObjectResponse* relay) : relay_(relay) {}
    HRESULT CommandReceive(VARIANT command) override {
        const std::string text = relay_partner::command_text(command);
        return !text.empty() && text.back() == '?' ? relay_->QueryError() : relay_->OperationComplete();
    }
    HRESULT TerminateSend() override { return S_OK; }
    HRESULT Trigger() override { return S_OK; }
    HRESULT DeviceClear() override { return S_OK; }
    HRESULT ByteRequest() override { return S_OK; }

private:
    IUvarinObjectResponse* const relay_;
};

double exchange_ns(IUvarinObject* relay, BSTR command) {
    const auto start = Clock::now();
    relay->ExecuteAsyncCommand(command);
    EKvStatus status = STATUS_INPROGRESS;
    while (SUCCEEDED(relay->GetStatus(&status)) && status == STATUS_INPROGRESS) {
    }
    CComBSTR answer;
    relay->ReadCommandAnswer(&answer);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The bare call: the command out, its copy back, in one call to another process.
double echo_ns(IProbe* probe, BSTR command) {
    const auto start = Clock::now();
    CComBSTR copy;
    probe->Echo(command, &copy);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// A crossing that carries nothing: one property get across processes.
double get_ns(IProbe* probe) {
    const auto start = Clock::now();
    LONG value = 0;
    probe->get_Number(&value);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

CComPtr<IProbe> remote_probe() {
    quor::com::reg::write_text(HKEY_CLASSES_ROOT,
                               "CLSID\\" + quor::com::to_string(kProbeClass) + "\\LocalServer32", "",
                               QUOR_PROBE_SERVER);
    CComPtr<IProbe> probe;
    CoCreateInstance(kProbeClass, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid, reinterpret_cast<void**>(&probe));
    return probe;
}

double total(const std::vector<double>& times) {
    double sum = 0;
    for (double t : times) sum += t;
    return sum;
}

void report(benchmark::State& state, std::vector<double>& times, const char* name) {
    std::sort(times.begin(), times.end());
    state.counters[std::string(name) + "_p50_us"] = times[times.size() / 2] / 1000;
    state.counters[std::string(name) + "_p99_us"] = times[times.size() * 99 / 100] / 1000;
}

CComBSTR command_of(std::size_t bytes) {
    CComBSTR command;
    command.Attach(SysAllocStringLen(nullptr, static_cast<UINT>(bytes)));
    for (std::size_t i = 0; i < bytes; ++i) command.m_str[i] = u'a';
    return command;
}

// Waits until the responder printed that it is connected.
bool connected(const std::filesystem::path& printed) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream file(printed);
        std::stringstream text;
        text << file.rdbuf();
        if (text.str().find("connected") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void BM_ExchangeThroughTheRelay(benchmark::State& state) {
    const CComBSTR command = command_of(static_cast<std::size_t>(state.range(0)));
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::system((std::string(QUOR_UVARIN) + " -RegServer").c_str());
    const std::filesystem::path printed = std::filesystem::path(std::getenv("QUOR_ROOT")) / "responder.out";
    FILE* responder = ::popen((std::string(QUOR_RESPONDER) + " inside >" + printed.string()).c_str(), "w");
    CComPtr<IUvarinObject> remote;
    CComPtr<IProbe> probe = remote_probe();
    if (!responder || !connected(printed) ||
        FAILED(CoCreateInstance(CLSID_UvarinObject, nullptr, CLSCTX_LOCAL_SERVER, IUvarinObject::iid,
                                reinterpret_cast<void**>(&remote))) ||
        !probe) {
        state.SkipWithError("the relay, its responder or the probe did not start");
        if (responder) ::pclose(responder);
        CoUninitialize();
        return;
    }
    CComPtr<UvarinObject> local;
    UvarinObject::CreateInstance(&local.p);
    CComPtr<InsideResponder> sink;
    InsideResponder::CreateInstance(&sink.p, static_cast<IUvarinObjectResponse*>(local.p));
    CComPtr<IConnectionPoint> point;
    local->FindConnectionPoint(_IUvarinObjectEvents::iid, &point);
    DWORD cookie = 0;
    point->Advise(sink->GetUnknown(), &cookie);

    std::vector<double> through, bare, crossing, small;
    for (auto _ : state) {
        for (int i = 0; i < kExchanges; ++i) {
            through.push_back(exchange_ns(remote, command));
            bare.push_back(exchange_ns(local, command));
            crossing.push_back(echo_ns(probe, command));
            small.push_back(get_ns(probe));
        }
    }
    report(state, through, "relay");
    report(state, bare, "bare");
    report(state, crossing, "call");
    state.counters["exchanges_per_s"] = 1e9 * static_cast<double>(through.size()) / total(through);
    state.counters["ratio"] = total(through) / total(bare);
    state.counters["call_ratio"] = total(through) / total(crossing);
    state.counters["design_ratio"] = total(through) / (total(crossing) + 3 * total(small));

    point->Unadvise(cookie);
    point.Release();
    local.Release();
    remote.Release();
    probe.Release();
    ::pclose(responder);
    CoUninitialize();
}
BENCHMARK(BM_ExchangeThroughTheRelay)->Arg(5)->Arg(64 * 1024)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
