/*
 * Plays either partner of the automation relay from a process of its own, over COM. In respond, a
 * Responder is connected to the relay's event connection point; CommandReceive turns the bytes
 * into text, and report answers through IUvarinObjectResponse at the moment the Timing selects. In
 * send, each text is handed to IUvarinObject, its status polled and its answer read before the
 * next one goes out. Both join COM before creating the relay and return a process exit code.
 */
#include "outside/relay_partners/relay_partner.h"

#include "outside/relay_partners/command_text.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/codepage.h"
#include "platform/com/connection_point.h"
#include "platform/win/text.h"

namespace relay_partner {

namespace {

using namespace UVARINLib;

// An answer as the VT_ARRAY|VT_I1 VARIANT a response carries.
HRESULT answer_with(IUvarinObjectResponse* relay, const std::string& answer) {
    // The reverse of command_text: UTF-8 through UTF-16 to the ANSI code page. The first
    // conversion has no output buffer and only returns the size needed, 0 for an empty answer.
    const std::u16string wide = quor::win::to_utf16(answer);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()),
                                          static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    SAFEARRAY* array = SafeArrayCreateVector(VT_I1, 0, static_cast<ULONG>(bytes > 0 ? bytes : 0));
    if (!array) return E_OUTOFMEMORY;
    void* data = nullptr;
    if (bytes > 0 && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()), static_cast<int>(wide.size()),
                            static_cast<LPSTR>(data), bytes, nullptr, nullptr);
        SafeArrayUnaccessData(array);
    }
    VARIANT response;
    VariantInit(&response);
    response.vt = VT_ARRAY | VT_I1;
    response.parray = array;
    // The VARIANT is passed by value and the array stays owned here, so it is destroyed after the
    // call, whatever the result.
    const HRESULT result = relay->ResponseAvailable(response);
    SafeArrayDestroy(array);
    return result;
}

// How a listed query, another query and a command are reported.
HRESULT report(const Answers& answers, IUvarinObjectResponse* relay, const std::string& text) {
    // The list comes first and matches exactly: with only *IDN? listed, *idn? is a query error. An
    // unlisted empty text counts as completion.
    if (const auto found = answers.queries.find(text); found != answers.queries.end())
        return answer_with(relay, found->second);
    if (!text.empty() && text.back() == '?') return relay->QueryError();
    return relay->OperationComplete();
}

class Responder : public quor::com::ComObject<Responder, _IUvarinObjectEvents> {
public:
    // The relay pointer is held without a reference; respond keeps its own reference for as long
    // as it holds the sink.
    Responder(const Answers& answers, IUvarinObjectResponse* relay) : answers_(answers), relay_(relay) {}

    HRESULT CommandReceive(VARIANT binaryCmd) override {
        const std::string text = command_text(binaryCmd);
        switch (answers_.timing) {
            case Timing::inside:
                return report(answers_, relay_, text);
            case Timing::later:
                // What the report needs travels to its thread with it.
                std::thread([answers = answers_, text, relay = CComPtr<IUvarinObjectResponse>(relay_)] {
                    std::this_thread::sleep_for(answers.delay);
                    report(answers, relay, text);
                }).detach();
                // CommandReceive returns before the report is made, which follows after
                // answers.delay, 200 ms by default.
                return S_OK;
            case Timing::never:
                return S_OK;
            case Timing::die:
                // Ends the process on the spot, without destructors, so CommandReceive never
                // returns to its caller.
                std::_Exit(3);
        }
        return S_OK;
    }
    HRESULT TerminateSend() override { return S_OK; }
    HRESULT Trigger() override { return S_OK; }
    HRESULT DeviceClear() override { return S_OK; }
    HRESULT ByteRequest() override { return S_OK; }

private:
    const Answers answers_;
    IUvarinObjectResponse* const relay_;
};

HRESULT create_relay(REFIID riid, void** object) {
    return CoCreateInstance(CLSID_UvarinObject, nullptr, CLSCTX_LOCAL_SERVER, riid, object);
}

// COM joined for the program's length.
class ComJoined {
public:
    // In the multithreaded apartment, events arrive on COM's own threads, so respond can block on
    // standard input without pumping messages.
    ComJoined() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComJoined() { CoUninitialize(); }
};

int failed(const char* step, HRESULT result) {
    std::fprintf(stderr, "quor-relay: %s failed: 0x%08X\n", step, static_cast<unsigned>(result));
    return 2;
}

// A relay that is not registered in this machine root is the likely first
// fault: said with its remedy. Returns `status`.
int relay_not_made(HRESULT result, int status) {
    // The 2 that failed returns is dropped here, because send needs 1 and respond needs 2 for the
    // same fault.
    if (result != REGDB_E_CLASSNOTREG) {
        failed("creating the relay", result);
        return status;
    }
    std::fprintf(stderr,
                 "quor-relay: the automation relay Uvarin is not registered in this machine root; ./run.sh "
                 "--relay (or Uvarin -RegServer) registers it, with the same QUOR_ROOT (0x%08X)\n",
                 static_cast<unsigned>(result));
    return status;
}

}  // namespace

bool parse_answers(const std::vector<std::string>& words, Answers& answers) {
    for (const std::string& word : words) {
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos) return false;
        // Splits at the first equals sign, so A?=b=c maps A? to b=c. A repeated query keeps its
        // last answer, and words before a bad one stay stored.
        answers.queries[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return true;
}

const char* status_name(EKvStatus status) {
    switch (status) {
        case STATUS_SUCCESS:
            return "SUCCESS";
        case STATUS_ERROR:
            return "ERROR";
        case STATUS_INPROGRESS:
            return "INPROGRESS";
        case STATUS_ERROR_QUERY:
            return "ERROR_QUERY";
    }
    return "UNKNOWN";
}

int respond(const Answers& answers) {
    // Declared first so that it is destroyed last: the COM pointers below must be released before
    // CoUninitialize runs.
    ComJoined joined;
    CComPtr<IUvarinObjectResponse> relay;
    HRESULT result = create_relay(IUvarinObjectResponse::iid, reinterpret_cast<void**>(&relay));
    if (FAILED(result)) return relay_not_made(result, 2);
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    result = relay->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container));
    if (SUCCEEDED(result)) result = container->FindConnectionPoint(_IUvarinObjectEvents::iid, &point);
    if (FAILED(result)) return failed("finding the connection point", result);
    CComPtr<Responder> sink;
    result = Responder::CreateInstance(&sink.p, answers, relay.p);
    DWORD cookie = 0;
    if (SUCCEEDED(result)) result = point->Advise(sink->GetUnknown(), &cookie);
    if (FAILED(result)) return failed("connecting the responder", result);
    std::printf("connected\n");
    // Flushed at once, since output to a pipe is buffered and a waiting reader would not see the
    // line.
    std::fflush(stdout);
    // The input's content is discarded; only its end matters, and it leads to Unadvise.
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    }
    point->Unadvise(cookie);
    return 0;
}

int send(const std::vector<std::string>& texts, std::chrono::milliseconds bound) {
    ComJoined joined;
    CComPtr<IUvarinObject> relay;
    const HRESULT created = create_relay(IUvarinObject::iid, reinterpret_cast<void**>(&relay));
    if (FAILED(created)) return relay_not_made(created, 1);  // no text sent, none ended in SUCCESS
    int code = 0;
    for (const std::string& text : texts) {
        CComBSTR command;
        command.Attach(quor::com::bstr_from_utf8(text));
        const HRESULT sent = relay->ExecuteAsyncCommand(command);
        if (FAILED(sent)) {
            std::printf("REFUSED 0x%08X\n", static_cast<unsigned>(sent));
            code = 1;
            continue;
        }
        // The protocol is polled: the client asks until the report came.
        EKvStatus status = STATUS_INPROGRESS;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        // The status is asked before the clock is checked, so even a zero bound polls once. Each
        // text has its own deadline: two texts at 40 s may take 80 s. On a timeout the status
        // stays INPROGRESS and is printed as such.
        while (SUCCEEDED(relay->GetStatus(&status)) && status == STATUS_INPROGRESS &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CComBSTR answer;
        relay->ReadCommandAnswer(&answer);
        std::printf("%s %s\n", status_name(status), quor::win::to_utf8(quor::win::wide_view(answer.m_str)).c_str());
        if (status != STATUS_SUCCESS) code = 1;  // no report in time, or one of an error
    }
    std::fflush(stdout);
    return code;
}

}  // namespace relay_partner
