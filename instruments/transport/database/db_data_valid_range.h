#pragma once
// A numeric member kept between a minimum and a maximum that may move at run
// time; it changes only through SetValue, Set, its bounds and received
// records, never in place.
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/runtime/exceptions.h"

template <class T>
class DbDataValidRange : public DbData<T> {
public:
    // The value starts at 0 even when that is out of range.
    DbDataValidRange(DbDataIdentifier identifier, T minimum, T maximum)
        : DbData<T>(std::move(identifier)), maximum_(maximum), minimum_(minimum) {}

    // Bounds are inclusive; the built-in comparisons also refuse a NaN.
    void Validate(const T& value) const override {
        if (!(minimum_ <= value && value <= maximum_))
            throw ExceptionOutOfRangeError("Invalid value", "DbDataValidRange", 229);
        DbData<T>::Validate(value);
    }
    [[noreturn]] T& GetModifiableValue() override {
        throw ExceptionLogicError("Unexpected call to GetModifiable value", "DbDataValidRange", 126);
    }

    T GetMaximum() const { return maximum_; }
    T GetMinimum() const { return minimum_; }

    // A value above the new maximum moves down to it; the minimum is not
    // looked at, so the range may become empty.
    DbChangeFlags SetMaximum(const T& maximum) {
        DbChangeFlags flags;
        if (!(maximum_ == maximum)) maximum_ = maximum, flags |= DbChangeFlags::PROPERTY_CHANGED;
        if (this->GetValue() > maximum_) flags |= this->Set(maximum_);
        return flags;
    }
    DbChangeFlags SetMinimum(const T& minimum) {
        DbChangeFlags flags;
        if (!(minimum_ == minimum)) minimum_ = minimum, flags |= DbChangeFlags::PROPERTY_CHANGED;
        if (this->GetValue() < minimum_) flags |= this->Set(minimum_);
        return flags;
    }

private:
    T maximum_;
    T minimum_;
};

// A ranged member with a default that can change at run time: applied to the
// value when FollowDefault is set, unless KeepUserValue keeps a value the
// user set.
template <class T>
class DbDataValidRangeVariableDefault : public DbDataValidRange<T> {
public:
    DbDataValidRangeVariableDefault(DbDataIdentifier identifier, T minimum, T maximum, T default_value,
                                    bool follow_default, bool keep_user_value)
        : DbDataValidRange<T>(std::move(identifier), minimum, maximum), default_(default_value),
          follow_default_(follow_default), keep_user_value_(keep_user_value) {}

    DbChangeFlags SetValue(const T& value) override {
        user_modified_ = true;
        return this->Set(value);
    }
    virtual DbChangeFlags SetDefaultValue(const T& value) {
        default_ = value;
        if (!follow_default_ || (keep_user_value_ && user_modified_)) return DbChangeFlags::PROPERTY_CHANGED;
        return ApplyDefaultValue();
    }
    virtual const T& GetDefaultValue() const { return default_; }
    virtual DbChangeFlags ApplyDefaultValue() {
        user_modified_ = false;
        return this->Set(default_);
    }

    bool GetUserModified() const { return user_modified_; }

private:
    T default_;
    bool follow_default_;
    bool keep_user_value_;
    bool user_modified_ = false;
};
