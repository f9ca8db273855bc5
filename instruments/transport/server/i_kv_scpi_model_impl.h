#pragma once
// The two SCPI status-register sets of an instrument object (set 1 the
// questionable, set 2 the operation structure). Nothing in this server
// raises condition or event bits; enables and filters keep what was
// written. Each call touches whole 16-bit registers, without a lock.
//
// T is the object; its remote-server part holds the pending error code
// that the resets clear.
#include <atomic>

#include "outside/drummel/drummel_lib.h"
#include "platform/com/object.h"

namespace quor::transport {

template <class T>
class IKvScpiModelImpl : public DrummelLib::IKvScpiModel {
public:
    using com_interfaces = quor::com::interfaces<DrummelLib::IKvScpiModel>;

    HRESULT Reset() override {
        for (RegisterSet& set : sets_) {
            set[kPositive] = 0xFFFF;
            set[kEvent] = 0;
            set[kNegative] = 0;
        }
        static_cast<T*>(this)->ClearPendingCode();
        return S_OK;
    }
    HRESULT Clear() override {
        for (RegisterSet& set : sets_) set[kEvent] = 0;
        static_cast<T*>(this)->ClearPendingCode();
        return S_OK;
    }
    HRESULT ClearEnables() override {
        for (RegisterSet& set : sets_) set[kEnable] = 0;
        return S_OK;
    }

    HRESULT get_Condition1(SHORT* value) override { return Get(0, kCondition, value); }
    HRESULT ReadEvent1(SHORT* value) override { return ReadEvent(0, value); }
    HRESULT get_Enable1(SHORT* value) override { return Get(0, kEnable, value); }
    HRESULT put_Enable1(SHORT value) override { return Put(0, kEnable, value); }
    HRESULT get_PositiveTransition1(SHORT* value) override { return Get(0, kPositive, value); }
    HRESULT put_PositiveTransition1(SHORT value) override { return Put(0, kPositive, value); }
    HRESULT get_NegativeTransition1(SHORT* value) override { return Get(0, kNegative, value); }
    HRESULT put_NegativeTransition1(SHORT value) override { return Put(0, kNegative, value); }
    HRESULT get_Condition2(SHORT* value) override { return Get(1, kCondition, value); }
    HRESULT ReadEvent2(SHORT* value) override { return ReadEvent(1, value); }
    HRESULT get_Enable2(SHORT* value) override { return Get(1, kEnable, value); }
    HRESULT put_Enable2(SHORT value) override { return Put(1, kEnable, value); }
    HRESULT get_PositiveTransition2(SHORT* value) override { return Get(1, kPositive, value); }
    HRESULT put_PositiveTransition2(SHORT value) override { return Put(1, kPositive, value); }
    HRESULT get_NegativeTransition2(SHORT* value) override { return Get(1, kNegative, value); }
    HRESULT put_NegativeTransition2(SHORT value) override { return Put(1, kNegative, value); }

protected:
    ~IKvScpiModelImpl() = default;

private:
    enum Register { kCondition, kEvent, kEnable, kPositive, kNegative, kRegisters };
    using RegisterSet = std::atomic<USHORT>[kRegisters];

    HRESULT Get(int set, Register which, SHORT* value) const {
        *value = static_cast<SHORT>(sets_[set][which].load());
        return S_OK;
    }
    HRESULT Put(int set, Register which, SHORT value) {
        sets_[set][which] = static_cast<USHORT>(value);
        return S_OK;
    }
    // The value before the clear: one exchange, so no event is lost between them.
    HRESULT ReadEvent(int set, SHORT* value) {
        *value = static_cast<SHORT>(sets_[set][kEvent].exchange(0));
        return S_OK;
    }

    RegisterSet sets_[2] = {{0, 0, 0, 0xFFFF, 0}, {0, 0, 0, 0xFFFF, 0}};
};

}  // namespace quor::transport
