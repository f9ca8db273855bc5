#pragma once
// The order in which the clients of some records are first told of a
// change, as the database's notification task tells them: a layer's
// controllers evaluating their records in their order at a join show it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/runtime/observer.h"

namespace db_testing {

class NotifiedOrder final : public Observer {
public:
    explicit NotifiedOrder(std::vector<DbObject*> records) : records_(std::move(records)) {
        for (DbObject* record : records_) record->Register(this, kClientType);
    }
    ~NotifiedOrder() override {
        for (DbObject* record : records_) record->Unregister(this);
    }
    void Update(Subject* subject, Argument*) override {
        const auto told = std::find(records_.begin(), records_.end(), subject);
        if (told == records_.end()) return;
        const std::string text = (*told)->GetIdentifier().GetText();
        std::lock_guard lock(mutex_);
        if (std::find(told_.begin(), told_.end(), text) == told_.end()) told_.push_back(text);
        changed_.notify_all();
    }
    // The identifier texts, each once, in the order first told: once every
    // record has been told, or after 5 s.
    std::vector<std::string> Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return told_.size() == records_.size(); });
        return told_;
    }

private:
    // A COM client's type: told by the notification task.
    static constexpr BYTE kClientType = 0x40;
    std::vector<DbObject*> records_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> told_;
};

}  // namespace db_testing
