/*
 * Keeps the registry of database objects and routes traffic between them, the platform and two
 * worker tasks. A received stream is either queued for the message task or settled in the receive
 * thread; a change notification is split into a part told at once and a part queued for the
 * notification task. The database key covers changes to the objects, while the registry's own
 * critical section lets the receive thread look objects up without that key. Where both are
 * needed, the database key is taken first.
 */
#include "instruments/transport/database/db_manager.h"

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_message_task.h"
#include "instruments/transport/database/db_notification_task.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_object_info.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/key_texts.h"

DbManager::DbManager(DbPlatformSpecific* platform)
    : platform_(platform) {
    InitializeCriticalSection(&objects_lock_);
    notification_task_ = std::make_unique<DbNotificationTask>();
    message_task_ = std::make_unique<DbMessageTask>(*this);
    // Comes last: a message may arrive as soon as this is done, and ProcessMessage needs the
    // message task and the registry lock.
    platform_->Register(this, 0x04);
}

DbManager::~DbManager() {
    // New messages are cut off first. The message task goes before the notification task because
    // applying a message can post notifications, and before the critical section because it looks
    // objects up.
    platform_->Unregister(this);
    message_task_.reset();
    notification_task_.reset();
    DeleteCriticalSection(&objects_lock_);
}

void DbManager::Stop() {
    notification_task_->RequestStop();
    notification_task_->WaitForEnd(stop_wait_);
    message_task_->RequestStop();
    message_task_->WaitForEnd(stop_wait_);
}

// The object is bound before the tasks and the receive thread can find it.
bool DbManager::Register(DbObject* object, bool takeInitialState) {
    DbAccessKey key(lock_);
    quor::win::CriticalSectionLock hold(objects_lock_);
    const auto [placed, added] = objects_.emplace(object->GetIdentifier().GetFullName(), object);
    if (!added) return false;
    // The hashed index holds only a view of the key text, which lives in the map's node. Map nodes
    // do not move, so the view stays valid until that entry is erased.
    by_key_.emplace(placed->first, object);
    object->SetDbManager(this, takeInitialState);
    return true;
}

// Both locks are given up before Forget, which can wait for an observer that is being told and may
// itself need the key.
bool DbManager::Unregister(DbObject* object) {
    {
        DbAccessKey key(lock_);
        quor::win::CriticalSectionLock hold(objects_lock_);
        const auto found = objects_.find(object->GetIdentifier().GetFullName());
        // A different object under the same key is left alone: the pointer has to match, not just
        // the name.
        if (found == objects_.end() || found->second != object) return false;
        // The index entry goes first, since its key is a view into the map entry erased next.
        by_key_.erase(found->first);
        objects_.erase(found);
    }
    // Its queued notifications are dropped: the object may go right after.
    notification_task_->Forget(object);
    return true;
}

DbObject* DbManager::Find(const DbObjectIdentifier& identifier) const {
    return FindLocked(identifier.GetFullName());
}

void DbManager::ForEachObject(const std::function<void(DbObject&)>& visit) const {
    quor::win::CriticalSectionLock hold(objects_lock_);
    for (const auto& [key, object] : objects_) visit(*object);
}

DbObject* DbManager::FindLocked(const std::string& key) const {
    quor::win::CriticalSectionLock hold(objects_lock_);
    const auto found = by_key_.find(key);
    return found == by_key_.end() ? nullptr : found->second;
}

DbBinaryStream* DbManager::CreateStream() { return platform_->CreateStream(); }
bool DbManager::Send(DbBinaryStream* stream) { return platform_->Send(stream); }
void DbManager::ReleaseStream(DbBinaryStream* stream) { platform_->ReleaseStream(stream); }
bool DbManager::WaitsForAck() const { return platform_->WaitsForAck(); }
bool DbManager::IsVisibleByDefault() const { return platform_->IsVisibleByDefault(); }
std::uint32_t DbManager::GetInitialState() const { return platform_->GetInitialState(); }

void DbManager::PostNotification(DbObject* object, std::uint8_t typeMask, std::uint8_t code) {
    // A mask of 0xFF splits into 0x07 for now and 0xF0 for later; bit 0x08 belongs to neither part
    // and is dropped.
    const std::uint8_t now = typeMask & 0x07;
    const std::uint8_t later = typeMask & 0xF0;
    // Whatever an observer told now throws, the argument is not lost. A
    // record is made only for the task: most notifications are told now only.
    std::unique_ptr<DbArgument> argument(code ? new DbArgument(code) : nullptr);
    if (now) {
        DbKeyWaits kept(DbKeyWaits::Kept);
        object->Notify(argument.get(), now);
    }
    if (!later) return;
    // The argument stays owned here until the record exists, so a failed allocation still frees
    // it.
    auto info = std::make_unique<DbObjectInfo>(object, later, argument.get());
    argument.release();
    notification_task_->Post(info.release());
}

void DbManager::PostNotification(Subject* subject, Argument* argument, std::uint8_t typeMask) {
    std::unique_ptr<Argument> owned(argument);
    const std::uint8_t now = typeMask & 0x07;
    const std::uint8_t later = typeMask & 0xF0;
    if (now) {
        DbKeyWaits kept(DbKeyWaits::Kept);
        subject->Notify(owned.get(), now);
    }
    if (!later) return;
    auto info = std::make_unique<DbObjectInfo>(subject, later, owned.get());
    owned.release();
    notification_task_->Post(info.release());
}

DbManager::BatchedNotifications::BatchedNotifications(DbManager& manager) : task_(*manager.notification_task_) {
    task_.HoldWakes();
}

DbManager::BatchedNotifications::~BatchedNotifications() { task_.ReleaseWakes(); }

void DbManager::ForgetNotifications(const Subject* subject) { notification_task_->Forget(subject); }

void DbManager::ProcessMessage(Subject*, Argument* argument) {
    auto* stream = dynamic_cast<DbBinaryStream*>(argument);
    if (!stream) return;
    try {
        std::uint8_t operation = 0;
        stream->Deserialize(KeyText::OperationType, operation);
        // Reading the operation moved the stream on, so it is rewound for the task, which reads
        // the operation again. From the Post on, the task gives the stream back, hence the return
        // past ReleaseStream.
        if (operation >= 200 && operation <= 202) {
            stream->Rewind();
            message_task_->Post(stream);
            return;
        }
        if (operation == 203 || operation == 204) {
            DbObjectIdentifier identifier;
            stream->ReadObjectIdentifier(identifier);
            // Held for as long as the object is used, so that Unregister cannot take it out of the
            // registry in between.
            quor::win::CriticalSectionLock hold(objects_lock_);
            const auto found = objects_.find(identifier.GetFullName());
            if (found == objects_.end())
                throw ExceptionRuntimeError("Object " + identifier.GetFullName() + " not found, aborting deserialize",
                                            "DbManager", __LINE__);
            // The receive thread reads no member: an answer goes to the sender
            // that waits for it, or else to the message task.
            if (operation == 204) {
                // A true result means the waiting sender now owns the stream. On false it is still
                // ours and goes to the message task.
                if (!found->second->HandAnswer(stream)) {
                    stream->Rewind();
                    message_task_->Post(stream);
                }
                return;
            }
            found->second->DeserializeAndRefresh(*stream, operation);
            stream->ReadEndObject(identifier);
        }
    } catch (...) {
        ReleaseStream(stream);
        throw;
    }
    ReleaseStream(stream);
}
