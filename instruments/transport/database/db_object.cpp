/*
 * Implements a database object whose values are shared between this side and a peer. The owning
 * side sends its values when they change and there is interest in them; the other side receives
 * them, or asks for them when it has announced no interest. Outgoing messages all pass through
 * SendMessage, which can wait for an acknowledgement or an answer, and incoming ones through
 * DeserializeAndRefresh, which can end such a wait from another thread. The wait's state is
 * guarded by the answer mutex, the values by the database key. The visibility count decides
 * whether updates are sent.
 */
#include "instruments/transport/database/db_object.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/database/event_container.h"
#include "instruments/transport/database/task_trace.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/key_texts.h"
#include "instruments/transport/runtime/trace.h"
#include "platform/win/handle.h"
#include "platform/win/sync.h"

namespace {

// Event codes of operation 202.
enum : std::uint8_t { kOwnershipTaken = 1, kOwnershipGiven = 2, kVisible = 3, kInvisible = 4, kFirstUserEvent = 5 };
// Moves application events clear of the built-in codes 1 to 4: event 7 travels as 107.
constexpr std::uint8_t kUserEventBase = 100;
// How long a sender looks for its answer before it sleeps, in microseconds.
constexpr int kAnswerSpin = 50;
// The objects whose observers this thread is telling of a request's answer.
thread_local std::vector<const DbObject*> telling_answer;

}  // namespace

DbObject::DbObject(const DbObjectIdentifier& identifier, bool local) : identifier_(identifier), local_(local) {}

void DbObject::Fail(const char* what) const {
    throw ExceptionUnexpectedFailure(identifier_.GetFullName() + what, "DbObject", __LINE__);
}

// The state comes first, then the members in identifier order. Deserialize reads in that same
// order, so both sides need the same set of members.
DbStream& DbObject::Serialize(DbStream& stream) {
    stats_.Count(DbObjectStats::Serialize);
    stream.SerializeInfo(KeyText::DbObject::State, static_cast<std::uint8_t>(state_));
    for (DbDataBase* member : member_list_) member->Serialize(stream);
    return stream;
}

DbStream& DbObject::RefreshAndSerialize(DbStream& stream) {
    // The result is not checked: if no answer comes, the values already held are written.
    RequestUpdateFromOwner();
    Serialize(stream);
    SerializeExtra(stream);
    return stream;
}

bool DbObject::Deserialize(DbStream& stream) {
    // The peer's state is passed over, so the state held here stays as it is.
    stream.SkipInfo(KeyText::DbObject::State);
    for (DbDataBase* member : member_list_) member->Deserialize(stream);
    return true;
}

void DbObject::HandleCustomOperation(DbStream& stream, std::uint8_t) {
    stream.Rewind();
    notifyClientOfChanges(0, 0xFF);
}

namespace {

bool NameBefore(const DbDataBase* member, const DbDataIdentifier& name) { return member->GetIdentifier() < name; }

}  // namespace

// The binary search relies on the identifier order that AddMember keeps. The hit is compared once
// more because lower_bound gives the next larger name when there is no match.
DbDataBase* DbObject::FindMember(const DbDataIdentifier& name) const {
    const auto found = std::lower_bound(member_list_.begin(), member_list_.end(), name, NameBefore);
    return found != member_list_.end() && (*found)->GetIdentifier() == name ? *found : nullptr;
}

bool DbObject::SetState(std::uint32_t state) {
    if (state == state_) return false;
    state_ = state;
    return true;
}

void DbObject::AddMember(DbDataBase& member) {
    const DbDataIdentifier& name = member.GetIdentifier();
    const auto at = std::lower_bound(member_list_.begin(), member_list_.end(), name, NameBefore);
    // A member of the same name replaces the earlier one in its place, so names stay unique. The
    // list holds plain pointers, so a member must live as long as the object uses it.
    if (at != member_list_.end() && (*at)->GetIdentifier() == name)
        *at = &member;
    else
        member_list_.insert(at, &member);
}

bool DbObject::SetMembersState(std::uint32_t state) {
    bool changed = false;
    // The compound assignment does not short-circuit, so every member gets the state even after
    // one has changed.
    for (DbDataBase* member : member_list_) changed |= member->SetState(state).Any();
    return changed;
}

void DbObject::SetDbManager(DbManager* manager, bool takeInitialState) {
    if (manager_) Fail("::SetDbManager -> Manager already set");
    manager_ = manager;
    // The count starts at 1 where objects are visible by default, otherwise at 0. A local object
    // keeps its count, as it has no peer to count for.
    if (!local_) visibility_ = manager->IsVisibleByDefault() ? 1 : 0;
    if (takeInitialState) {
        state_ = manager->GetInitialState();
        SetMembersState(state_);
    }
}

bool DbObject::VisibleByDefault() const { return manager_ && manager_->IsVisibleByDefault(); }

// A step below zero is refused with the count unchanged: at 0, a step of -1 returns false. At the
// top the count stays at the maximum instead of overflowing, which still counts as success.
bool DbObject::StepVisibility(int step) {
    if (step < 0 && visibility_ < -step) return false;
    if (step > 0 && visibility_ > std::numeric_limits<std::int64_t>::max() - step) {
        visibility_ = std::numeric_limits<std::int64_t>::max();
        return true;
    }
    visibility_ += step;
    return true;
}

// A count below zero is refused before it is taken.
void DbObject::ChangeVisibility(int step, const char* failure) {
    if (!StepVisibility(step)) Fail(failure);
}

void DbObject::RegisterOwner(DbOwner* owner) {
    DbObjectKey key(this);
    if (owner_) Fail("::RegisterOwner -> Object is already owned!");
    // Registering turns the starting count around: 1 becomes 0 where objects are visible by
    // default, 0 becomes 1 otherwise. It comes before the owner is set, so a refused step leaves
    // the object without one.
    if (!local_) ChangeVisibility(VisibleByDefault() ? -1 : 1, "::RegisterOwner -> Visibility count is negative");
    owner_ = owner;
    is_owner_ = true;
}

void DbObject::UnregisterOwner(DbOwner* owner) {
    DbObjectKey key(this);
    if (owner != owner_ || !owner_) Fail("::UnregisterOwner -> Does not have this object as owner!");
    // Takes back exactly the step made by RegisterOwner, so the count returns to where it was
    // apart from the peer's own events.
    if (!local_) ChangeVisibility(VisibleByDefault() ? 1 : -1, "::UnregisterOwner -> Visibility count is negative");
    owner_ = nullptr;
    is_owner_ = false;
}

bool DbObject::SendMessage(std::uint8_t operation, Body body, std::uint8_t event, bool wait, bool* sent) {
    *sent = false;
    DbManager* const manager = manager_;
    if (!manager) return false;
    // The sender writes the message under the key (nested when its caller
    // holds it). In a scope that allows it, it leaves the key while it waits
    // for the module: for a buffer, the link's acknowledgement, the answer.
    std::optional<DbAccessKey> key;
    // Waiting sends take the key here because an answer is later written into the members under
    // it.
    if (wait) key.emplace(manager);
    DbBinaryStream* stream = nullptr;
    {
        DbKeyLeftForWait left(manager);
        stream = manager->CreateStream();
    }
    // No buffer (the link's pool stayed empty): not sent, as a refused send.
    if (!stream) return false;
    try {
        stream->Serialize(KeyText::OperationType, operation);
        stream->BeginObject(identifier_);
        // Members and KeyEnded close the object in the stream, while Event and Key leave it
        // without an end mark. KeyEnded names the object but carries no values.
        if (body == Body::Members) Serialize(*stream);
        if (body == Body::Event) stream->Serialize(KeyText::DbObject::Event, event);
        if (body == Body::Members || body == Body::KeyEnded) stream->EndObject(identifier_);
    } catch (...) {
        // Until Send is called the stream is still ours, so a failed write has to give it back.
        manager->ReleaseStream(stream);
        throw;
    }
    stats_.Count(DbObjectStats::Send);
    bool signalled = false;
    DbBinaryStream* answer = nullptr;
    {
        DbKeyLeftForWait left(manager);
        // Has to come before Send: the answer can arrive in the receive thread before Send
        // returns, and without a wait in progress it would be turned away. It also runs with the
        // key left, as it may block on an earlier sender.
        if (wait) BeginWait(operation);
        struct EndAck {
            DbObject* object;
            // Ends the wait when Send fails or something throws. Otherwise the next sender would
            // stay in BeginWait, and an answer already handed over would never be given back.
            ~EndAck() {
                if (!object) return;
                if (DbBinaryStream* answer = object->EndWait()) object->manager_->ReleaseStream(answer);
            }
        } end_ack{wait ? this : nullptr};
        *sent = manager->Send(stream);
        if (wait && *sent) {
            signalled = AwaitAck(*manager);
            // An answer that came with the signal (or just after a time-out) is applied.
            answer = EndWait();
            // The wait has been ended and the answer taken, so the guard has nothing left to do.
            end_ack.object = nullptr;
        }
    }
    if (!*sent) return false;
    if (!wait) return true;
    // By now the scope that left the key has closed, so the answer is applied under it. An answer
    // decides the result by itself: one that slipped in just after the time-out still gives true
    // if it can be applied.
    return answer ? ApplyAnswer(answer) : signalled;
}

// One waiting send of an object at a time. The one before ends within its
// wait and needs no key to end, so a sender that keeps the key may wait here.
void DbObject::BeginWait(std::uint8_t operation) {
    std::unique_lock<std::mutex> hold(answer_mutex_);
    acked_changed_.wait(hold, [&] { return !waiting_; });
    waiting_ = true;
    acked_ = false;
    // Only a request for values expects a stream back; other waiting sends need just the signal,
    // and HandAnswer refuses to give them a stream.
    awaits_answer_ = operation == OPERATION_REQUEST_UPDATE_FROM_OWNER;
}

bool DbObject::AwaitAck(DbManager& manager) {
    // The answer mostly comes within microseconds: a short look first
    // spares the sender a sleep and the wake-up that ends it.
    const auto spin_end = std::chrono::steady_clock::now() + std::chrono::microseconds(kAnswerSpin);
    // The flag is atomic so that this loop can read it without the mutex.
    while (!acked_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spin_end)
        std::this_thread::yield();
    // Then the object's own condition, so that an answer wakes its sender only.
    std::unique_lock<std::mutex> hold(answer_mutex_);
    // If the signal came during the short look, the condition already holds and this returns at
    // once. False means the time ran out with no signal.
    return acked_changed_.wait_for(hold, std::chrono::milliseconds(manager.GetAnswerWait()),
                                   [&] { return acked_.load(); });
}

DbBinaryStream* DbObject::EndWait() {
    std::lock_guard<std::mutex> hold(answer_mutex_);
    waiting_ = false;
    acked_ = false;
    awaits_answer_ = false;
    // Taken under the mutex HandAnswer uses, so an answer is either collected here or refused
    // there once the wait has ended. The caller now owns the stream.
    DbBinaryStream* answer = answer_;
    answer_ = nullptr;
    // A sender waiting for its turn (BeginWait).
    acked_changed_.notify_all();
    return answer;
}

bool DbObject::ApplyAnswer(DbBinaryStream* answer) {
    bool applied = false;
    try {
        DeserializeAndRefresh(*answer, OPERATION_SEND_REQUESTED_UPDATE_TO_REMOTE);
        applied = true;
    } catch (const ExceptionBase& failure) {
        TraceTaskFailure(failure, "the answer's sender");
    }
    // Given back whether or not the values could be applied; a traced failure makes the sender's
    // result false.
    manager_->ReleaseStream(answer);
    return applied;
}

bool DbObject::HandAnswer(DbBinaryStream* stream) {
    std::lock_guard<std::mutex> hold(answer_mutex_);
    // Refused when nobody waits, when the sender waits for a plain acknowledgement, or when an
    // answer is already there. The caller keeps the stream then; on true it belongs to the waiting
    // sender.
    if (!waiting_ || !awaits_answer_ || answer_) return false;
    answer_ = stream;
    acked_ = true;
    acked_changed_.notify_all();
    return true;
}

void DbObject::SignalAck() {
    std::lock_guard<std::mutex> hold(answer_mutex_);
    // A signal that comes after its sender has given up is dropped.
    if (!waiting_) return;
    acked_ = true;
    acked_changed_.notify_all();
}

// With automatic updates off nothing is sent and the result is true, so it does not prove that the
// peer has the values.
bool DbObject::AutoUpdate(DbSendFailure* why) { return auto_update_ ? Update(why) : true; }

// The outcome of a send for a caller that asked why it failed; a failure
// is also kept for TakeSendFailure.
bool DbObject::SendOutcome(bool sent, bool answered, DbSendFailure* why) {
    const DbSendFailure failure = !sent ? DbSendFailure::NotSent : !answered ? DbSendFailure::NoAnswer : DbSendFailure::None;
    if (why) *why = failure;
    // The first failure is kept until TakeSendFailure clears it; later ones do not replace it.
    if (failure != DbSendFailure::None && send_failure_ == DbSendFailure::None) send_failure_ = failure;
    return answered;
}

DbSendFailure DbObject::TakeSendFailure() { return std::exchange(send_failure_, DbSendFailure::None); }

bool DbObject::UpdateTelling(BYTE typeMask, DbSendFailure* why) {
    if (why) *why = DbSendFailure::None;
    stats_.Count(DbObjectStats::Update);
    if (!is_owner_) Fail("::Update -> Not allowed if not owner");
    // Local observers are told before anything is sent, so they hear of the change even if nobody
    // watches remotely or the send fails.
    notifyClientOfChanges(0, typeMask);
    // A missing watcher is reported only through the pointer and the result; it is not kept for
    // TakeSendFailure.
    if (visibility_ <= 0 || !manager_) {
        if (why) *why = DbSendFailure::Unwatched;
        return false;
    }
    bool sent = false;
    const bool answered = SendMessage(OPERATION_SEND_UPDATE_TO_REMOTE, Body::Members, 0, manager_->WaitsForAck(), &sent);
    if (!sent) TraceError("DbObject::Update() was unable to send OPERATION_SEND_UPDATE_TO_REMOTE");
    else if (!answered) TraceError("DbObject::Update(): time-out waiting for ack on OPERATION_SEND_UPDATE_TO_REMOTE!");
    return SendOutcome(sent, answered, why);
}

bool DbObject::SendValuesUnawaited() {
    if (!is_owner_ || visibility_ <= 0 || !manager_) return false;
    bool sent = false;
    SendMessage(OPERATION_SEND_UPDATE_TO_REMOTE, Body::Members, 0, false, &sent);
    if (!sent) TraceError("DbObject::SendValuesUnawaited() was unable to send OPERATION_SEND_UPDATE_TO_REMOTE");
    return sent;
}

bool DbObject::RequestUpdateFromOwner() {
    // Nothing needs asking when this side owns the values, when announced interest already brings
    // updates, or when there is no peer to ask. These cases count as success.
    if (is_owner_ || visibility_ > 0 || local_ || !manager_ || manager_->IsDemoMode()) return true;
    // Asked again while its observers are told of an answer, it asks
    // nothing: they are being told the values it has.
    if (std::find(telling_answer.begin(), telling_answer.end(), this) != telling_answer.end()) return true;
    TraceWarning("DbObject::RequestUpdateFromOwner(): Suspicious behavior, visibility not set for %s",
                 identifier_.GetFullName().c_str());
    bool sent = false;
    const bool answered = SendMessage(OPERATION_REQUEST_UPDATE_FROM_OWNER, Body::KeyEnded, 0, true, &sent);
    // If the request never went out, observers are not told; after a time-out they still are, with
    // the values held.
    if (!sent) {
        TraceError("DbObject::RequestUpdateFromOwner() was unable to send OPERATION_REQUEST_UPDATE_FROM_OWNER");
        return false;
    }
    if (!answered)
        TraceError("DbObject::RequestUpdateFromOwner(): time-out waiting for ack on OPERATION_REQUEST_UPDATE_FROM_OWNER!");
    // An observer that asks again from within would be told again, without end.
    telling_answer.push_back(this);
    // Removes the entry even if an observer throws. Nested requests for other objects end before
    // this one, so the last entry is this object's own.
    const struct Told {
        ~Told() { telling_answer.pop_back(); }
    } told;
    notifyClientOfChanges(0, 0xFF);
    return answered;
}

// An end of interest that was never announced is refused before it goes:
// the owner would take it for another watcher's.
void DbObject::SetVisibility(bool visible) {
    if (is_owner_ || local_) return;
    if (!visible && visibility_ <= 0) Fail("::SetVisibility -> Visibility count is negative!");
    bool sent = false;
    SendMessage(OPERATION_SEND_EVENT, Body::Event, visible ? kVisible : kInvisible, false, &sent);
    if (!sent) TraceError("DbObject::triggerEvent() was unable to send OPERATION_SEND_EVENT");
    StepVisibility(visible ? 1 : -1);
}

bool DbObject::SendEvent(const EventContainer& event, DbSendFailure* why) {
    if (!is_owner_) Fail("::SendEvent -> Not allow if not owner");
    const bool wait = manager_ && manager_->WaitsForAck();
    // The sum has to fit in a byte, so 155 is the highest event code that travels unchanged.
    return triggerEvent(static_cast<std::uint8_t>(event.GetCode() + kUserEventBase), wait, true, why);
}

bool DbObject::triggerEvent(std::uint8_t code, bool waitForAck, bool notifyLocal, DbSendFailure* why) {
    bool sent = false;
    const bool answered = SendMessage(OPERATION_SEND_EVENT, Body::Event, code, waitForAck, &sent);
    if (!sent) {
        TraceError("DbObject::triggerEvent() was unable to send OPERATION_SEND_EVENT");
        return SendOutcome(sent, answered, why);
    }
    if (!answered) TraceError("DbObject::triggerEvent(): time-out waiting for ack on OPERATION_SEND_EVENT!");
    // Reached only once the event has gone out, though a missing acknowledgement does not stop it.
    // Observers get the code as sent, with the base of 100 included.
    if (notifyLocal) notifyClientOfChanges(code, 0xFF);
    return SendOutcome(sent, answered, why);
}

void DbObject::requestedUpdate() {
    bool sent = false;
    // Sent without waiting, since this message is itself the answer a peer waits for.
    SendMessage(OPERATION_SEND_REQUESTED_UPDATE_TO_REMOTE, Body::Members, 0, false, &sent);
    if (!sent) TraceError("DbObject::requestedUpdate() was unable to send OPERATION_SEND_REQUESTED_UPDATE_TO_REMOTE");
}

void DbObject::sendOperationCompleted() {
    // A side that waits for acknowledgements of its own sends none in return.
    if (!manager_ || manager_->WaitsForAck()) return;
    bool sent = false;
    SendMessage(OPERATION_COMPLETED, Body::Key, 0, false, &sent);
    if (!sent) TraceError("DbObject::sendOperationCompleted() was unable to send OPERATION_COMPLETED");
}

void DbObject::DeserializeAndRefresh(DbStream& stream, std::uint8_t operation) {
    stats_.Count(DbObjectStats::DeserializeAndRefresh);
    switch (operation) {
        case OPERATION_SEND_UPDATE_TO_REMOTE:
            // The whole body is tried first, so one with surplus data throws before any member has
            // changed.
            CheckReceivedBody(stream);
            Deserialize(stream);
            // The peer is released before observers are told, so their work does not add to its
            // wait.
            sendOperationCompleted();
            notifyClientOfChanges(0, 0xFF);
            break;
        case OPERATION_REQUEST_UPDATE_FROM_OWNER: requestedUpdate(); break;
        case OPERATION_SEND_EVENT: {
            std::uint8_t code = 0;
            stream.Deserialize(KeyText::DbObject::Event, code);
            HandleReceivedEvent(code);
            break;
        }
        // The values are in place before the waiting sender is signalled. Observers are not told
        // here; RequestUpdateFromOwner does that after its send.
        case OPERATION_SEND_REQUESTED_UPDATE_TO_REMOTE:
            CheckReceivedBody(stream);
            Deserialize(stream);
            [[fallthrough]];
        case OPERATION_COMPLETED:
            SignalAck();
            break;
        default: HandleCustomOperation(stream, operation); break;
    }
}

void DbObject::CheckReceivedBody(const DbStream& stream) {
    if (!dynamic_cast<const DbBinaryStream*>(&stream)) return;
    // The clamp keeps the subtraction below from wrapping. At position 40 of 100, the probe covers
    // the 60 bytes from offset 40 and has to end exactly at 60; the real stream does not move.
    const std::uint32_t position = std::min(stream.GetPosition(), stream.GetCapacity());
    DbBinaryStream probe(stream.GetBuffer() + position, stream.GetCapacity() - position);
    std::uint8_t ignored = 0;
    probe.DeserializeInfo(KeyText::DbObject::State, ignored);
    for (DbDataBase* member : member_list_) member->DeserializeAndDiscard(probe);
    // A longer body is another record's, or a garbled one.
    if (probe.GetPosition() != probe.GetCapacity())
        throw ExceptionUnexpectedFailure("Data beyond the end of the object", "DbObject", __LINE__);
}

void DbObject::HandleReceivedEvent(std::uint8_t code) {
    switch (code) {
        case 0: break;
        case kOwnershipTaken:
        case kOwnershipGiven:
            // Code 2 makes this side the owner and code 1 ends that; the registered owner pointer
            // is not touched.
            is_owner_ = code == kOwnershipGiven;
            sendOperationCompleted();
            notifyClientOfChanges(code, 0xFF);
            break;
        // SetVisibility sends these two without waiting, so no completion goes back.
        case kVisible:
        case kInvisible: HandleVisibilityEvent(code); break;
        default:
            HandleEvent(code);
            sendOperationCompleted();
            notifyClientOfChanges(code, 0xFF);
            break;
    }
}

// A peer's end of interest beyond its starts (a repeated datagram, say) is
// refused with a trace: taken, it would stop the updates of every watcher.
void DbObject::HandleVisibilityEvent(std::uint8_t code) {
    if (!StepVisibility(code == kVisible ? 1 : -1)) {
        TraceError("DbObject::DeserializeAndRefresh(): event %u refused for %s, visibility count is 0",
                   static_cast<unsigned>(code), identifier_.GetFullName().c_str());
        return;
    }
    // Only the observers served by the notification task are told; those called directly in this
    // thread are left out.
    notifyClientOfChanges(code, 0xF0);
    // A watcher that has just announced itself gets the current values at once rather than at the
    // next change.
    if (code == kVisible) Update();
}

void DbObject::DeserializeAndRefreshLocked(DbStream& stream, std::uint8_t operation) {
    // Nested when the message task calls, which already holds the key.
    DbAccessKey key(manager_);
    DeserializeAndRefresh(stream, operation);
}

void DbObject::notifyClientOfChanges(std::uint8_t code, std::uint8_t typeMask) {
    stats_.Count(DbObjectStats::NotifyClientOfChanges);
    // Bits nobody listens to are dropped: 0xFF against observers of 0x14 leaves 0x04 to be told
    // now and 0x10 for the task. If nothing is left, or the object has no manager, nothing is
    // posted.
    const std::uint8_t mask = typeMask & GetObserverMask();
    if (!mask || !manager_) return;
    manager_->PostNotification(this, mask, code);
}

bool DbObject::IsEventNotification(std::uint8_t code, const Subject* subject, const Argument* argument) const {
    const auto* db_argument = dynamic_cast<const DbArgument*>(argument);
    // The code is compared as it travelled, so an application event has to be given with its base,
    // such as 107 for event 7. A notification without an argument never matches.
    return db_argument && db_argument->IsEvent() && subject == this && db_argument->GetCode() == code;
}
