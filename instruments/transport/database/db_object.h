#pragma once
// One replicated record of the object database: a named set of typed
// members, owned on one side only. The owner sends its values to the peer;
// a copy asks the owner for them and tells it when it starts or stops
// watching. Local observers are told of every change.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "instruments/transport/database/db_data_base.h"
#include "instruments/transport/database/db_object_identifier.h"
#include "instruments/transport/database/db_object_stats.h"
#include "instruments/transport/runtime/subject.h"
#include "platform/win/wintypes.h"

class DbBinaryStream;
class DbManager;
class DbOwner;
class DbStream;
class EventContainer;

// The operations of database messages.
enum : std::uint8_t {
    OPERATION_SEND_UPDATE_TO_REMOTE = 200,
    OPERATION_REQUEST_UPDATE_FROM_OWNER = 201,
    OPERATION_SEND_EVENT = 202,
    OPERATION_COMPLETED = 203,
    OPERATION_SEND_REQUESTED_UPDATE_TO_REMOTE = 204,
};

// Why a send to the module returned false: nobody watches the object, so
// nothing went (the peer asks when it starts watching); it did not go; or
// its acknowledgement did not come in time.
enum class DbSendFailure { None, Unwatched, NotSent, NoAnswer };

class DbObject : public Subject {
public:
    // In name order, the wire's order; the list does not own them.
    using Members = std::vector<DbDataBase*>;

    DbObject(const DbObjectIdentifier& identifier, bool local);
    ~DbObject() override = default;

    // The object state as information, then every member in name order.
    virtual DbStream& Serialize(DbStream& stream);
    virtual DbStream& RefreshAndSerialize(DbStream& stream);
    // The state read is ignored; members are read without validation.
    virtual bool Deserialize(DbStream& stream);
    virtual void SetDefaults() = 0;
    // A received event code of 5 and above (a user event n as 100 + n).
    virtual void HandleEvent(std::uint8_t) {}
    // An operation outside 200 to 204: observers are told with code 0.
    virtual void HandleCustomOperation(DbStream& stream, std::uint8_t operation);
    // Parts outside the member map.
    virtual void SerializeExtra(DbStream&) {}
    // Update, unless automatic updates are off.
    virtual bool AutoUpdate(DbSendFailure* why = nullptr);
    // A copy nobody keeps current asks its owner and waits for the answer;
    // false when the request did not go or was not answered.
    virtual bool RequestUpdateFromOwner();

    // Members are data members of the concrete class; a member of a name
    // already held takes its place.
    void AddMember(DbDataBase& member);
    DbDataBase* FindMember(const DbDataIdentifier& name) const;
    const Members& GetMembers() const { return member_list_; }
    const DbObjectIdentifier& GetIdentifier() const { return identifier_; }

    bool SetState(std::uint32_t state);
    std::uint32_t GetState() const { return state_; }
    // True when any member's code changed.
    bool SetMembersState(std::uint32_t state);

    void SetAutoUpdate(bool auto_update) { auto_update_ = auto_update; }
    bool GetAutoUpdate() const { return auto_update_; }

    // Called by DbManager::Register only.
    void SetDbManager(DbManager* manager, bool takeInitialState);
    DbManager* GetDbManager() const { return manager_; }

    // Fail with ExceptionUnexpectedFailure for a second owner or a wrong one.
    void RegisterOwner(DbOwner* owner);
    void UnregisterOwner(DbOwner* owner);
    bool IsOwner() const { return is_owner_; }
    DbOwner* GetOwner() const { return owner_; }
    bool IsLocal() const { return local_; }
    std::int64_t GetVisibility() const { return visibility_; }

    // Owner only: tells local observers, then sends the object while some
    // party needs it; false when nothing was sent (Unwatched), the send
    // failed or its answer did not come.
    bool Update(DbSendFailure* why = nullptr) { return UpdateTelling(0xFF, why); }
    // Update telling only the observers of `typeMask`: for a caller that
    // knows the values did not change for those it leaves out.
    bool UpdateTelling(BYTE typeMask, DbSendFailure* why = nullptr);
    // Owner only: the values sent with no wait for the module and no
    // observer told, for a record put back after its update went
    // unanswered; false when nothing went.
    bool SendValuesUnawaited();
    // Copy only: announces the start or end of this side's interest.
    void SetVisibility(bool visible);
    // Owner only: a user event, sent as its code + 100.
    bool SendEvent(const EventContainer& event, DbSendFailure* why = nullptr);
    bool triggerEvent(std::uint8_t code, bool waitForAck, bool notifyLocal, DbSendFailure* why = nullptr);
    // The first failure of an update or event sent since the last call
    // (None when all went, nobody watching being no failure), cleared: a
    // client's call learns so of a send that an operation of the record
    // made without checking it.
    DbSendFailure TakeSendFailure();
    void requestedUpdate();
    void sendOperationCompleted();

    // The receive thread hands the owner's answer (204) to the sender that
    // waits for it, which applies it under its key and gives the stream back;
    // false when nobody waits for one.
    bool HandAnswer(DbBinaryStream* stream);

    // Applies one received operation; the stream stands after the key.
    void DeserializeAndRefresh(DbStream& stream, std::uint8_t operation);
    void DeserializeAndRefreshLocked(DbStream& stream, std::uint8_t operation);

    void notifyClientOfChanges(std::uint8_t code, std::uint8_t typeMask);
    void NotifyExternalClients() { notifyClientOfChanges(0, 0xF0); }
    // Whether a notification is the user event `code` of this object.
    bool IsEventNotification(std::uint8_t code, const Subject* subject, const Argument* argument) const;

    DbObjectStats& GetStats() { return stats_; }
    const DbObjectStats& GetStats() const { return stats_; }

private:
    bool SendOutcome(bool sent, bool answered, DbSendFailure* why);
    // What a message carries after its key, written into the stream.
    enum class Body { Key, KeyEnded, Members, Event };
    // Builds and sends one message and, when asked, waits for the answer.
    // False when it was not sent or not answered; `sent` says which.
    bool SendMessage(std::uint8_t operation, Body body, std::uint8_t event, bool wait, bool* sent);
    void BeginWait(std::uint8_t operation);
    // Until the module's acknowledgement or answer, or the manager's wait.
    bool AwaitAck(DbManager& manager);
    void HandleReceivedEvent(std::uint8_t code);
    void SignalAck();
    // Ends a wait: no more signals or answers; the answer that came, if any.
    DbBinaryStream* EndWait();
    // Applies a handed answer; false when it was refused.
    bool ApplyAnswer(DbBinaryStream* answer);
    // Reads a received body once into nothing, so that a body too short for
    // the members, one with bytes left after them, or a count it cannot
    // hold, fails before any member changes.
    void CheckReceivedBody(const DbStream& stream);
    void ChangeVisibility(int step, const char* operation);
    // False, the count unchanged, for a step below zero; the count stays at
    // its maximum rather than wrap.
    bool StepVisibility(int step);
    void HandleVisibilityEvent(std::uint8_t code);
    bool VisibleByDefault() const;
    [[noreturn]] void Fail(const char* what) const;

    DbObjectIdentifier identifier_;
    // Sorted by name and searched so: the names stay in the members alone,
    // with no tree of copies beside them.
    Members member_list_;
    std::uint32_t state_ = ObjectStateUnsupported;
    bool is_owner_ = false;
    DbOwner* owner_ = nullptr;
    // One step per start or end, which the wire's events carry no count
    // of: as wide as the starts can be, saturating only there.
    std::int64_t visibility_ = 0;
    bool auto_update_ = true;
    DbSendFailure send_failure_ = DbSendFailure::None;
    // Set while a sender waits for the peer; the receive thread signals it,
    // and hands over the answer when the sender waits for one.
    std::mutex answer_mutex_;
    std::condition_variable acked_changed_;
    bool waiting_ = false;
    std::atomic<bool> acked_{false};  // written under answer_mutex_, looked at without it
    bool awaits_answer_ = false;
    DbBinaryStream* answer_ = nullptr;
    bool local_;
    DbManager* manager_ = nullptr;
    DbObjectStats stats_{*this};
};
