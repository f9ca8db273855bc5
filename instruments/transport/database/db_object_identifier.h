#pragma once
// The name of a database object: its owner's name, its element name and
// attributes, and the full key owner \xA7 name (\xB6 value)... that orders the
// database's objects and names the object in every binary message. Neither
// separator is escaped: names and values must not hold them.
#include <string>

#include "instruments/transport/database/db_identifier.h"

inline constexpr char kOwnerSeparator = '\xA7';
inline constexpr char kAttributeSeparator = '\xB6';

class DbObjectIdentifier : public DbIdentifier {
public:
    DbObjectIdentifier() = default;
    DbObjectIdentifier(std::string owner_name, std::string name);
    DbObjectIdentifier(const DbObjectIdentifier&) = default;
    DbObjectIdentifier& operator=(const DbObjectIdentifier&) = default;

    void AddAttribute(const std::string& name, const std::string& value) override;
    void ClearAttributes() override;
    void SetName(const std::string& name) override;
    // The full key as a string value: its bytes and a NUL on the binary stream.
    void SerializeBinary(DbStream& stream) const override;

    void SetOwnerName(const std::string& owner_name);
    const std::string& GetOwnerName() const { return owner_name_; }
    const std::string& GetFullName() const { return full_key_; }

    // Takes a key as received: the owner is the text before the first \xA7
    // (all of it when there is none), the name what follows up to the first
    // \xB6. The attributes are not rebuilt; their values stay in the key.
    void SetFullKey(const std::string& key);

    // Byte-wise over the key, the bytes taken as unsigned.
    bool operator<(const DbObjectIdentifier& other) const { return full_key_ < other.full_key_; }

private:
    void RebuildKey();

    std::string owner_name_;
    std::string full_key_;
};

