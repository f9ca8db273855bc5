#pragma once
// Joins the test applications named in the structure record into the test
// and removes those that left it, on every notification of the record.
#include <cstdint>

#include "instruments/transport/application/apf_processor.h"

class ApfTestApplication;
class DbTestStructure;
class TchActiveTestApps;
class TestCaseHandler;

class ProcessorTchTestStructure : public ApfProcessor {
public:
    // Observes the record with type 4.
    ProcessorTchTestStructure(DbTestStructure& structure, TchActiveTestApps& applications, TestCaseHandler& handler);
    ~ProcessorTchTestStructure() override;

    void Update(Subject* subject, Argument* argument) override;

    virtual void AddActiveApplication(ApfTestApplication* application, std::uint16_t key);
    virtual void RemoveActiveApplication(ApfTestApplication* application);

private:
    void RemoveDeparted();
    void JoinNew();
    // The test application registered under an application number, or null.
    ApfTestApplication* FindApplication(std::uint8_t app_id) const;

    DbTestStructure& structure_;
    TchActiveTestApps& applications_;
    TestCaseHandler& handler_;
};
