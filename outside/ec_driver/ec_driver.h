#pragma once
// The embedded controller of the portable chassis and its kernel driver's
// device "\\.\VKT70ECDevice0", served in this process (platform/win/file.h
// devices). What its I/O controls answer is described in ec_driver_control.h.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "outside/ec_driver/ec_driver_control.h"
#include "outside/vesk/chassis_hardware.h"

namespace quor::outside::ec_driver {

// The controller's values and the test controls, shared by every open handle.
class EmbeddedController {
public:
    explicit EmbeddedController(const vesk::EmbeddedController& initial);

    // One I/O control; a Win32 error or ERROR_SUCCESS, as a device answers.
    DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD& returned);

    void remove();
    bool removed() const;
    void shorten_next(DWORD bytes);
    void fail_next(DWORD error);
    std::optional<LONG> value(const std::string& method) const;
    bool set_value(const std::string& method, LONG value);
    std::vector<std::string> log() const;
    void clear_log();

private:
    DWORD evaluate(const BYTE* in, DWORD in_size, BYTE* out, DWORD out_size, DWORD& returned);

    mutable std::mutex lock_;
    vesk::EmbeddedController state_;
    bool removed_ = false;
    std::optional<DWORD> shorten_;
    std::optional<DWORD> fail_;
    std::vector<std::string> log_;
};

// Registers the device over `controller` (replacing any other of that name).
void register_ec_device(const std::shared_ptr<EmbeddedController>& controller);
// Unregisters it when it is still `controller`'s.
void unregister_ec_device(const std::shared_ptr<EmbeddedController>& controller);

}  // namespace quor::outside::ec_driver
