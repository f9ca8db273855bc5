#include "instruments/transport/database/db_identifier.h"

#include "instruments/transport/database/db_stream.h"

namespace {

// An attribute's part of the text, after what is there: each attribute
// added costs its own part, not the whole text again.
void AppendText(std::string& text, const DbIdentifier::Attribute& attribute) {
    text.append("[@").append(attribute.GetName()).append("='").append(attribute.GetValue()).append("']");
}

}  // namespace

DbIdentifier::DbIdentifier(std::string name) : name_(std::move(name)), text_(name_) {}

void DbIdentifier::AddAttribute(const std::string& name, const std::string& value) {
    // A position has up to five attributes: room for them at the first,
    // in place of growing the list one step at a time.
    if (attributes_.empty()) attributes_.reserve(5);
    attributes_.emplace_back(name, value);
    AppendText(text_, attributes_.back());
}

void DbIdentifier::ClearAttributes() {
    attributes_.clear();
    text_ = name_;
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
    for (const Attribute& attribute : attributes_) AppendText(text_, attribute);
}


