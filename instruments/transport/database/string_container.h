/*
 * Wraps one text so that a database member can hold, compare, replace and stream it like other
 * data containers.
 */
#pragma once
// A text as a member value.
#include <cstdint>
#include <string>
#include <utility>

#include "instruments/transport/database/data_container.h"

class StringContainer : public DataContainer {
public:
    StringContainer() = default;
    explicit StringContainer(std::string text) : text_(std::move(text)) {}
    bool operator==(const StringContainer& other) const { return text_ == other.text_; }

    // One byte more than the text, for the NUL that ends a string in the byte form: "abc" gives 4,
    // an empty text 1.
    std::uint32_t GetBinarySize() const override { return static_cast<std::uint32_t>(text_.size() + 1); }
    DbStream& Deserialize(DbStream& stream) override;
    DbStream& Serialize(DbStream& stream) const override;

    void Clear() { text_.clear(); }
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};
