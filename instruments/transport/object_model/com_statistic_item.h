#pragma once
// What the three statistic items share: one value record, copied in by the
// statistic object that creates the item before the item is handed out and
// never changed afterwards, and read-only properties, each answered from the
// record in the method frame (a null out-pointer: E_POINTER with error
// information naming the item's interface and ProgID).
#include "instruments/transport/object_model/com_base.h"
#include "instruments/transport/object_model/com_item_interfaces.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Record>
class ComStatisticItem : public ComBase<T, Clsid, Itf> {
public:
    using interface_type = Itf;
    using record_type = Record;

    const char* GetProgId() override { return LayerProgId<T>(); }

    void SetRecord(const Record& record) { record_ = record; }

protected:
    ComStatisticItem() = default;

    // Writes read(record) to *out.
    template <class Out, class Read>
    HRESULT Answer(Out* out, Read&& read) {
        return this->Frame(Itf::iid, [&] {
            if (!out) ComInstrumentErrorInfo::Throw(E_POINTER);
            *out = read(record_);
        });
    }
    // A 64-bit count as VT_CY whose integer is the count itself.
    template <class Read>
    HRESULT AnswerCount(VARIANT* out, Read&& read) {
        return Answer(out, [&](const Record& record) {
            VARIANT count;
            count.vt = VT_CY;
            count.cyVal.int64 = static_cast<LONGLONG>(read(record));
            return count;
        });
    }
    static EAlarmState State(std::uint32_t state) { return static_cast<EAlarmState>(state); }

private:
    Record record_{};
};

}  // namespace quor::transport
