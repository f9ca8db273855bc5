/*
 * Plays an embedded controller behind a device name inside this process. Registration installs an
 * opener under that name; each successful open gets its own small device object, which forwards
 * its I/O controls to the one shared controller, so values, log and planned faults are common to
 * all handles. The controller answers the version itself and hands control methods to its
 * evaluator under the same lock. Open handles keep the controller alive, while the opener holds it
 * weakly, so registration alone does not.
 */
#include "outside/ec_driver/ec_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win/file.h"

namespace quor::outside::ec_driver {
namespace {

// Signatures are compared after a little-endian read, so this one arrives as the bytes 41 65 69
// 42.
constexpr DWORD kSimpleSignature = 0x42696541;   // input without argument
constexpr DWORD kIntegerSignature = 0x49696541;  // input with one integer
constexpr DWORD kOutputSignature = 0x426F6541;
constexpr DWORD kOutputBytes = 20;

DWORD Get32(const BYTE* p) { return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24; }
void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
void Put16(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

// Each byte becomes a space and two digits, which with the terminator fill the four characters of
// the buffer. With size 0 the data is not touched and may be null.
std::string Hex(const void* data, DWORD size) {
    std::string text;
    const auto* bytes = static_cast<const BYTE*>(data);
    char digits[4];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, " %02X", bytes[i]);
        text += digits;
    }
    return text;
}

// The getter whose value a setter sets, or null.
const char* GetterOf(std::string_view setter) {
    // The null check must come first, as comparing a string_view with a null pointer is undefined.
    for (const vesk::EcMethod& method : vesk::kEcMethods)
        if (method.setter && setter == method.setter) return method.getter;
    return nullptr;
}

class EcDevice : public quor::win::Device {
public:
    explicit EcDevice(std::shared_ptr<EmbeddedController> controller) : controller_(std::move(controller)) {}
    DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD& returned) override {
        return controller_->io_control(code, in, in_size, out, out_size, returned);
    }

private:
    std::shared_ptr<EmbeddedController> controller_;
};

// Guards the record of whose controller holds the device name, apart from the lock inside each
// controller.
std::mutex registered_lock;
std::weak_ptr<EmbeddedController> registered;

}  // namespace

EmbeddedController::EmbeddedController(const vesk::EmbeddedController& initial) : state_(initial) {}

DWORD EmbeddedController::io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                                     DWORD& returned) {
    // Held for the whole call, evaluate included. The mutex is not recursive, so evaluate must not
    // call the public members that lock it again.
    std::lock_guard guard(lock_);
    returned = 0;
    char head[16];
    std::snprintf(head, sizeof head, "%X in", code);
    std::string line = head + Hex(in, in ? in_size : 0);
    DWORD error = ERROR_SUCCESS;
    // The order matters: a removed device fails before a planned error is looked at, and a planned
    // error is used up by the next call whatever its code, even an unknown one.
    if (removed_) {
        error = ERROR_DEVICE_NOT_CONNECTED;
    } else if (fail_) {
        error = *fail_;
        fail_.reset();
    } else if (code == IOCTL_EC_VERSION) {
        if (!out || out_size < 2) {
            error = ERROR_INSUFFICIENT_BUFFER;
        } else {
            std::memcpy(out, state_.version.data(), 2);
            returned = 2;
        }
    } else if (code == IOCTL_EC_EVALUATE) {
        error = evaluate(static_cast<const BYTE*>(in), in ? in_size : 0, static_cast<BYTE*>(out), out ? out_size : 0,
                         returned);
    } else {
        error = ERROR_INVALID_FUNCTION;
    }
    // A call that fails leaves the planned shortening for a later one. The minimum means an answer
    // can't grow: 19 cuts 20 bytes to 19, but leaves a 2-byte version whole and is used up all the
    // same. The buffer keeps its full contents; just the count shrinks.
    if (error == ERROR_SUCCESS && shorten_) {
        returned = std::min(returned, *shorten_);
        shorten_.reset();
    }
    // Written after the shortening, so the log shows the bytes the caller was told of.
    line += error == ERROR_SUCCESS ? " out" + Hex(out, returned) : " failed " + std::to_string(error);
    log_.push_back(std::move(line));
    return error;
}

DWORD EmbeddedController::evaluate(const BYTE* in, DWORD in_size, BYTE* out, DWORD out_size, DWORD& returned) {
    // Size and signature must agree as a pair: 8 bytes with the integer signature are refused just
    // as 12 with the simple one.
    if (!(in_size == 8 && Get32(in) == kSimpleSignature) && !(in_size == 12 && Get32(in) == kIntegerSignature))
        return ERROR_INVALID_PARAMETER;
    if (out_size < kOutputBytes) return ERROR_INSUFFICIENT_BUFFER;
    const std::string method(reinterpret_cast<const char*>(in + 4), 4);
    const bool has_argument = in_size == 12;
    DWORD result = 0;
    // A setter with its argument stores under the getter's name and answers the new value: LAZS
    // with 2 puts 2 in LAZG. Without an argument it falls through to the lookup under its own
    // name. A stored getter answers with or without an argument, and HIBE answers 0.
    if (const char* getter = GetterOf(method); getter && has_argument) {
        result = Get32(in + 8);
        state_.values[getter] = static_cast<LONG>(result);
    } else if (auto found = state_.values.find(method); found != state_.values.end()) {
        // BATG takes the battery's number; every battery answers alike here.
        result = static_cast<DWORD>(found->second);
    } else if (method != "HIBE") {
        return ERROR_INVALID_FUNCTION;
    }
    // Clears the caller's whole buffer, also past the 20 bytes that are counted as returned.
    std::memset(out, 0, out_size);
    Put32(out, kOutputSignature);
    Put32(out + 4, kOutputBytes);
    Put32(out + 8, 1);
    Put16(out + 12, 0);  // an integer
    Put16(out + 14, 4);
    Put32(out + 16, result);
    returned = kOutputBytes;
    return ERROR_SUCCESS;
}

// Sets a flag and leaves the name registered; the opener and io_control both consult it.
void EmbeddedController::remove() {
    std::lock_guard guard(lock_);
    removed_ = true;
}
bool EmbeddedController::removed() const {
    std::lock_guard guard(lock_);
    return removed_;
}
void EmbeddedController::shorten_next(DWORD bytes) {
    std::lock_guard guard(lock_);
    shorten_ = bytes;
}
void EmbeddedController::fail_next(DWORD error) {
    std::lock_guard guard(lock_);
    fail_ = error;
}
std::optional<LONG> EmbeddedController::value(const std::string& method) const {
    std::lock_guard guard(lock_);
    const auto found = state_.values.find(method);
    if (found == state_.values.end()) return std::nullopt;
    return found->second;
}
// Changes existing values and adds none, so an unknown name is reported by false.
bool EmbeddedController::set_value(const std::string& method, LONG value) {
    std::lock_guard guard(lock_);
    const auto found = state_.values.find(method);
    if (found == state_.values.end()) return false;
    found->second = value;
    return true;
}
std::vector<std::string> EmbeddedController::log() const {
    std::lock_guard guard(lock_);
    return log_;
}
void EmbeddedController::clear_log() {
    std::lock_guard guard(lock_);
    log_.clear();
}

void register_ec_device(const std::shared_ptr<EmbeddedController>& controller) {
    std::lock_guard guard(registered_lock);
    registered = controller;
    std::weak_ptr<EmbeddedController> weak = controller;
    quor::win::register_device(kEcDeviceName, [weak](DWORD, DWORD& error) -> std::shared_ptr<quor::win::Device> {
        // A controller that is gone or removed looks to a new caller like a device that does not
        // exist.
        const auto served = weak.lock();
        if (!served || served->removed()) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        return std::make_shared<EcDevice>(served);
    });
}

void unregister_ec_device(const std::shared_ptr<EmbeddedController>& controller) {
    std::lock_guard guard(registered_lock);
    // When another controller has since taken the name, its registration is left alone.
    if (registered.lock() != controller) return;
    registered.reset();
    quor::win::unregister_device(kEcDeviceName);
}

}  // namespace quor::outside::ec_driver
