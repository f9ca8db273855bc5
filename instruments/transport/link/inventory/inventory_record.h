#pragma once
// The records of the module inventory. Each record type is described once,
// as its element name and field table (texts first, then numbers); its
// equality, setter, both stream forms and sizes all come from that table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "instruments/transport/database/data_container.h"
#include "instruments/transport/database/db_stream.h"

template <class Description>
class InventoryRecord : public DataContainer {
public:
    static constexpr std::size_t kFields = std::size(Description::kFields);
    static constexpr std::size_t kNumbers = Description::kNumbers;
    static constexpr std::size_t kTexts = kFields - kNumbers;
    // The fewest bytes a record takes in the binary form: a NUL per text, four per number.
    static constexpr std::uint32_t kMinimumRecordBytes = kTexts + 4 * kNumbers;

    InventoryRecord() = default;
    template <class... Fields>
        requires(sizeof...(Fields) == kFields)
    explicit InventoryRecord(const Fields&... fields) {
        Set(fields...);
    }

    // Every field, in order.
    template <class... Fields>
        requires(sizeof...(Fields) == kFields)
    void Set(const Fields&... fields) {
        std::size_t index = 0;
        (Assign(index++, fields), ...);
    }

    bool operator==(const InventoryRecord& other) const { return texts_ == other.texts_ && numbers_ == other.numbers_; }

    // The size of the record's in-memory form.
    std::uint32_t GetBinarySize() const override { return sizeof(InventoryRecord); }

    DbStream& Serialize(DbStream& stream) const override {
        stream.BeginTag(Description::kRecord);
        for (std::size_t field = 0; field < kTexts; ++field) stream.Serialize(Description::kFields[field], texts_[field]);
        for (std::size_t number = 0; number < kNumbers; ++number)
            stream.Serialize(Description::kFields[kTexts + number], numbers_[number]);
        stream.EndTag(Description::kRecord);
        return stream;
    }

    DbStream& Deserialize(DbStream& stream) override {
        stream.ReadBeginTag(Description::kRecord);
        for (std::size_t field = 0; field < kTexts; ++field) stream.Deserialize(Description::kFields[field], texts_[field]);
        for (std::size_t number = 0; number < kNumbers; ++number)
            stream.Deserialize(Description::kFields[kTexts + number], numbers_[number]);
        stream.ReadEndTag(Description::kRecord);
        return stream;
    }

    const std::string& Text(std::size_t field) const { return texts_[field]; }
    void SetText(std::size_t field, std::string text) { texts_[field] = std::move(text); }
    std::uint32_t Number(std::size_t field) const { return numbers_[field - kTexts]; }

private:
    void Assign(std::size_t field, const std::string& text) { texts_[field] = text; }
    void Assign(std::size_t field, const char* text) { texts_[field] = text; }
    void Assign(std::size_t field, std::uint32_t number) { numbers_[field - kTexts] = number; }

    std::array<std::string, kTexts> texts_{};
    std::array<std::uint32_t, kNumbers> numbers_{};
};
