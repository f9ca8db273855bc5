#pragma once
// A record of another application that a controller's rules read (the
// test's state, the parent's GFP global configuration): watched as type 2
// while attached, so that its changes re-evaluate the controller.
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/runtime/subject.h"

template <class Record>
class GfpRelatedRecord {
public:
    explicit GfpRelatedRecord(Observer& controller) : controller_(controller) {}
    GfpRelatedRecord(const GfpRelatedRecord&) = delete;
    GfpRelatedRecord& operator=(const GfpRelatedRecord&) = delete;
    ~GfpRelatedRecord() { Detach(); }

    // Called where the record's class is complete.
    void Attach(Record* record) {
        Detach();
        record_ = record;
        subject_ = record;
        if (subject_) subject_->Register(&controller_, 0x02);
    }
    void Detach() {
        if (subject_) subject_->Unregister(&controller_);
        subject_ = nullptr;
        record_ = nullptr;
    }
    Record* Get() const { return record_; }

private:
    Observer& controller_;
    Subject* subject_ = nullptr;
    Record* record_ = nullptr;
};
