#pragma once
// UvarinObject, the relay's one shared object: a client sends commands
// through IUvarinObject, a responder receives them on its sinks and reports
// through IUvarinObjectResponse. Every creator gets the same live object.
//
// Locks: the command lock (recursive, so that a responder reporting from
// inside CommandReceive on the serving thread passes) guards status and
// answer and is held while commands and signals are fired; the connection
// point's own lock is held only while a sink is taken from its list.
//
// A command is accepted only when none is in progress. It ends in progress
// until a report, or until no sink is left to report (none at the firing,
// the last disconnected or its process ended), or the report bound passes:
// then STATUS_ERROR.
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "platform/com/call_context.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "tools/automation_relay/uvarin_interfaces.h"

class UvarinObject
    : public quor::com::ComObject<UvarinObject, UVARINLib::IUvarinObject, ISupportErrorInfo,
                                  quor::com::ConnectionPoints<UVARINLib::_IUvarinObjectEvents>,
                                  UVARINLib::IUvarinObjectResponse> {
public:
    static constexpr CLSID clsid = UVARINLib::CLSID_UvarinObject;
    using class_factory = quor::com::LiveClassFactory<UvarinObject>;

    // The largest command or response taken, in bytes.
    static constexpr std::size_t kMaxBytes = 4u << 20;
    // How long a command may stay unanswered.
    static constexpr std::chrono::milliseconds kReportBound{30000};
    // Tests shorten the bound for the objects made afterwards.
    static void SetReportBound(std::chrono::milliseconds bound) noexcept;

    HRESULT FinalConstruct();
    void FinalRelease();
    ULONG Release() override { return class_factory::release<ComObject>(this); }

    // IUvarinObject
    HRESULT ExecuteAsyncCommand(BSTR bstrCmd) override;
    HRESULT ReadCommandAnswer(BSTR* lAnswer) override;
    HRESULT GetStatus(UVARINLib::EKvStatus* lStatus) override;
    HRESULT ExecuteAsyncBinaryCommand(VARIANT binaryCmd) override;
    HRESULT Trigger() override;
    HRESULT DeviceClear() override;

    // IUvarinObjectResponse
    HRESULT OperationComplete() override;
    HRESULT ResponseAvailable(VARIANT binaryCmd) override;
    HRESULT QueryError() override;
    HRESULT CommandError() override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    HRESULT connection_made(const IID& point, DWORD cookie) override;
    HRESULT connection_ended(const IID& point, DWORD cookie) override;

private:
    using Clock = std::chrono::steady_clock;
    using Sink = UVARINLib::_IUvarinObjectEvents;

    std::recursive_mutex command_lock_;
    UVARINLib::EKvStatus status_ = UVARINLib::STATUS_SUCCESS;
    std::u16string answer_ = u"NO ANSWER";
    Clock::time_point deadline_{};
    std::chrono::milliseconds report_bound_{kReportBound};

    std::mutex owners_lock_;
    std::map<DWORD, quor::com::CallerIdentity> owners_;  // each sink's client
    std::uint64_t ended_handler_ = 0;

    // Under the command lock: the status after the report bound is applied.
    UVARINLib::EKvStatus current_status();
    // Marks the command in progress and fires it; no sink: STATUS_ERROR.
    void send(const VARIANT& command);
    // A report without answer: its status.
    HRESULT report(UVARINLib::EKvStatus status);
    // Calls `event` on each sink connected now, in connection order;
    // answers how many there were.
    template <class Event>
    std::size_t fire(Event event);
    void client_ended(const quor::com::CallerIdentity& client);
};
