#pragma once
// The one rule of a client's put or method on a layer object: the call
// either changes its record and the module takes every update and event it
// sent, or the record reads as before the call. A send that failed, even
// one the record's own operation did not check, fails the call with its
// HRESULT ("Operation TimeOut" unacknowledged, "Fail to send the update to
// the module" not sent); a refusal leaves what the call stored undone. The
// clients are told of a rollback as of any change.
//
//     RecordChange change(record);   // before the call touches the record
//     ...                            // validate, store, send
//     change.Commit();               // throws when a send failed
//
// A call that throws before Commit is rolled back by the destructor.
#include <cstdint>
#include <vector>

#include "instruments/transport/database/db_object.h"

namespace quor::transport {

class RecordChange {
public:
    // Null: nothing to keep (the call finds no record and fails).
    explicit RecordChange(DbObject* record);
    ~RecordChange();
    RecordChange(const RecordChange&) = delete;
    RecordChange& operator=(const RecordChange&) = delete;

    void Commit();

private:
    // Puts the values back when they changed, telling the clients.
    void RollBack();

    DbObject* record_;
    std::vector<char> before_;
    bool done_ = false;
};

}  // namespace quor::transport
