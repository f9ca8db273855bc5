/*
 * Keeps nine path overhead bytes and a signal label that follows the C2 byte. Bytes are addressed
 * by index, and a change to C2 passes through SetPathSignalLabel so that label and byte agree.
 * Defaults and reset share ClearBytes but differ in the G1 value and in whether they update.
 */
#include "instruments/transport/database/db_base_path_oh_injection.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

// The range spans every value of an unsigned char, so no byte value falls outside it.
DbDataValidRange<unsigned char> OhByteMember(const char* name) { return {DbDataIdentifier(name), 0, 255}; }

}  // namespace

DbBasePathOhInjection::DbBasePathOhInjection(const DbObjectIdentifier& identifier)
    : DbBaseInjection(identifier, false, false),
      bytes_{OhByteMember("OhByteJ1"), OhByteMember("OhByteB3"), OhByteMember("OhByteC2"),
             OhByteMember("OhByteG1"), OhByteMember("OhByteF2"), OhByteMember("OhByteH4"),
             OhByteMember("OhByteZ3F3"), OhByteMember("OhByteZ4K3"), OhByteMember("OhByteZ5N1")} {
    AddMember(path_signal_label_);
    for (auto& byte : bytes_) AddMember(byte);
    DbBasePathOhInjection::SetDefaults();
}

void DbBasePathOhInjection::ClearBytes(std::uint8_t g1) {
    for (auto& byte : bytes_) byte.Set(0);
    bytes_[PathOhByteG1].Set(g1);
    path_signal_label_.Set(0);
}

// Counterpart of ClearBytes: with g1 = 2, G1 must hold 2 and the other bytes and the label 0.
bool DbBasePathOhInjection::BytesClear(std::uint8_t g1) const {
    for (int byte = 0; byte < kPathOhBytes; ++byte)
        if (bytes_[byte].GetValue() != (byte == PathOhByteG1 ? g1 : 0)) return false;
    return path_signal_label_.GetValue() == 0;
}

void DbBasePathOhInjection::SetDefaults() { ClearBytes(2); }

bool DbBasePathOhInjection::AtDefaults() const { return BytesClear(2); }

// Sets G1 to 1 where SetDefaults uses 2, so AtDefaults is false afterwards.
void DbBasePathOhInjection::ResetOhBytes() {
    ClearBytes(1);
    AutoUpdate();
}

DbDataValidRange<unsigned char>& DbBasePathOhInjection::Byte(std::uint8_t byte) {
    if (byte >= kPathOhBytes)
        throw ExceptionInvalidArgumentError("Invalid overhead byte", ".\\Src\\DbBasePathOhInjection", __LINE__);
    return bytes_[byte];
}

void DbBasePathOhInjection::SetPathSignalLabel(std::uint8_t label) {
    // C2 keeps the raw value even when the label is not a valid one: if 200 is not in the list,
    // the label becomes kUnknownLabel and C2 holds 200.
    path_signal_label_.Set(path_signal_label_.GetValidValues().contains(label) ? label : kUnknownLabel);
    bytes_[PathOhByteC2].Set(label);
    AutoUpdate();
}

void DbBasePathOhInjection::ValidateAndSetPathSignalLabel(std::uint8_t label) {
    // Refusing here means the kUnknownLabel fallback is not used for a label outside the valid
    // list.
    path_signal_label_.Validate(label);
    SetPathSignalLabel(label);
}

void DbBasePathOhInjection::SetOhByte(std::uint8_t byte, std::uint8_t value) {
    // Looked up first, so an invalid index throws before the label or a byte changes.
    DbDataValidRange<unsigned char>& member = Byte(byte);
    if (byte == PathOhByteC2) SetPathSignalLabel(value);
    WriteMember(*this, member, value);
}

std::uint8_t DbBasePathOhInjection::GetOhByte(std::uint8_t byte) { return ReadMember(*this, Byte(byte)); }
