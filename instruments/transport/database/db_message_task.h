#pragma once
// The "Db Message Handling" thread: applies the peer's operations 200, 201
// and 202 to their objects under the database lock, outside the link's
// receive thread, and gives every stream back.
#include "instruments/transport/database/db_task.h"

class DbBinaryStream;
class DbManager;

class DbMessageTask : public DbTask<DbBinaryStream> {
public:
    explicit DbMessageTask(DbManager& manager);
    // Waits for the thread; streams still queued go back to the platform.
    ~DbMessageTask() override { Join(); }

private:
    void Handle(DbBinaryStream* stream) override;
    void Discard(DbBinaryStream* stream) override;
    void Apply(DbBinaryStream& stream);

    DbManager& manager_;
};
