#pragma once
// The socket layer over the platform transport: packets go through the
// module's host interface (CDorvik). Open prepares the chassis's host
// interface, starts the receiver and brings the link up; the connection's
// probe waits for the module's software to run.
#include <array>
#include <cstdint>
#include <memory>
#include <thread>

#include "instruments/transport/link/dorvik.h"
#include "instruments/transport/link/qo_socket.h"

class CQoSocketDorvik : public CQoSocket {
public:
    static constexpr std::uint8_t kType = 2;
    // Board codes of the chassis's unit controller.
    static constexpr std::uint16_t kDemonstrationChassis = 0x4001;
    static constexpr std::uint16_t kPortableChassis = 4917;

    CQoSocketDorvik(PacketBufferPool* pool, BYTE card, BYTE link, BYTE unit, BYTE slot,
                    CModelClock* clock = nullptr);
    ~CQoSocketDorvik() override;

    std::uint8_t Send(std::uint8_t* data, std::uint32_t length) override;
    bool Open() override;
    bool Close() override;
    std::uint8_t Type() const override { return kType; }
    void* Channel() const override { return receiver_.get(); }
    CDorvik* GetReceiver() const { return receiver_.get(); }
    // Card, link, unit, slot.
    BYTE GetLocation(int index) const { return location_[static_cast<std::size_t>(index)]; }

    bool WaitForModule(DWORD timeout);

private:
    void LeaveCom();
    void PrepareChassis();
    void PrepareDemonstrationChassis();
    void PrepareOtherChassis();
    // The board code of the chassis's unit controller; false when unreadable.
    bool ReadChassisCode(std::uint16_t& code) const;
    void WriteAt(BYTE card, BYTE link, BYTE unit, BYTE slot, ULONG reg, const BYTE* bytes, ULONG count);

    std::array<BYTE, 4> location_;
    CModelClock* clock_;
    HRESULT com_initialized_ = 1;
    bool com_entered_ = false;
    std::thread::id com_thread_;
    CComPtr<Dorvik::IDorvikPlatform> platform_;
    std::unique_ptr<CDorvik> receiver_;
};
