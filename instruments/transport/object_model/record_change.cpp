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

RecordChange::RecordChange(DbObject* record) : record_(record) {
    if (!record_) return;
    DbObjectKey key(record_);
    before_ = ValuesOf(*record_);
    record_->TakeSendFailure();
}

RecordChange::~RecordChange() {
    if (done_ || !record_) return;
    try {
        RollBack();
    } catch (...) {
        // A record that cannot be read back keeps what the call left.
    }
}

void RecordChange::Commit() {
    done_ = true;
    if (!record_) return;
    DbObjectKey key(record_);
    const DbSendFailure failure = record_->TakeSendFailure();
    if (failure == DbSendFailure::None) return;
    RollBack();
    ThrowUpdateNotSent(failure);
}

void RecordChange::RollBack() {
    DbObjectKey key(record_);
    if (ValuesOf(*record_) == before_) return;
    DbBinaryStream stream(before_.data(), static_cast<std::uint32_t>(before_.size()));
    record_->Deserialize(stream);
    record_->notifyClientOfChanges(0, 0xFF);
}

}  // namespace quor::transport
