#include "instruments/transport/object_model/record_change.h"

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/object_model/member_property.h"
#include "instruments/transport/runtime/exceptions.h"

namespace quor::transport {

namespace {

// The record's values as its updates carry them, written into the thread's
// scratch buffer (every put takes them, so it is not made anew each time);
// a record too large for it is tried again in one four times larger.
std::vector<char> ValuesOf(DbObject& record) {
    thread_local std::vector<char> scratch(4096);
    for (;;) {
        DbBinaryStream stream(scratch.data(), static_cast<std::uint32_t>(scratch.size()));
        try {
            record.Serialize(stream);
        } catch (const ExceptionUnexpectedFailure&) {
            if (scratch.size() >= (std::size_t{1} << 24)) throw;
            scratch.resize(scratch.size() * 4);
            continue;
        }
        return std::vector<char>(scratch.begin(), scratch.begin() + stream.GetSize());
    }
}

}  // namespace

RecordChange::RecordChange(DbObject* record) { Include(record); }

void RecordChange::Include(DbObject* record) {
    if (!record) return;
    for (const Kept& kept : kept_)
        if (kept.record == record) return;
    DbObjectKey key(record);
    kept_.push_back({record, ValuesOf(*record)});
    record->TakeSendFailure();
}

RecordChange::~RecordChange() {
    if (done_) return;
    try {
        TakeFailures();
        RollBack();
    } catch (...) {
        // A record that cannot be read back keeps what the call left.
    }
}

DbSendFailure RecordChange::TakeFailures() {
    DbSendFailure first = DbSendFailure::None;
    for (Kept& kept : kept_) {
        DbObjectKey key(kept.record);
        kept.failure = kept.record->TakeSendFailure();
        if (first == DbSendFailure::None) first = kept.failure;
    }
    return first;
}

void RecordChange::Commit() {
    done_ = true;
    const DbSendFailure failure = TakeFailures();
    if (failure == DbSendFailure::None) return;
    RollBack();
    ThrowUpdateNotSent(failure);
}

// Only the clients are told: the controllers derived these values before
// the call, and told now they would derive them anew from records and
// state put back only in part.
void RecordChange::RollBack() {
    for (const auto& restore : restores_) restore();
    for (Kept& kept : kept_) {
        DbObjectKey key(kept.record);
        if (ValuesOf(*kept.record) == kept.before) continue;
        DbBinaryStream stream(kept.before.data(), static_cast<std::uint32_t>(kept.before.size()));
        kept.record->Deserialize(stream);
        kept.record->NotifyExternalClients();
    }
    for (Kept& kept : kept_) {
        if (kept.failure != DbSendFailure::NoAnswer) continue;
        DbObjectKey key(kept.record);
        kept.record->SendValuesUnawaited();
    }
}

}  // namespace quor::transport
