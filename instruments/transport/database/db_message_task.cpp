/*
 * Applies queued peer messages to their objects on a thread of its own. Each stream is handled
 * under the database key: the operation and the object's identifier are read, the object is looked
 * up, and the rest of the stream is left to that object. A failure is traced and ends only the
 * message at hand.
 */
#include "instruments/transport/database/db_message_task.h"

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/task_trace.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/key_texts.h"

namespace {
constexpr char kTask[] = "Database Message task";
}  // namespace

DbMessageTask::DbMessageTask(DbManager& manager) : manager_(manager) {
    Start("Db Message Handling");
}

// The task gives the stream back afterwards, whatever happened; it goes on.
void DbMessageTask::Handle(DbBinaryStream* stream) {
    try {
        // Held from the lookup to the end of the message: Unregister needs the same key, so the
        // object found cannot leave the registry meanwhile.
        DbAccessKey key(manager_.GetLock());
        Apply(*stream);
    } catch (const ExceptionBase& failure) {
        TraceTaskFailure(failure, kTask);
    } catch (...) {
        TraceUnknownTaskFailure(kTask);
    }
}

void DbMessageTask::Discard(DbBinaryStream* stream) { manager_.ReleaseStream(stream); }

void DbMessageTask::Apply(DbBinaryStream& stream) {
    std::uint8_t operation = 0;
    stream.Deserialize(KeyText::OperationType, operation);
    DbObjectIdentifier identifier;
    stream.ReadObjectIdentifier(identifier);
    // The lookup takes the registry lock inside the database key, the same order as in Register
    // and Unregister.
    DbObject* object = manager_.Find(identifier);
    if (!object)
        throw ExceptionRuntimeError("Object " + identifier.GetFullName() + " not found, aborting deserialize",
                                    "DbMessageTask", __LINE__);
    // A record of this side alone is never the module's to write.
    if (object->IsLocal())
        throw ExceptionRuntimeError("Object " + identifier.GetFullName() + " is not shared, aborting deserialize",
                                    "DbMessageTask", __LINE__);
    object->DeserializeAndRefreshLocked(stream, operation);
    stream.ReadEndObject(identifier);
}
