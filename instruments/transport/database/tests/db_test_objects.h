#pragma once
// The objects and observers that the manager's and the host's tests share.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/runtime/observer.h"
#include "platform/win/system_info.h"
#include "platform/win/thread.h"

namespace db_testing {

inline const std::string kKey = "41 70 70 6C 69 63 61 74 69 6F 6E A7 54 69 6D 65 53 79 6E 63 00";

class TimeSync : public DbObject {
public:
    explicit TimeSync(bool local = false, const char* name = "TimeSync")
        : DbObject(DbObjectIdentifier("Application", name), local) {
        AddMember(utc_time);
    }
    void SetDefaults() override { utc_time.Set(0); }
    void HandleEvent(std::uint8_t code) override { events.push_back(code); }

    DbData<std::int64_t> utc_time{DbDataIdentifier("UtcTime")};
    std::vector<int> events;
};

// Records the codes it is told with the thread that told it.
class Recorder : public Observer {
public:
    struct Told {
        int code;
        bool is_event;
        std::string thread;
        bool under_lock;  // the database lock held by the telling thread
    };
    void Update(Subject* subject, Argument* argument) override {
        const auto* object = dynamic_cast<DbObject*>(subject);
        const bool under_lock = object && object->GetDbManager() &&
                                object->GetDbManager()->GetLock().GetOwner() == GetCurrentThreadId();
        const auto* db_argument = dynamic_cast<DbArgument*>(argument);
        {
            std::lock_guard<std::mutex> hold(mutex);
            told.push_back({db_argument ? db_argument->GetCode() : 0, db_argument && db_argument->IsEvent(),
                            quor::win::thread_name(GetCurrentThreadId()), under_lock});
        }
        changed.notify_all();
    }
    std::vector<Told> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait_for(hold, std::chrono::seconds(5), [&] { return told.size() >= count; });
        return told;
    }
    // Waits until `count` notices of the user event `code` came.
    bool WaitForEvent(int code, std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(5), [&] { return Count(code, true) >= count; });
    }
    std::size_t Count(int code, bool is_event) const {
        return static_cast<std::size_t>(std::count_if(
            told.begin(), told.end(), [&](const Told& t) { return t.code == code && t.is_event == is_event; }));
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Told> told;
};

// An object whose second member is a list, so that a body can also fail by
// its count after the first member would have been read.
class Selection : public DbObject {
public:
    Selection() : DbObject(DbObjectIdentifier("Application", "Selection"), false) {
        AddMember(first);
        AddMember(layers);
    }
    void SetDefaults() override {}

    DbData<std::uint8_t> first{DbDataIdentifier("A")};
    DbData<ListContainer<std::uint16_t>> layers{DbDataIdentifier("B")};
};

inline const std::string kSelectionKey = "41 70 70 6C 69 63 61 74 69 6F 6E A7 53 65 6C 65 63 74 69 6F 6E 00";

}  // namespace db_testing
