#pragma once
// The object database of one application: its objects by full key, their
// streams and sends through the platform, the peer's messages, the routing
// of change notifications, the database lock and the two database tasks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/runtime/observer.h"
#include "platform/win/sync.h"

class DbBinaryStream;
class DbMessageTask;
class DbNotificationTask;
class DbObject;
class DbObjectIdentifier;
class DbObjectInfo;
class DbPlatformSpecific;

class DbManager : public Observer {
public:
    static constexpr DWORD kAnswerWait = 10000;  // for the peer's answer to a send
    static constexpr DWORD kStopWait = 5000;     // for each task at Stop

    explicit DbManager(DbPlatformSpecific* platform);
    // Stop must have been called; the objects are not destroyed.
    ~DbManager() override;

    // Stops the notification task, then the message task.
    void Stop();

    // False for a key already registered; the new object then stays unbound.
    // Takes the database lock.
    bool Register(DbObject* object, bool takeInitialState);
    // Takes the database lock, so that no message is being applied to the
    // object when it returns, and drops the object's queued notifications:
    // the object may be destroyed right after.
    bool Unregister(DbObject* object);
    DbObject* Find(const DbObjectIdentifier& identifier) const;
    // Every registered object in key order, under the registry's lock: the
    // visit must not register or unregister.
    void ForEachObject(const std::function<void(DbObject&)>& visit) const;

    DbBinaryStream* CreateStream();
    bool Send(DbBinaryStream* stream);
    void ReleaseStream(DbBinaryStream* stream);
    bool WaitsForAck() const;
    bool IsVisibleByDefault() const;
    std::uint32_t GetInitialState() const;

    // Types 0x01 to 0x04 are told now, in this thread; 0x10 to 0x80 later by
    // the notification task, which then owns the record and its argument.
    // A code other than 0 goes with the notification as its argument.
    void PostNotification(DbObject* object, std::uint8_t typeMask, std::uint8_t code);
    // The same split for any subject, whose argument (null: none) the
    // manager takes: it is destroyed once every observer was told.
    void PostNotification(Subject* subject, Argument* argument, std::uint8_t typeMask);
    // While one lives, the notifications posted for the notification task
    // wake it once, when the last ends, rather than each on its own: for a
    // long change under the key that tells of many steps. They are told as
    // before, in the same order.
    class BatchedNotifications {
    public:
        explicit BatchedNotifications(DbManager& manager);
        ~BatchedNotifications();
        BatchedNotifications(const BatchedNotifications&) = delete;
        BatchedNotifications& operator=(const BatchedNotifications&) = delete;

    private:
        DbNotificationTask& task_;
    };
    // Drops what is queued for a subject that goes, and waits for a delivery
    // to it that has begun, so that it may be destroyed right after.
    void ForgetNotifications(const Subject* subject);
    // A received message: 200 to 202 go to the message task, 203 and 204 are
    // applied here at once, anything else is dropped. The stream is given
    // back in every case.
    void ProcessMessage(Subject* subject, Argument* argument);
    void Update(Subject* subject, Argument* argument) override { ProcessMessage(subject, argument); }

    DbAccessLock& GetLock() { return lock_; }
    DWORD GetAnswerWait() const { return answer_wait_; }
    void SetAnswerWait(DWORD milliseconds) { answer_wait_ = milliseconds; }
    // How long Stop waits for each task; the destructor waits for the rest.
    DWORD GetStopWait() const { return stop_wait_; }
    void SetStopWait(DWORD milliseconds) { stop_wait_ = milliseconds; }
    // The application's demo mode, as the application host sets it.
    bool IsDemoMode() const { return demo_mode_; }
    void SetDemoMode(bool demo_mode) { demo_mode_ = demo_mode; }

private:
    DbObject* FindLocked(const std::string& key) const;

    std::map<std::string, DbObject*> objects_;
    // The same objects by the keys the map holds, hashed: the tree finds
    // records by key at many steps of a restore, the map keeps them in order.
    std::unordered_map<std::string_view, DbObject*> by_key_;
    // Guards the map for the receive thread, which holds no database lock.
    mutable CRITICAL_SECTION objects_lock_;
    DbPlatformSpecific* platform_;
    DbAccessLock lock_;
    std::unique_ptr<DbNotificationTask> notification_task_;
    std::unique_ptr<DbMessageTask> message_task_;
    std::atomic<DWORD> answer_wait_{kAnswerWait};
    std::atomic<DWORD> stop_wait_{kStopWait};
    std::atomic<bool> demo_mode_{false};
};
