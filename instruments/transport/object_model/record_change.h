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
// A call that throws before Commit is rolled back by the destructor. A call
// that reaches other records, or state that no record carries, names them
// before it changes them (Include, OnRollBack): the rule then holds for all
// of them at once.
//
// A record rolled back after a send that went unanswered is sent again at
// once with the values it went back to, without a wait (the call has had
// its wait): the module may have applied the late update, and takes its
// messages in order, so it ends holding what the record reads.
#include <cstdint>
#include <functional>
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

    // Another record the call may change; null or one already kept is passed over.
    void Include(DbObject* record);
    // Puts back state outside the records; run before the records go back,
    // since their observers read it.
    void OnRollBack(std::function<void()> restore) { restores_.push_back(std::move(restore)); }

    void Commit();

private:
    struct Kept {
        DbObject* record;
        std::vector<char> before;
        DbSendFailure failure = DbSendFailure::None;
    };
    // Each record's failure since the call began; the first one found.
    DbSendFailure TakeFailures();
    // Puts the values back where they changed, telling the clients, and
    // sends again each record whose send was not answered.
    void RollBack();

    std::vector<Kept> kept_;
    std::vector<std::function<void()>> restores_;
    bool done_ = false;
};

}  // namespace quor::transport
