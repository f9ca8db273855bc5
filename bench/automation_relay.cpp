// Exchanges through the automation relay: a client (this program) sends a
// text command through Uvarin to a responder process that reports from
// inside CommandReceive, polls the status and reads the answer; p50 and p99
// of one exchange for commands of 5 bytes and 64 KiB, beside the same five
// calls (send, CommandReceive, report, poll, read) on a relay object and a
// responder in this process (aim: within 1.3 times; reported). A client
// reaches the relay only across processes, so the ratio is the price of the
// two crossings each way.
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
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "tools/automation_relay/uvarin_object.h"

namespace {

using namespace UVARINLib;
using Clock = std::chrono::steady_clock;
constexpr int kExchanges = 200;

// Reports completion from inside CommandReceive, as the responder process does.
class InsideResponder : public quor::com::ComObject<InsideResponder, _IUvarinObjectEvents> {
public:
    explicit InsideResponder(IUvarinObjectResponse* relay) : relay_(relay) {}
    HRESULT CommandReceive(VARIANT) override { return relay_->OperationComplete(); }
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
    if (!responder || !connected(printed) ||
        FAILED(CoCreateInstance(CLSID_UvarinObject, nullptr, CLSCTX_LOCAL_SERVER, IUvarinObject::iid,
                                reinterpret_cast<void**>(&remote)))) {
        state.SkipWithError("the relay or its responder did not start");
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

    std::vector<double> through, bare;
    for (auto _ : state) {
        for (int i = 0; i < kExchanges; ++i) {
            through.push_back(exchange_ns(remote, command));
            bare.push_back(exchange_ns(local, command));
        }
    }
    report(state, through, "relay");
    report(state, bare, "bare");
    double through_total = 0, bare_total = 0;
    for (double t : through) through_total += t;
    for (double t : bare) bare_total += t;
    state.counters["exchanges_per_s"] = 1e9 * static_cast<double>(through.size()) / through_total;
    state.counters["ratio"] = through_total / bare_total;

    point->Unadvise(cookie);
    point.Release();
    local.Release();
    remote.Release();
    ::pclose(responder);
    CoUninitialize();
}
BENCHMARK(BM_ExchangeThroughTheRelay)->Arg(5)->Arg(64 * 1024)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return quor::bench::run_in_fresh_root(argc, argv); }
