#include "instruments/transport/database/db_identifier.h"

#include "instruments/transport/database/db_stream.h"

DbIdentifier::DbIdentifier(std::string name) : name_(std::move(name)), text_(name_) {}

void DbIdentifier::AddAttribute(const std::string& name, const std::string& value) {
    attributes_.emplace_back(name, value);
    RebuildText();
}

void DbIdentifier::ClearAttributes() {
    attributes_.clear();
    RebuildText();
}

void DbIdentifier::SetName(const std::string& name) {
    name_ = name;
    RebuildText();
}

void DbIdentifier::Serialize(DbStream& stream) const {
    stream.BeginTag(name_);
    for (const Attribute& attribute : attributes_) stream.WriteAttribute(attribute.GetName(), attribute.GetValue());
}

void DbIdentifier::SerializeBinary(DbStream&) const {}

std::string DbIdentifier::GetAttribute(const std::string& name) const {
    for (const Attribute& attribute : attributes_)
        if (attribute.GetName() == name) return attribute.GetValue();
    return {};
}

void DbIdentifier::RebuildText() {
    text_ = name_;
    for (const Attribute& attribute : attributes_) text_ += "[@" + attribute.GetName() + "='" + attribute.GetValue() + "']";
}

