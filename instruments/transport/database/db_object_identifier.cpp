/*
 * Keeps an object's full key in step with its parts: a change of owner, name or attributes is
 * stored first, then the key is rebuilt from all of them. SetFullKey works the other way,
 * splitting a received key into owner and name.
 */
#include "instruments/transport/database/db_object_identifier.h"

#include "instruments/transport/database/db_stream.h"

DbObjectIdentifier::DbObjectIdentifier(std::string owner_name, std::string name)
    : DbIdentifier(std::move(name)), owner_name_(std::move(owner_name)) {
    RebuildKey();
}

void DbObjectIdentifier::AddAttribute(const std::string& name, const std::string& value) {
    DbIdentifier::AddAttribute(name, value);
    RebuildKey();
}

void DbObjectIdentifier::ClearAttributes() {
    DbIdentifier::ClearAttributes();
    RebuildKey();
}

void DbObjectIdentifier::SetName(const std::string& name) {
    DbIdentifier::SetName(name);
    RebuildKey();
}

void DbObjectIdentifier::SerializeBinary(DbStream& stream) const { stream.Serialize("", full_key_); }

void DbObjectIdentifier::SetOwnerName(const std::string& owner_name) {
    owner_name_ = owner_name;
    RebuildKey();
}

void DbObjectIdentifier::SetFullKey(const std::string& key) {
    full_key_ = key;
    const std::size_t owner_end = key.find(kOwnerSeparator);
    owner_name_ = key.substr(0, owner_end);
    // With no owner separator the name is taken from the start too, so the key X gives owner X and
    // name X.
    const std::size_t name_start = owner_end == std::string::npos ? 0 : owner_end + 1;
    const std::size_t name_end = key.find(kAttributeSeparator, name_start);
    // The base setter is called directly: this class's own SetName would replace the received key
    // with one built from the attributes held here.
    DbIdentifier::SetName(key.substr(name_start, name_end == std::string::npos ? std::string::npos : name_end - name_start));
}

void DbObjectIdentifier::RebuildKey() {
    full_key_ = owner_name_;
    full_key_ += kOwnerSeparator;
    full_key_ += GetName();
    for (const Attribute& attribute : GetAttributes()) {
        full_key_ += kAttributeSeparator;
        full_key_ += attribute.GetValue();
    }
}

