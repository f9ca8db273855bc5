/*
 * Starts and stops the module application behind the COM instrument object. Either Initialize
 * claims the object, chooses a transport and a power client, and starts a thread; the thread
 * registers the object as observer, initialises the application and sets the final state. From
 * then on Update turns notifications into client events or state changes. FinalRelease undoes this
 * in order: observers, application, power client. An Initialize that fails before its thread
 * starts gives the claim back, so the client may call again.
 */
#include "instruments/transport/server/com_pirrow.h"

#include <cxxabi.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <typeinfo>

#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "instruments/transport/server/host/fw_upgrade_progress_notification.h"
#include "instruments/transport/server/host/power_up_progress_notification.h"
#include "platform/com/activation.h"
#include "platform/win/thread.h"

namespace quor::transport {
namespace {

constexpr const char* kThreadName = "Instrument Initialization";

// Gives the dynamic type of the exception in readable form, or the raw type name if demangling
// fails. The demangled buffer is allocated with malloc, so it is copied into the string before
// being freed.
std::string RunTimeName(const std::exception& exception) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(exception).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : typeid(exception).name();
    std::free(name);
    return text;
}

// One "%d" field of the address: leading blanks and a sign as scanf takes them.
const char* ReadField(const char* at, const char* end, long long& value, bool& read) {
    while (at != end && std::isspace(static_cast<unsigned char>(*at))) ++at;
    // std::from_chars accepts a minus sign but no plus, so the plus is skipped by hand.
    if (at != end && *at == '+') ++at;
    const auto [next, error] = std::from_chars(at, end, value);
    read = error != std::errc::invalid_argument;
    // from_chars leaves the value untouched on overflow; -1 makes the range check in
    // ReadModuleAddress reject it instead of taking it for a missing 0.
    if (error == std::errc::result_out_of_range) value = -1;
    return read ? next : at;
}

}  // namespace

// Reading stops at the first absent point or unreadable number, and the remaining fields keep
// their 0. So "7.12" gives the fields 7, 12, 0 and 0, "7..3" gives 7 and three zeros, and "7.300"
// gives no value.
std::optional<std::string> ReadModuleAddress(std::string_view text) {
    long long fields[4] = {0, 0, 0, 0};
    const char* at = text.data();
    const char* const end = at + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at == end || *at != '.') break;
            ++at;
        }
        bool read = false;
        at = ReadField(at, end, fields[i], read);
        if (!read) break;
    }
    std::string address;
    for (int i = 0; i < 4; ++i) {
        if (fields[i] < 0 || fields[i] > 255) return std::nullopt;
        if (i) address += '.';
        address += std::to_string(fields[i]);
    }
    return address;
}

ComPirrow::ComPirrow() : hosted_(MakeHostedApplication()) {}

ComPirrow::~ComPirrow() = default;

HRESULT ComPirrow::FinalConstruct() {
    const HRESULT made = ComBaseProtocolInstrument::FinalConstruct();
    if (SUCCEEDED(made)) SetName(std::string());
    return made;
}

// The initialization thread holds a reference, so its run is over by now. Observers go first, so
// that the shutdown sends no notifications to this object. Exceptions are traced, and the base's
// FinalRelease still runs.
void ComPirrow::FinalRelease() {
    try {
        std::lock_guard guard(ObjectLock());
        if (observing_ && hosted_.subject) hosted_.subject->Unregister(this);
        if (observing_) hosted_.application->GetConnection()->GetAnsweringSubject().Unregister(this);
        // A never-initialised application has no services to shut down.
        if (started_) hosted_.application->Shutdown();
        // The application must drop its plain pointer before the wrapper it refers to is
        // destroyed.
        hosted_.application->SetVelmWrapper(nullptr);
        velm_wrapper_.reset();
    } catch (const std::exception& exception) {
        TraceError("ERROR: %s while releasing the instrument", exception.what());
    } catch (...) {
        TraceError("ERROR: Unknown software exception while releasing the instrument");
    }
    ComBaseProtocolInstrument::FinalRelease();
}

// The exchange lets just one of several concurrent callers through. A refused caller throws from
// the constructor, so its destructor does not run and cannot clear the claim of the winner.
ComPirrow::InitializationClaim::InitializationClaim(ComPirrow& object) : object_(object) {
    if (object_.claimed_.exchange(true))
        throw ExceptionRuntimeError("The instrument is already initialized", __FILE__, __LINE__);
}

ComPirrow::InitializationClaim::~InitializationClaim() {
    if (!object_.started_) object_.claimed_ = false;
}

// The application gets the new pointer before the assignment destroys the previous wrapper, so it
// is not left with a dangling one.
void ComPirrow::UseVelmWrapper(std::unique_ptr<VelmWrapper> wrapper) {
    hosted_.application->SetVelmWrapper(wrapper.get());
    velm_wrapper_ = std::move(wrapper);
}

HRESULT ComPirrow::Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR, BSTR) {
    return Frame(Tavrick::IInitializeInstrumentLocation::iid, [&] {
        const InitializationClaim claim(*this);
        SetInstrumentState(Tavrick::IS_INITIALIZING);
        // Keeps the low byte only: 300 becomes 44 and -1 becomes 255.
        const auto low = [](SHORT number) { return static_cast<std::uint8_t>(number & 0xFF); };
        QoPirrowConnection* connection = hosted_.application->GetConnection();
        connection->SetLocation(low(card), low(link), low(unit), low(slot));
        const std::string address = connection->GetAddress();
        connection->SetTransport(QoConnection::kPlatformTransport, address.c_str());
        // Constructing the wrapper reserves the module and throws if that is refused; the thread
        // is then not started.
        UseVelmWrapper(std::make_unique<VelmWrapper>(low(card), low(link), low(unit), low(slot), 1));
        hosted_.application->SetDemoMode(false);
        StartInitializationThread();
    });
}

HRESULT ComPirrow::Initialize(BSTR name, BSTR options) {
    return Frame(Tavrick::IInitializeInstrument::iid, [&] {
        const InitializationClaim claim(*this);
        UseVelmWrapper(std::make_unique<VelmWrapperStub>());
        SetInstrumentState(Tavrick::IS_INITIALIZING);
        SetName(WideToAnsi(quor::com::bstr_view(name)));
        const std::string text = WideToAnsi(quor::com::bstr_view(options));
        ApfApplication& application = *hosted_.application;
        QoPirrowConnection* connection = application.GetConnection();
        // The search is case-sensitive and finds the option anywhere in the text; "/DEMO" wins if
        // both are present. For "/IP:" the address begins four characters on, right after the
        // colon.
        if (text.find("/DEMO") != std::string::npos) {
            application.SetDemoMode(true);
        } else if (const auto at = text.find("/IP:"); at != std::string::npos) {
            const std::optional<std::string> address = ReadModuleAddress(std::string_view(text).substr(at + 4));
            if (!address) ComInstrumentErrorInfo::Throw(E_INVALIDARG);
            application.SetDemoMode(false);
            connection->SetTransport(QoConnection::kUdpTransport, address->c_str());
        } else {
            ComInstrumentErrorInfo::Throw(E_INVALIDARG);
        }
        StartInitializationThread();
    });
}

HRESULT ComPirrow::GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) {
    return Frame(Tavrick::IMonoModuleInstrument::iid, [&] {
        // All four pointers are checked before the first write, so a null one leaves the others
        // untouched.
        USHORT* const out[] = {Checked(card), Checked(link), Checked(unit), Checked(slot)};
        const QoPirrowConnection* connection = hosted_.application->GetConnection();
        for (int i = 0; i < 4; ++i) *out[i] = connection->GetLocation(i);
    });
}

// The thread holds a reference to the object for its whole run, so a
// client's last release leaves the object to the thread.
void ComPirrow::StartInitializationThread() {
    // Taken before the thread exists, since the thread may finish and release it at once; if the
    // start fails, it is given back below.
    AddRef();
    const HANDLE thread = quor::win::start_thread(kThreadName, [this]() -> DWORD {
        quor::com::LockModule();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        RunInitialization();
        CoUninitialize();
        // This may be the last reference and destroy the object, so no member is used afterwards.
        // The module lock is still held, which keeps the code loaded meanwhile.
        Release();
        quor::com::UnlockModule();
        return 0;
    });
    if (!thread) {
        Release();
        ComInstrumentErrorInfo::Throw(E_FAIL);
    }
    CloseHandle(thread);
    started_ = true;
}

void ComPirrow::RunInitialization() {
    try {
        QoPirrowConnection& connection = *hosted_.application->GetConnection();
        // Registration precedes Initialize so that progress sent during the start is relayed.
        // observing_ is set after both registrations, and FinalRelease unregisters only if it is
        // set.
        if (hosted_.subject) hosted_.subject->Register(this, 4);
        connection.GetAnsweringSubject().Register(this, 4);
        observing_ = true;
        hosted_.application->Initialize();
        SetInstrumentState(connection.IsModuleAnswering() ? Tavrick::IS_READY : Tavrick::IS_DISCONNECTED);
    } catch (const ExceptionBase& exception) {
        TraceError("ERROR: %s(%d) %s: %s from Instrument Initialization Task, ending task", exception.GetFile(),
                   exception.GetLine(), RunTimeName(exception).c_str(), exception.what());
    } catch (...) {
        TraceError("ERROR: Unknown software exception caught in Initialization Task, ending task");
    }
}

// The dynamic type of the argument selects the reaction; a null or unknown argument matches no
// cast and is ignored. Power-up events carry a progress of 0, and only their state varies.
void ComPirrow::Update(Subject*, Argument* argument) {
    if (const auto* firmware = dynamic_cast<FwUpgradeProgressNotification*>(argument)) {
        Fire_NotifyFwUpdateProgress(static_cast<LONG>(firmware->progress), firmware->state);
    } else if (const auto* power = dynamic_cast<PowerUpProgressNotification*>(argument)) {
        Fire_NotifyPwUpUpdateProgress(0, power->state);
    } else if (const auto* link = dynamic_cast<QoModuleAnswering*>(argument)) {
        FollowModule(link->answering);
    }
}

// A ready instrument whose module stops answering is disconnected, and
// ready again once the module answers; the states of the start are its own.
void ComPirrow::FollowModule(bool answering) {
    // Only the opposite state is left: a module that falls silent during initializing finds no
    // ready state to leave, so nothing changes and RunInitialization decides the outcome.
    const LONG from = answering ? Tavrick::IS_DISCONNECTED : Tavrick::IS_READY;
    if (GetInstrumentState() == from)
        SetInstrumentState(answering ? Tavrick::IS_READY : Tavrick::IS_DISCONNECTED);
}

}  // namespace quor::transport
