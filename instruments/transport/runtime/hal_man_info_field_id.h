/*
 * Ties a field's number and length to a C++ type, so that callers reading or writing it get the
 * value type checked at compile time.
 */
#pragma once
// The descriptor of one manufacturing-information field: its number, data
// length, label and default value.
#include <cstdint>
#include <type_traits>

#include "instruments/transport/runtime/field_types.h"

template <class T>
inline constexpr bool kIsFieldObject = std::is_base_of_v<BaseFieldType, T>;

template <class T>
class HalManInfoFieldId {
public:
    // The label pointer is kept without a copy, so its text must outlive the descriptor; the
    // default value is copied.
    HalManInfoFieldId(BYTE field, BYTE length, const char* label, const T& default_value)
        : field_(field), length_(length), label_(label), default_(default_value) {}
    virtual ~HalManInfoFieldId() = default;

    virtual BYTE GetLength() const { return length_; }
    virtual BYTE GetFieldId() const { return field_; }
    virtual const char* GetLabel() const { return label_; }
    virtual int GetDefaultValue(T& value) const {
        // `Assign` fills the caller's existing block, while a number is simply overwritten.
        if constexpr (kIsFieldObject<T>) {
            value.Assign(default_);
        } else {
            value = default_;
        }
        return 0;
    }

private:
    BYTE field_;
    BYTE length_;
    const char* label_;
    T default_;
};
