/*
 * Passes one command at a time from a client to the connected responders and keeps the status and
 * answer they report. The two Execute methods bring text or bytes into one array form, and send
 * marks the command in progress and fires it at the sinks; the reports, the deadline or the loss
 * of the last sink end it. command_lock_ guards status, deadline and answer and stays held during
 * a firing, so it must admit reports that come back on the same thread meanwhile. owners_lock_
 * guards the map from connections to the processes that made them.
 */
#include "tools/automation_relay/uvarin_object.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/com/codepage.h"
#include "platform/com/errorinfo.h"
#include "platform/com/format_message.h"
#include "platform/com/guid_text.h"
#include "platform/win/text.h"
#include "tools/automation_relay/byte_array.h"

using namespace UVARINLib;

namespace {

std::atomic<long long> g_report_bound_ms{UvarinObject::kReportBound.count()};

// Commands and responses differ in their element type, unsigned bytes one way and signed the
// other, and each VARIANT is compared with its exact type; a by-reference VARIANT is refused.
constexpr VARTYPE kCommandType = VT_ARRAY | VT_UI1;
constexpr VARTYPE kResponseType = VT_ARRAY | VT_I1;

// The failure with error information (source the class, interface
// IUvarinObject, the system's text), or bare when the system has no text.
HRESULT fail(HRESULT code) {
    const std::optional<std::u16string> text = quor::com::system_message_text(code);
    if (!text) return code;
    static const std::u16string source = quor::win::to_utf16(quor::com::to_string(CLSID_UvarinObject));
    return quor::com::set_error_info(IUvarinObject::iid, source, *text, code);
}

// Runs a method's body; what it throws (memory) becomes its result.
template <class Body>
HRESULT guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The bytes an array's descriptor holds, or more than the bound when it
// holds too many to count.
std::size_t array_bytes(const SAFEARRAY& array) {
    std::size_t bytes = array.cbElements;
    for (USHORT d = 0; d < array.cDims; ++d) {
        const std::size_t count = array.rgsabound[d].cElements;
        // Dividing the bound keeps the product from overflowing. Were the bound 100, 30 bytes so
        // far and a count of 4 would stop here, as 30 > 25, before 120 is formed. A count of 0
        // skips the division and makes the total 0.
        if (count != 0 && bytes > UvarinObject::kMaxBytes / count) return UvarinObject::kMaxBytes + 1;
        bytes *= count;
    }
    return bytes;
}

// A response's array holds one-byte elements: of type VT_I1 or VT_UI1 when
// it records its type, else one byte wide.
bool one_byte_elements(SAFEARRAY* array) {
    if (array->fFeatures & FADF_HAVEVARTYPE) {
        VARTYPE type = VT_EMPTY;
        if (FAILED(SafeArrayGetVartype(array, &type))) return false;
        return type == VT_I1 || type == VT_UI1;
    }
    return SafeArrayGetElemsize(array) == 1;
}

// The length of a text up to its first NUL.
UINT text_length(BSTR text) {
    // A BSTR carries its own length and may hold NULs inside: four units "AB", NUL, "C" give 2. A
    // null BSTR has length 0.
    const UINT units = SysStringLen(text);
    UINT length = 0;
    while (length < units && text[length] != u'\0') ++length;
    return length;
}

}  // namespace

// Applies to objects constructed afterwards; FinalConstruct copies the value, so an existing
// object keeps its bound.
void UvarinObject::SetReportBound(std::chrono::milliseconds bound) noexcept { g_report_bound_ms = bound.count(); }

HRESULT UvarinObject::FinalConstruct() {
    report_bound_ = std::chrono::milliseconds(g_report_bound_ms.load());
    // The handler captures this, so FinalRelease has to remove it before the object goes away.
    ended_handler_ =
        quor::com::AddClientEndedHandler([this](const quor::com::CallerIdentity& client) { client_ended(client); });
    return S_OK;
}

void UvarinObject::FinalRelease() {
    if (ended_handler_) quor::com::RemoveClientEndedHandler(ended_handler_);
}

HRESULT UvarinObject::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IUvarinObject::iid ? S_OK : S_FALSE; }

// ---- commands -----------------------------------------------------------------

HRESULT UvarinObject::ExecuteAsyncCommand(BSTR bstrCmd) {
    if (!bstrCmd) return fail(E_INVALIDARG);
    const UINT length = text_length(bstrCmd);
    if (length > kMaxBytes) return fail(E_INVALIDARG);
    return guarded([&] {
        std::lock_guard lock(command_lock_);
        // Asks current_status instead of reading status_, so a command past its deadline no longer
        // blocks the next one.
        if (current_status() == STATUS_INPROGRESS) return fail(E_FAIL);
        // Converted once: the code page gives at most one byte per unit (a
        // character outside it is one "?"), and the array takes what it gave.
        std::string converted(length, '\0');
        // An empty text skips the conversion, because WideCharToMultiByte treats a source length
        // of 0 as an error. "*IDN?" gives five bytes, without a terminator.
        const int bytes = length ? WideCharToMultiByte(CP_ACP, 0, bstrCmd, static_cast<int>(length), converted.data(),
                                                       static_cast<int>(length), nullptr, nullptr)
                                 : 0;
        if (length && bytes <= 0) return fail(E_INVALIDARG);
        CByteArray array;
        HRESULT result = array.Create(static_cast<ULONG>(bytes), 0);
        if (SUCCEEDED(result) && bytes) result = array.Lock();
        if (FAILED(result)) return result;
        if (bytes) std::memcpy(array.data(), converted.data(), static_cast<std::size_t>(bytes));
        array.Unlock();
        VARIANT command;
        VariantInit(&command);
        command.vt = kCommandType;
        // The VARIANT only borrows the array. It must not be cleared here, since VariantClear
        // would destroy the array under its owner.
        command.parray = array.get();
        send(command);
        return S_OK;
    });
}

HRESULT UvarinObject::ExecuteAsyncBinaryCommand(VARIANT binaryCmd) {
    if (binaryCmd.vt != kCommandType || !binaryCmd.parray) return fail(E_INVALIDARG);
    // Counted over all dimensions from the descriptor, before anything is sent to a sink.
    if (array_bytes(*binaryCmd.parray) > kMaxBytes) return fail(E_INVALIDARG);
    return guarded([&] {
        std::lock_guard lock(command_lock_);
        if (current_status() == STATUS_INPROGRESS) return fail(E_FAIL);
        send(binaryCmd);
        return S_OK;
    });
}

// The caller holds command_lock_ and has made sure that no command is in progress.
void UvarinObject::send(const VARIANT& command) {
    // In progress before the firing, so that a report made during it stands.
    status_ = STATUS_INPROGRESS;
    deadline_ = Clock::now() + report_bound_;
    const std::size_t sinks = fire([&command](Sink* sink) { return sink->CommandReceive(command); });
    // Without a sink nobody could ever report, so the command ends now instead of at its deadline.
    // What the sinks return plays no part.
    if (sinks == 0) status_ = STATUS_ERROR;
}

// Goes out even while a command is in progress and leaves status and answer alone; with nobody
// connected it still succeeds. DeviceClear works the same way.
HRESULT UvarinObject::Trigger() {
    return guarded([&] {
        std::lock_guard lock(command_lock_);
        fire([](Sink* sink) { return sink->Trigger(); });
        return S_OK;
    });
}

HRESULT UvarinObject::DeviceClear() {
    return guarded([&] {
        std::lock_guard lock(command_lock_);
        fire([](Sink* sink) { return sink->DeviceClear(); });
        return S_OK;
    });
}

// Each responder connected when the event began hears it once, whoever
// leaves or joins meanwhile.
template <class Event>
std::size_t UvarinObject::fire(Event event) {
    return connection_point<Sink>().each_sink([&event](IUnknown* sink) {
        try {
            event(static_cast<Sink*>(sink));
        } catch (...) {
            // A failing sink keeps the command from no other.
        }
    });
}

// ---- the client's queries -------------------------------------------------------

HRESULT UvarinObject::GetStatus(EKvStatus* lStatus) {
    if (!lStatus) return fail(E_INVALIDARG);
    std::lock_guard lock(command_lock_);
    *lStatus = current_status();
    return S_OK;
}

HRESULT UvarinObject::ReadCommandAnswer(BSTR* lAnswer) {
    if (!lAnswer) return fail(E_INVALIDARG);
    return guarded([&] {
        std::lock_guard lock(command_lock_);
        BSTR copy = quor::com::bstr_from_utf16(answer_);
        if (!copy) return E_OUTOFMEMORY;
        *lAnswer = copy;
        // Replaced only after the copy succeeded, so a read that runs out of memory leaves the
        // answer for the next one.
        answer_ = u"NO ANSWER";
        return S_OK;
    });
}

// ---- the responder's reports ------------------------------------------------------

HRESULT UvarinObject::ResponseAvailable(VARIANT binaryCmd) {
    if (binaryCmd.vt != kResponseType || !binaryCmd.parray) return fail(E_INVALIDARG);
    return guarded([&] {
        std::lock_guard lock(command_lock_);
        SAFEARRAY* array = binaryCmd.parray;
        if (!one_byte_elements(array)) return E_INVALIDARG;
        LONG lower = 0;
        LONG upper = -1;
        if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
            return E_INVALIDARG;
        // Widened first, because bounds from -2147483648 to 2147483647 give 4294967296 elements,
        // more than a LONG holds. An empty array, 0 to -1, gives 0.
        const long long count = static_cast<long long>(upper) - lower + 1;
        if (count < 0 || static_cast<unsigned long long>(count) > kMaxBytes) return fail(E_INVALIDARG);
        // The extra zero byte ends the text for the conversions below, which look for a terminator
        // because their length is -1; a NUL inside the response ends the answer there.
        std::vector<char> text(static_cast<std::size_t>(count) + 1, '\0');
        if (count) {
            CByteArray borrowed(array);
            const HRESULT locked = borrowed.Lock();
            if (FAILED(locked)) return locked;
            std::copy_n(borrowed.data(), count, text.begin());
        }
        const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), -1, nullptr, 0);
        // The first conversion only measures, and its count includes the terminator: "OK" gives 3
        // units, and the resize below leaves 2. A failed measurement leaves one unit, which the
        // resize turns into an empty answer.
        std::u16string answer(units > 0 ? static_cast<std::size_t>(units) : 1, u'\0');
        if (units > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), -1, reinterpret_cast<LPWSTR>(answer.data()), units);
        answer.resize(answer.size() - 1);
        answer_ = std::move(answer);
        status_ = STATUS_SUCCESS;
        return S_OK;
    });
}

HRESULT UvarinObject::OperationComplete() { return report(STATUS_SUCCESS); }
HRESULT UvarinObject::QueryError() { return report(STATUS_ERROR_QUERY); }
HRESULT UvarinObject::CommandError() { return report(STATUS_ERROR); }

// Sets the status whatever it was, even with no command under way, and leaves answer_ as it
// stands.
HRESULT UvarinObject::report(EKvStatus status) {
    std::lock_guard lock(command_lock_);
    status_ = status;
    return S_OK;
}

// ---- status -----------------------------------------------------------------------

EKvStatus UvarinObject::current_status() {
    // No timer runs: an overdue command turns into an error when somebody next asks, which is why
    // callers hold command_lock_ even for a query.
    if (status_ == STATUS_INPROGRESS && Clock::now() >= deadline_) status_ = STATUS_ERROR;
    return status_;
}

// ---- who is connected -------------------------------------------------------------

HRESULT UvarinObject::connection_made(const IID&, DWORD cookie) {
    return guarded([&] {
        std::lock_guard lock(owners_lock_);
        // The caller is known only during the connecting call, so its identity is stored now for
        // client_ended to compare later.
        owners_[cookie] = quor::com::CurrentCaller();
        return S_OK;
    });
}

HRESULT UvarinObject::connection_ended(const IID&, DWORD cookie) {
    {
        // Released before command_lock_ is taken below, so this method never waits for one lock
        // while holding the other.
        std::lock_guard lock(owners_lock_);
        owners_.erase(cookie);
    }
    if (connection_point<Sink>().sink_at(0)) return S_OK;
    // Nobody is left to report the command under way.
    std::lock_guard lock(command_lock_);
    if (status_ == STATUS_INPROGRESS) status_ = STATUS_ERROR;
    return S_OK;
}

void UvarinObject::client_ended(const quor::com::CallerIdentity& client) {
    std::vector<DWORD> cookies;
    {
        std::lock_guard lock(owners_lock_);
        for (const auto& [cookie, owner] : owners_)
            if (owner == client) cookies.push_back(cookie);
    }
    // Done after the loop and outside owners_lock_, because connection_ended takes that lock and
    // erases from owners_, which would upset the iteration above.
    for (DWORD cookie : cookies) connection_point<Sink>().Unadvise(cookie);
}
