#pragma once
// Keeps the member list in step with the group's member map: rebuilt in
// key order whenever the two differ in length, in place, neither sent nor
// told to anyone. It follows the parameters synchronously (type 4).
#include "instruments/transport/application/apf_processor.h"

class DbVcgAppParam;
class DbVcgMemberList;

class ProcessorVcgMemberList : public ApfProcessor {
public:
    static constexpr unsigned char kObserverType = 0x04;

    ProcessorVcgMemberList(DbVcgMemberList& list, DbVcgAppParam& group);
    ~ProcessorVcgMemberList() override;

    void Update(Subject* subject, Argument* argument) override;

private:
    DbVcgMemberList& list_;
    DbVcgAppParam& group_;
};
