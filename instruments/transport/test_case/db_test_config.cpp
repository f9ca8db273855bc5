/*
 * Keeps the test's settings in registered members and sends changes on. The text and mode setters
 * end in Write, which validates, stores and then calls AutoUpdate; texts pass CheckPrintable
 * first, and the two request counters bypass Write. The mode getters request an update from the
 * owner unless this side is the owner.
 */
#include "instruments/transport/test_case/db_test_config.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

// Only 0x20 to 0x7E: the module's texts are plain ASCII.
void CheckPrintable(const std::string& text) {
    for (const char byte : text) {
        // As a signed char, a byte from 0x80 up is negative and fails the lower bound: 0xC3 is
        // -61. That leaves 0x7F for the upper bound. An empty text passes.
        const auto value = static_cast<signed char>(byte);
        if (value < 0x20 || value >= 0x7F)
            throw ExceptionInvalidArgumentError(" Extended characters not supported. ", ".\\Src\\DbTestConfig",
                                                __LINE__);
    }
}

template <class T>
bool Write(DbObject& object, DbData<T>& member, const T& value, DbSendFailure* why) {
    // Validation precedes the store, so a value it rejects by throwing never reaches the member.
    // If AutoUpdate answers false, nothing here puts the old value back.
    member.Validate(value);
    member.SetValue(value);
    return object.AutoUpdate(why);
}

}  // namespace

DbTestConfig::DbTestConfig(const DbObjectIdentifier& identifier) : DbObject(identifier, false) {
    AddMembers(*this, {&clock_mode_, &test_name_, &test_description_, &mount_, &unmount_, &test_mode_,
                       &restored_start_time_, &restore_flag_});
    for (unsigned char mode : {ClockModeInternal, ClockModeExternal, ClockModeLoopTimed}) clock_mode_.AddValidValue(mode);
    DbTestConfig::SetDefaults();
}

void DbTestConfig::SetDefaults() {
    clock_mode_.Set(ClockModeInternal);
    test_name_.SetValue(StringContainer("TEST1"));
    test_description_.SetValue(StringContainer());
    mount_.Set(0);
    unmount_.Set(0);
    test_mode_.Set(0);
}

bool DbTestConfig::SetText(DbData<StringContainer>& member, const std::string& text, DbSendFailure* why) {
    CheckPrintable(text);
    return Write(*this, member, StringContainer(text), why);
}

bool DbTestConfig::SetTestName(const std::string& name, DbSendFailure* why) { return SetText(test_name_, name, why); }
std::string DbTestConfig::GetTestName() { return ReadMember(*this, test_name_).GetText(); }
bool DbTestConfig::SetTestDescription(const std::string& description, DbSendFailure* why) {
    // A 70-byte text loses its last 6 bytes before the check sees them; shorter texts pass whole.
    return SetText(test_description_, description.substr(0, kDescriptionLength), why);
}
std::string DbTestConfig::GetTestDescription() { return ReadMember(*this, test_description_).GetText(); }

bool DbTestConfig::SetTestMode(unsigned char mode, DbSendFailure* why) { return Write(*this, test_mode_, mode, why); }
DbData<unsigned char>& DbTestConfig::GetTestMode() {
    if (!IsOwner()) RequestUpdateFromOwner();
    return test_mode_;
}
bool DbTestConfig::SetClockMode(unsigned char mode, DbSendFailure* why) {
    return Write<unsigned char>(*this, clock_mode_, mode, why);
}
DbDataValidList<unsigned char>& DbTestConfig::GetClockMode() {
    if (!IsOwner()) RequestUpdateFromOwner();
    return clock_mode_;
}

bool DbTestConfig::Increment(DbData<unsigned int>& counter, DbSendFailure* why) {
    // Counts from the local value without asking the owner first. A failed send leaves the count
    // raised: 4 becomes 5, and the next request makes it 6.
    counter.Set(counter.GetValue() + 1u);
    return AutoUpdate(why);
}
bool DbTestConfig::RequestMount(DbSendFailure* why) { return Increment(mount_, why); }
bool DbTestConfig::RequestUnmount(DbSendFailure* why) { return Increment(unmount_, why); }
