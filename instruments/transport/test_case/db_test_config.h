#pragma once
// The settings of the whole test: name, description, test and clock mode,
// the counters by which the module is asked to mount and to clear the
// test, and two restoration fields this side only carries.
#include <cstdint>
#include <string>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/string_container.h"

// Values of EClockMode; the record takes the first three.
enum : std::uint8_t { ClockModeInternal = 0, ClockModeExternal = 1, ClockModeLoopTimed = 2, ClockModeBackplane = 3 };

class DbTestConfig : public DbObject {
public:
    static constexpr std::size_t kDescriptionLength = 64;

    explicit DbTestConfig(const DbObjectIdentifier& identifier);
    // Unsent; the restoration fields stay.
    void SetDefaults() override;

    // Printable ASCII only (" Extended characters not supported. "), then
    // validated, stored and sent. The setters answer AutoUpdate's result.
    bool SetTestName(const std::string& name, DbSendFailure* why = nullptr);
    std::string GetTestName();
    // Cut to its first 64 bytes before the check.
    bool SetTestDescription(const std::string& description, DbSendFailure* why = nullptr);
    std::string GetTestDescription();
    bool SetTestMode(unsigned char mode, DbSendFailure* why = nullptr);
    DbData<unsigned char>& GetTestMode();
    bool SetClockMode(unsigned char mode, DbSendFailure* why = nullptr);
    DbDataValidList<unsigned char>& GetClockMode();
    // One more (wrapping) and sent, unvalidated.
    bool RequestMount(DbSendFailure* why = nullptr);
    bool RequestUnmount(DbSendFailure* why = nullptr);

    DbData<StringContainer>& TestName() { return test_name_; }
    DbData<StringContainer>& TestDescription() { return test_description_; }
    DbData<unsigned int>& Mount() { return mount_; }
    DbData<unsigned int>& Unmount() { return unmount_; }
    DbData<unsigned char>& TestMode() { return test_mode_; }
    DbDataValidList<unsigned char>& ClockMode() { return clock_mode_; }
    DbData<std::int64_t>& RestoredStartTime() { return restored_start_time_; }

private:
    bool SetText(DbData<StringContainer>& member, const std::string& text, DbSendFailure* why);
    bool Increment(DbData<unsigned int>& counter, DbSendFailure* why);

    DbDataValidList<unsigned char> clock_mode_{DbDataIdentifier("ClockMode")};
    DbData<StringContainer> test_name_{DbDataIdentifier("TestName")};
    DbData<StringContainer> test_description_{DbDataIdentifier("TestDescription")};
    DbData<std::int64_t> restored_start_time_{DbDataIdentifier("RestoredStartTime"), 0};
    DbData<bool> restore_flag_{DbDataIdentifier("RestoreFlag"), false};
    DbData<unsigned int> mount_{DbDataIdentifier("Mount"), 0};
    DbData<unsigned int> unmount_{DbDataIdentifier("Unmount"), 0};
    DbData<unsigned char> test_mode_{DbDataIdentifier("TestMode"), 0};
};
