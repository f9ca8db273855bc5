#pragma once
// The transmitted path overhead bytes and the signal label they carry.
#include <array>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/path_types.h"

class DbBasePathOhInjection : public DbBaseInjection {
public:
    static constexpr std::uint8_t kUnknownLabel = 6;

    explicit DbBasePathOhInjection(const DbObjectIdentifier& identifier);
    // Every byte 0 but G1 2, label 0; nothing is sent.
    void SetDefaults() override;
    bool AtDefaults() const override;

    // The label when it is valid, else 6; C2 takes it in every case.
    void SetPathSignalLabel(std::uint8_t label);
    void ValidateAndSetPathSignalLabel(std::uint8_t label);
    // A byte code above 8 is refused.
    void SetOhByte(std::uint8_t byte, std::uint8_t value);
    std::uint8_t GetOhByte(std::uint8_t byte);
    // Every byte 0 but G1 1, label 0, then sent.
    void ResetOhBytes();

    DbDataValidList<unsigned char>& PathSignalLabel() { return path_signal_label_; }
    DbDataValidRange<unsigned char>& OhByte(EPathOhByte byte) { return bytes_[byte]; }

private:
    DbDataValidRange<unsigned char>& Byte(std::uint8_t byte);
    void ClearBytes(std::uint8_t g1);
    bool BytesClear(std::uint8_t g1) const;

    DbDataValidList<unsigned char> path_signal_label_{DbDataIdentifier("PathSignalLabel")};
    std::array<DbDataValidRange<unsigned char>, kPathOhBytes> bytes_;
};
